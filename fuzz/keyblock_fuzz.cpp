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

  // The block written into the bytes: the bytes around it stay as they were,
  // and a UTF-8 text reads back the fields written.
  std::string written;
  const bool wrote = KeyBlock::WriteFields(text, fields, written);
  size_t open = 0, close = 0;
  const bool found = QldIo::FindBlock(text, KeyBlock::OpenMarker, KeyBlock::CloseMarker, QldIo::TBlockRule{}, open,
                                      close, Low::FileBytesAreCp932(text));
  if (wrote) {
    if (Low::IsValidUtf8(text) && KeyBlock::ReadFields(written) != fields) std::abort();
    if (found) {
      const size_t tail = text.size() - close - KeyBlock::CloseMarker.size();
      if (written.compare(0, open, text, 0, open) != 0) std::abort();
      if (written.size() < tail || written.compare(written.size() - tail, tail, text, text.size() - tail) != 0)
        std::abort();
    }
  } else if (found) {
    std::abort();  // a text with a block can always take it back
  }
  return 0;
}
