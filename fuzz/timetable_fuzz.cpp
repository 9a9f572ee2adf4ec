// A remote time table of any bytes: nothing raises out of the reader, and
// at every minute of the hour it chooses what the plain reading of the
// table chooses: every line kept, rewritten, sorted and turned into an
// entry as the text says, with no entry left out.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/TimeTable.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeScript.h"
#include "foundation/QueldeText.h"

namespace {

std::vector<TimeTable::TEntry> PlainReading(std::string Text) {
  QldIo::StripConfigComments(Text);
  TsText lines = QueldeLow::SplitLines(Text);
  for (std::string& line : lines) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    char padded[16];
    std::snprintf(padded, sizeof padded, "%.7d",
                  static_cast<int>(QueldeLow::StrToIntDef(std::string_view(line).substr(0, blank), 0)));
    line = padded + std::string("=") + std::string(Low::TrimBlanks(std::string_view(line).substr(blank + 1)));
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& A, const std::string& B) { return Low::CompareText(A, B) < 0; });
  std::vector<TimeTable::TEntry> entries;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    TimeTable::TEntry e;
    if (eq == std::string::npos)
      e.Start = 1000;
    else if (!QueldeLow::TryStrToInt(std::string_view(line).substr(0, eq), e.Start))
      continue;
    else
      e.Address = std::string(Low::TrimBlanks(std::string_view(line).substr(eq + 1)));
    entries.push_back(std::move(e));
  }
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].End = i + 1 < entries.size() ? entries[i + 1].Start : Low::Round32(int64_t{entries[0].Start} + 60);
  return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  std::vector<std::string> skipped;
  int64_t skippedCount = 0;
  const std::vector<TimeTable::TEntry> entries = TimeTable::Parse(text, &skipped, &skippedCount);
  if (skipped.size() > TimeTable::MaxSkippedKept || static_cast<int64_t>(skipped.size()) > skippedCount) std::abort();
  const std::vector<TimeTable::TEntry> plain = PlainReading(text);
  if (entries.size() > plain.size() || entries.empty() != plain.empty()) std::abort();
  for (int32_t minute = 0; minute < 60; ++minute)
    if (TimeTable::Choose(entries, minute) != TimeTable::Choose(plain, minute)) {
      std::fprintf(stderr, "minute %d chooses another address\n", static_cast<int>(minute));
      std::abort();
    }
  return 0;
}
