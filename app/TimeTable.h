#pragma once
// The remote time table: a text, fetched over HTTP, that says which remote
// picture graph to show at which minute of the hour. After comments (";"
// to the end of a line) are stripped, each line holds a whole number of
// minutes past the hour, one blank and the address of a graph. Each entry
// runs from its minute to the next entry's; the last one runs to the first
// one's minute plus 60, so the table wraps round the hour.
//
// The table comes from another machine: it is read in one pass over its
// text, and its memory stays a small multiple of the text whatever its
// lines. No real table comes near MaxBytes; a longer one is not read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TimeTable {

// The longest table fetched or read from its local copy.
constexpr int64_t MaxBytes = int64_t{1} << 20;

struct TEntry {
  int32_t Start = 0;
  int32_t End = 0;
  std::string Address;
};

// The entries of a table's text, sorted by minute:
// - a line with a blank: its minute (0 when the text before the first blank
//   is not a whole number) and the rest, trimmed, as the address; the line
//   is written as the minute in seven digits, "=" and the address;
// - the lines are sorted as text without regard to case (numeric order for
//   the padded minutes);
// - a line without "=" starts at minute 1000 with no address (it never
//   matches but bounds the entry before it); a line whose text before its
//   first "=" is not a whole number is left out, and counted in
//   SkippedCount; the first MaxSkippedKept of them are handed back in
//   Skipped;
// - an entry that starts where the next one starts and that the next one
//   covers at that minute could never be chosen, and is left out (so a
//   table of many lines of one minute keeps one entry).
std::vector<TEntry> Parse(std::string_view Text, std::vector<std::string>* Skipped = nullptr,
                          int64_t* SkippedCount = nullptr);
constexpr size_t MaxSkippedKept = 20;

// The address due at Minute (0 to 59): for Minute and then Minute + 60,
// every entry with Start <= value <= End in turn makes its address the
// choice, a later match replacing an earlier one. Empty when none matches.
std::string Choose(const std::vector<TEntry>& Entries, int32_t Minute);

} // namespace TimeTable
