// The key-block reader on any text (record files and key files that come with
// picture folders): it never faults, every field it reads is written as one
// line that reads back as the same field, and a block written into the text
// reads back as what was written, with the text around it kept.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/KeyBlock.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  const TPicDbFields fields = KeyBlock::ReadFields(text);
  for (const TPicDbField& f : fields) {
    const std::string line = KeyBlock::FormatField(f);
    if (f.Name.empty() || line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    if (!(KeyBlock::ParseField(line) == f)) std::abort();
  }
  if (KeyBlock::ParseFields(QueldeLow::TextBetweenMarkers(KeyBlock::ComposeBlock(fields), KeyBlock::OpenMarker,
                                                          KeyBlock::CloseMarker)) != fields)
    std::abort();

  // The block written into the bytes: the bytes around a block found stay
  // as they were (unless a CP932 file that cannot hold the block becomes
  // UTF-8 as a whole); a UTF-8 text without a block takes it after all of
  // it, or in front of all of it when its markers are stray; and a UTF-8
  // text always reads back the fields written.
  const std::string written = KeyBlock::WriteFields(text, fields);
  const std::string block = KeyBlock::ComposeBlock(fields);
  const bool utf8 = Low::IsValidUtf8(text);
  bool cleanCp932 = false;
  const bool cp932 = Low::FileBytesAreCp932(text, &cleanCp932);
  std::string encoded;
  const bool wholeToUtf8 = cp932 && cleanCp932 && !Low::ToCp932(block, encoded);
  size_t open = 0, close = 0;
  if (QldIo::FindBlock(text, KeyBlock::OpenMarker, KeyBlock::CloseMarker, QldIo::TBlockRule{}, open, close, cp932)) {
    const size_t tail = text.size() - close - KeyBlock::CloseMarker.size();
    if (!wholeToUtf8) {
      if (written.compare(0, open, text, 0, open) != 0) std::abort();
      if (written.size() < tail || written.compare(written.size() - tail, tail, text, text.size() - tail) != 0)
        std::abort();
    }
  } else if (utf8 && written != std::string(text) + block && written != block + std::string(text)) {
    std::abort();
  }
  if (utf8 && KeyBlock::ReadFields(written) != fields) std::abort();
  return 0;
}
