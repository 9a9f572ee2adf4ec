#include "app/TimeTable.h"

#include <algorithm>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeScript.h"
#include "foundation/QueldeText.h"

namespace TimeTable {

namespace {

// Minute in at least seven digits, as "%.7d" writes it, onto Out.
void AppendPadded(int32_t Minute, std::string& Out) {
  char digits[12];
  int n = 0;
  int64_t v = Minute;
  const bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n < 7) digits[n++] = '0';
  if (negative) Out += '-';
  while (n > 0) Out += digits[--n];
}

// A line of the table as it is sorted: its text in the key arena.
struct TKey {
  size_t Offset = 0;
  size_t Length = 0;
};

// Leaves out entry I when it could never be chosen: it starts where the
// entry after it starts, so it runs only at that minute, and the entry after
// it, ending at NextEnd, runs then too and, coming later, wins. Leaving it
// out changes no other entry's start or end. Nothing for an I out of range.
void DropShadowed(std::vector<TEntry>& Entries, size_t I, int32_t NextEnd) {
  if (I >= Entries.size() || I + 1 >= Entries.size()) return;
  const int32_t start = Entries[I].Start;
  if (Entries[I + 1].Start == start && NextEnd >= start) Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(I));
}

} // namespace

std::vector<TEntry> Parse(std::string_view Text, std::vector<std::string>* Skipped, int64_t* SkippedCount) {
  if (SkippedCount) *SkippedCount = 0;
  // One pass over the text: each line, its comment cut and trimmed, goes
  // into one arena as the text it is sorted by (a line with a blank as its
  // padded minute, "=" and its address), and only its place there is kept.
  std::string arena;
  std::vector<TKey> keys;
  QueldeLow::TLineCursor lines(Text);
  for (std::string_view raw; lines.Next(raw);) {
    const std::string_view line = QldIo::ConfigLineText(raw);
    if (line.empty()) continue;
    TKey key{arena.size(), 0};
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
      arena.append(line);
    } else {
      AppendPadded(QueldeLow::StrToIntDef(line.substr(0, blank), 0), arena);
      arena += '=';
      arena.append(Low::TrimBlanks(line.substr(blank + 1)));
    }
    key.Length = arena.size() - key.Offset;
    keys.push_back(key);
  }
  auto text = [&arena](const TKey& K) { return std::string_view(arena).substr(K.Offset, K.Length); };
  // Sorted as text without regard to case; equal texts keep their order.
  std::sort(keys.begin(), keys.end(), [&](const TKey& A, const TKey& B) {
    const int c = Low::CompareText(text(A), text(B));
    return c != 0 ? c < 0 : A.Offset < B.Offset;
  });

  std::vector<TEntry> entries;
  for (const TKey& key : keys) {
    const std::string_view line = text(key);
    const size_t eq = line.find('=');
    TEntry e;
    if (eq == std::string_view::npos) {
      e.Start = 1000;
    } else if (!QueldeLow::TryStrToInt(line.substr(0, eq), e.Start)) {
      if (SkippedCount) ++*SkippedCount;
      if (Skipped && Skipped->size() < MaxSkippedKept) Skipped->emplace_back(line);
      continue;
    } else {
      e.Address = std::string(Low::TrimBlanks(line.substr(eq + 1)));
    }
    entries.push_back(std::move(e));
    DropShadowed(entries, entries.size() - 3, entries.back().Start);
  }
  if (entries.size() >= 2) DropShadowed(entries, entries.size() - 2, Low::Round32(int64_t{entries[0].Start} + 60));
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
