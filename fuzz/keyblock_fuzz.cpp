// The key-block reader on any text (record files and key files that come with
// picture folders): it never faults, every field it reads is written as one
// line that reads back as the same field, and a block written into the text
// reads back as what was written, with the text around it kept.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/KeyBlock.h"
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

  std::string before, between, after;
  QueldeLow::SplitByMarkers(text, KeyBlock::OpenMarker, KeyBlock::CloseMarker, before, between, after);
  std::string written;
  const bool found = before.size() < text.size();  // without a block, all of it is before
  if (KeyBlock::WriteFields(text, fields, written)) {
    if (KeyBlock::ReadFields(written) != fields) std::abort();
    if (written.compare(0, before.size(), before) != 0) std::abort();
    if (written.size() < after.size() || written.compare(written.size() - after.size(), after.size(), after) != 0)
      std::abort();
  } else if (found) {
    std::abort();  // a text with a block can always take it back
  }
  return 0;
}
