#pragma once
// What every use of libjpeg in the QldIo unit shares: the error handling
// that jumps back instead of ending the program, warnings counted and a
// picture whose data ends early refused, the progress monitor that also caps
// the number of scans, libjpeg's source over a file or bytes in memory, its
// destination into a string, and the limits a decode keeps to.
//
// libjpeg reports errors through error_exit, which must not return: ours
// jumps back (longjmp) to the setjmp of the routine that started the work,
// on the TJpegErrors of that work. Such a routine keeps all its state in an
// object of its caller, whose destructor releases libjpeg, and has no
// automatic objects with destructors of its own, so the jump skips nothing
// that needs cleaning up; no jump ever leaves a catch block.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <jpeglib.h>

#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"

namespace QldIo::Codec::JpegLib {

// A progressive JPEG may hold any number of scans, each costing a pass over
// the whole picture; real pictures use a dozen or so.
constexpr int MaxScans = 500;

// libjpeg's own memory for one decode. A progressive 16384 x 16384 picture
// would need 768 MiB to 1.5 GiB of coefficients besides the map: such a file
// is refused. Progressive pictures of 100 megapixels (colour at half
// resolution, as cameras write) still fit; baseline files need no such
// buffers.
constexpr long MaxDecoderMemory = 512L << 20;

// Pixels one byte of picture data can describe at most. Huffman coding
// spends at least a bit on each 8 x 8 block (the DC step of a progressive
// file's first scan), so no Huffman-coded file comes near; a few bytes that
// declare a huge picture (run by restart markers over zero data) are
// refused, and so would be an arithmetic-coded picture of one flat colour.
constexpr int64_t MaxPixelsPerDataByte = 1024;

struct TJpegErrors {
  jpeg_error_mgr Pub{};
  std::jmp_buf Jump{};
  char Message[JMSG_LENGTH_MAX] = {};
};

// Makes E the error handler to install as the err of a libjpeg object:
// errors jump to E.Jump with the message in E.Message; warnings are counted
// in Pub.num_warnings, not printed; the end of the data before the last row
// of blocks is an error (libjpeg would go on inventing grey rows).
void InstallErrors(TJpegErrors& E);
// Ends the work of C with Message, as an error of libjpeg would.
[[noreturn]] void FailWith(j_common_ptr C, const char* Message);

struct TJpegProgress {
  jpeg_progress_mgr Pub{};
  const TJpegProgressHandler* Handler = nullptr;
  int LastPercent = -1;
};

// The progress monitor to put in TJpegProgress::Pub: refuses a decode past
// MaxScans scans, and reports the share done to Handler when there is one.
void ProgressMonitor(j_common_ptr C);
// Handler, when it is not empty, told Stage and Percent; what it raises is
// swallowed.
void Notify(const TJpegProgressHandler& Handler, TProgressStage Stage, int Percent) noexcept;

// libjpeg's source: the file's bytes a block at a time, from an open file or
// from memory alike, so that libjpeg sees the same blocks either way and a
// file decodes exactly as its bytes in memory (libjpeg-turbo takes its fast
// Huffman path by how much is left in the block, and that path steps over
// some corrupt data without the warning of the careful one). Past the end,
// as libjpeg's own sources: a warning and an end marker.
struct TJpegInput {
  static constexpr size_t BlockBytes = size_t{64} << 10;

  jpeg_source_mgr Pub{};
  Low::TFileReader* File = nullptr;  // null: the bytes are in Bytes
  std::string_view Bytes;
  int64_t Left = 0;      // bytes not handed to libjpeg yet
  bool Started = false;  // some bytes were handed
  std::unique_ptr<JOCTET[]> Block;
};

// Makes S, reading File (or Bytes when File is null), the source of C.
void UseInput(j_decompress_ptr C, TJpegInput& S, Low::TFileReader* File, std::string_view Bytes);
// Bytes of the file not yet decoded: those in libjpeg's buffer and those
// not handed to it.
int64_t InputLeft(j_decompress_ptr C);

struct TJpegDest {
  jpeg_destination_mgr Pub{};
  std::string* Out = nullptr;
  JOCTET Block[1 << 16];
};

// Makes D, appending to Out, the destination of C.
void UseOutput(j_compress_ptr C, TJpegDest& D, std::string& Out);

} // namespace QldIo::Codec::JpegLib
