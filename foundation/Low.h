#pragma once
// The lowest helpers of the program: number conversions with Delphi's
// rounding rules (clamped, so no float ever reaches an undefined cast), the
// one random generator, the shared token reader, the text scrambler, file
// text decoding and the single-precision distance.

#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <limits>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised where a file cannot be read or written and the caller asked for an
// exception rather than a result.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raised where a text that must be a number is not one.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raised where a routine's precondition does not hold (a failed assertion);
// the message names the check.
class EAssertionFailed : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A set of byte characters, as used for token delimiters: one flag per byte
// value, so a test is one load in the scanning loops.
class TCharSet {
public:
  constexpr TCharSet() = default;
  constexpr TCharSet(std::string_view chars) {
    for (char c : chars) Add(c);
  }
  constexpr void Add(char c) { FIn[static_cast<uint8_t>(c)] = true; }
  constexpr bool Contains(char c) const { return FIn[static_cast<uint8_t>(c)]; }

private:
  std::array<bool, 256> FIn{};
};

namespace Low {

// ---- Number conversions -------------------------------------------------
// Every conversion clamps in floating point first; NaN gives 0.

namespace Detail {
template <typename I, typename F>
inline I ClampToInt(F x) {
  if (x != x) return 0;  // NaN
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  constexpr F hi = static_cast<F>(std::numeric_limits<I>::max());
  if (x <= lo) return std::numeric_limits<I>::min();
  if (x >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(x);
}
template <typename I, typename J>
inline I ClampIntToInt(J x) {
  if (std::cmp_less(x, std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  if (std::cmp_greater(x, std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  return static_cast<I>(x);
}
} // namespace Detail

// Inline and in the argument's own precision: these sit in pixel loops.
// std::rint rounds by the current mode, which the program never changes from
// round-to-nearest-even.

// Round to nearest, halves to even (2.5 -> 2, 3.5 -> 4).
template <std::floating_point F>
inline int64_t Round(F x) { return Detail::ClampToInt<int64_t>(std::rint(x)); }
template <std::floating_point F>
inline int32_t Round32(F x) { return Detail::ClampToInt<int32_t>(std::rint(x)); }
// Toward zero.
template <std::floating_point F>
inline int64_t Trunc(F x) { return Detail::ClampToInt<int64_t>(std::trunc(x)); }
template <std::floating_point F>
inline int32_t Trunc32(F x) { return Detail::ClampToInt<int32_t>(std::trunc(x)); }
// Toward minus infinity / plus infinity.
template <std::floating_point F>
inline int64_t Floor(F x) { return Detail::ClampToInt<int64_t>(std::floor(x)); }
template <std::floating_point F>
inline int32_t Floor32(F x) { return Detail::ClampToInt<int32_t>(std::floor(x)); }
template <std::floating_point F>
inline int32_t Ceil32(F x) { return Detail::ClampToInt<int32_t>(std::ceil(x)); }
// Integers pass through, clamped to the result's range.
template <std::integral J> inline int64_t Round(J x) { return Detail::ClampIntToInt<int64_t>(x); }
template <std::integral J> inline int32_t Round32(J x) { return Detail::ClampIntToInt<int32_t>(x); }
template <std::integral J> inline int64_t Trunc(J x) { return Detail::ClampIntToInt<int64_t>(x); }
template <std::integral J> inline int32_t Trunc32(J x) { return Detail::ClampIntToInt<int32_t>(x); }
template <std::integral J> inline int64_t Floor(J x) { return Detail::ClampIntToInt<int64_t>(x); }
template <std::integral J> inline int32_t Floor32(J x) { return Detail::ClampIntToInt<int32_t>(x); }
template <std::integral J> inline int32_t Ceil32(J x) { return Detail::ClampIntToInt<int32_t>(x); }
// Round to nearest (halves to even) and clamp into 0..255.
template <typename T>
inline uint8_t RoundByte(T x) {
  const int32_t v = Round32(x);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// ---- The random generator -------------------------------------------------
// One 32-bit seed for the whole program, 0 at start and never reseeded, so
// every run draws the same sequence. Each draw first steps
// seed := seed * 134775813 + 1 (mod 2^32).

// 0 .. n-1: the upper 32 bits of n * seed (n taken as unsigned, as Delphi does).
int32_t Random(int32_t n);
// seed * 2^-32, in [0, 1).
double Random();
// N draws of Random() in order into Out: the same numbers, without a call
// per draw (inner loops that draw for every pixel).
void RandomFill(double* Out, size_t N);
uint32_t RandSeed();
// For tests only: put the seed back to a known value.
void ResetRandomForTests(uint32_t seed = 0);

// ---- Tokens ----------------------------------------------------------------

// The shared token reader, working on an offset into Src: cuts the next token
// off Src[Pos..] and advances Pos past it and past one delimiter (with the
// blanks around it). Linear in the length of the text.
void GetToken(std::string_view Src, size_t& Pos, const TCharSet& Delims, bool Quotes, std::string& Tok);
// The same token as a view into Src, for readers that keep it only briefly.
std::string_view NextToken(std::string_view Src, size_t& Pos, const TCharSet& Delims, bool Quotes);
// The same on a string that loses the token (convenient for short texts).
void GetToken(std::string& Src, const TCharSet& Delims, bool Quotes, std::string& Tok);

// S without one surrounding pair of double quotes when it both starts and
// ends with one; a lone double quote gives the empty string.
std::string StripQuotes(std::string_view S);
// The same as a view into S.
std::string_view Unquoted(std::string_view S);

// Reversible scrambling of a short printable text (the stored FTP password).
// Characters 33..126 map onto 33..126, depending on the character, its place
// and the text's length; others stay as they are.
void ScrambleText(std::string_view Text, bool Decode, std::string& Result);

// ---- Text ------------------------------------------------------------------

// Upper- and lower-case of ASCII letters only; other bytes stay.
constexpr char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// UpperChar on each of the eight bytes of W at once.
constexpr uint64_t UpperWord(uint64_t W) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = kOnes * 0x80;
  const uint64_t low7 = W & ~kHighs;
  const uint64_t atLeastA = low7 + kOnes * (0x80 - 'a');
  const uint64_t pastZ = low7 + kOnes * (0x80 - 'z' - 1);
  const uint64_t lower = atLeastA & ~pastZ & ~W & kHighs;
  return W - (lower >> 2);  // 0x20 off each such byte
}
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
bool SameText(std::string_view A, std::string_view B);
// Compares like SameText but gives the order (<0, 0, >0).
int CompareText(std::string_view A, std::string_view B);
// A hash that is the same for texts SameText finds equal.
size_t FoldedHash(std::string_view S);
// Hash and equality for tables whose keys compare as SameText does
// (std::unordered_map<std::string, V, Low::TFoldedHash, Low::TSameText>),
// looked up by a view without a copy.
struct TFoldedHash {
  using is_transparent = void;
  size_t operator()(std::string_view S) const noexcept { return FoldedHash(S); }
};
struct TSameText {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const noexcept { return SameText(A, B); }
};

// S without its leading and trailing blanks and tabs; with Controls, without
// every byte up to the blank (control characters too), as Delphi's Trim.
inline std::string_view TrimBlanks(std::string_view S, bool Controls = false) {
  auto trimmed = [Controls](char c) {
    return c == ' ' || c == '\t' || (Controls && static_cast<unsigned char>(c) < ' ');
  };
  while (!S.empty() && trimmed(S.front())) S.remove_prefix(1);
  while (!S.empty() && trimmed(S.back())) S.remove_suffix(1);
  return S;
}

// Calls Fn(I) for every index I of S that holds one of the bytes Cs, in
// order, looking at eight bytes at a time: for scanners of long texts whose
// marks are far apart.
template <char... Cs, typename F>
void ForEachOf(std::string_view S, F&& Fn) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest of a word");
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  // The high bit of each byte of W that is zero, and of no other.
  auto zeros = [](uint64_t W) { return ~(((W & kLow7) + kLow7) | W | kLow7); };
  const size_t n = S.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, S.data() + i, 8);
    for (uint64_t hits = (zeros(w ^ (0x0101010101010101u * static_cast<uint8_t>(Cs))) | ...); hits;
         hits &= hits - 1)
      Fn(i + static_cast<size_t>(std::countr_zero(hits)) / 8);
  }
  for (; i < n; ++i)
    if (((S[i] == Cs) || ...)) Fn(i);
}

// Bytes read from a file, as valid UTF-8. The UTF-8 byte-order marks at the
// start are dropped (there may be more than one). Text with bad UTF-8 sequences is taken as CP932 (Shift-JIS), as
// files of the Windows program were, only when it has fewer faults as CP932
// than as UTF-8; a UTF-8 file with a stray byte, or cut inside its last
// character, stays UTF-8 with the bad sequences replaced by U+FFFD.
std::string TextFromFileBytes(std::string_view Bytes);
// The same in place: bytes that are UTF-8 already stay where they are (a
// byte-order mark is dropped), so a large file is not copied.
void DecodeFileBytes(std::string& Bytes);
// Whether DecodeFileBytes takes Bytes as CP932; Clean (when given) tells
// whether every byte then was a CP932 character.
bool FileBytesAreCp932(std::string_view Bytes, bool* Clean = nullptr);
// Utf8 encoded as CP932 into Out. Without Substituted, false (Out empty)
// when it holds a character that CP932 has not, or is not valid UTF-8; with
// it, each such character becomes "?" and is counted there.
bool ToCp932(std::string_view Utf8, std::string& Out, size_t* Substituted = nullptr);
bool IsValidUtf8(std::string_view S);
// S with every ill-formed UTF-8 sequence (each maximal bad part) replaced by
// U+FFFD; valid text comes back unchanged.
std::string ValidUtf8(std::string_view S);

// ---- Geometry ---------------------------------------------------------------

// Euclidean distance in single precision; 0.0001 when the squared distance is
// not positive or NaN. Inline: the dab loops call it for every pixel.
inline float DistanceF(float X1, float Y1, float X2, float Y2) {
  const float dx = X2 - X1;
  const float dy = Y2 - Y1;
  const float sq = dx * dx + dy * dy;
  if (!(sq > 0.0f)) return 0.0001f;
  return std::sqrt(sq);
}

} // namespace Low

namespace Low {

// ---- Files -------------------------------------------------------------------

// Replaces the whole content of FileName safely: the bytes go to a temporary
// file in the same folder, are flushed, and the temporary is renamed over the
// original, so a crash or a full disk never leaves half a file. The original's
// permission bits are kept, and a rename that replaced a file is made durable
// (SyncFolderOf). Returns 0 on success, else the errno of the step that
// failed (the original is then untouched and the temporary removed).
// Without Sync nothing waits for the disk: the rename still replaces the
// file in one step (a reader sees the old or the new bytes, never half),
// but a crash may lose the new bytes; for output that can be made again
// (web pages).
int SafeWriteFile(const std::string& FileName, std::string_view Data, bool Sync = true);
// Flushes the folder that holds FileName, so that the names made, replaced
// or removed in it survive a crash. Returns 0, also on a file system that
// cannot flush folders (EINVAL), else the errno.
int SyncFolderOf(const std::string& FileName);

// Creates a new, empty temporary file in FileName's folder (".name.tmp-XXXXXX",
// the name part shortened when a long name would pass the folder's limit)
// for a file that will be renamed over FileName. Returns its descriptor and
// name, or -1 with errno set.
int CreateTempBeside(const std::string& FileName, std::string& TempName);
// The permission bits a newly created file gets under the process's umask,
// which is read once and never changed.
uint32_t UsualFileMode();

// The most a whole-file read takes in by default, as for HTTP bodies.
constexpr int64_t MaxWholeFileBytes = int64_t{256} << 20;

// Opens a regular file for reading without ever waiting on the open: the
// descriptor (the caller closes it) with the file's size in Size, or -1 with
// errno set (EISDIR for a folder; EINVAL, written to the daily log, for a
// FIFO, a device or a socket).
int OpenRegularFile(const std::string& FileName, int64_t& Size);

// Reads a whole regular file into Bytes (untouched on failure). Returns 0 on
// success, else the errno: EISDIR for a folder; EINVAL for a FIFO, a device
// or a socket (refused without waiting for a writer); EFBIG for a file past
// MaxBytes. The last two are written to the daily log.
int ReadWholeFile(const std::string& FileName, std::string& Bytes, int64_t MaxBytes = MaxWholeFileBytes);

// A regular file open for reading piece by piece, so that a reader keeps
// only what it works on (the picture decoders stream through one). Opened
// as OpenRegularFile opens and refused past MaxBytes as ReadWholeFile
// refuses; closed with the object.
class TFileReader {
public:
  TFileReader(const std::string& FileName, int64_t MaxBytes);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // 0 when the file is open, else the errno ReadWholeFile would give.
  int Error() const { return FError; }
  // The file's size when it was opened.
  int64_t Size() const { return FSize; }
  // Up to Count bytes from where the last read ended (at most Count, fewer
  // only at the end of the file): the count read, 0 at the end, or -1 with
  // errno set.
  int64_t Read(void* Buffer, size_t Count);
  // Up to Count bytes at Offset, the position of Read unmoved: as Read.
  int64_t ReadAt(int64_t Offset, void* Buffer, size_t Count) const;
  // The rest of the file into Bytes (untouched on failure): 0, or the errno
  // as ReadWholeFile gives it (EFBIG when the file grew past MaxBytes).
  int ReadRest(std::string& Bytes);

private:
  std::string FName;
  int64_t FMaxBytes = 0;
  int FFd = -1;
  int FError = 0;
  int64_t FSize = 0;
};

} // namespace Low
