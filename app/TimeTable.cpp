#include "app/TimeTable.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"
#include "foundation/QueldeScript.h"

namespace TimeTable {

namespace {

std::string Padded(int32_t Minute) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.7d", static_cast<int>(Minute));
  return buf;
}

} // namespace

std::vector<TEntry> Parse(std::string Text, std::vector<std::string>* Skipped) {
  QldIo::StripConfigComments(Text);
  TsText lines = QueldeLow::SplitLines(Text);
  for (std::string& line : lines) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const int32_t minute = QueldeLow::StrToIntDef(std::string_view(line).substr(0, blank), 0);
    const std::string address(Low::TrimBlanks(std::string_view(line).substr(blank + 1)));
    line = Padded(minute) + "=" + address;
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& A, const std::string& B) { return Low::CompareText(A, B) < 0; });

  std::vector<TEntry> entries;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    TEntry e;
    if (eq == std::string::npos) {
      e.Start = 1000;
    } else if (!QueldeLow::TryStrToInt(std::string_view(line).substr(0, eq), e.Start)) {
      if (Skipped) Skipped->push_back(line);
      continue;
    } else {
      e.Address = std::string(Low::TrimBlanks(std::string_view(line).substr(eq + 1)));
    }
    entries.push_back(std::move(e));
  }
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].End = i + 1 < entries.size() ? entries[i + 1].Start : Low::Round32(int64_t{entries[0].Start} + 60);
  return entries;
}

std::string Choose(const std::vector<TEntry>& Entries, int32_t Minute) {
  std::string chosen;
  for (const int32_t value : {Minute, Minute + 60})
    for (const TEntry& e : Entries)
      if (e.Start <= value && value <= e.End) chosen = e.Address;
  return chosen;
}

} // namespace TimeTable
