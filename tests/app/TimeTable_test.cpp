// The remote time table's text: entries, their ends and the choice by minute.

#include <gtest/gtest.h>

#include "app/TimeTable.h"
#include "tests/support/TestEnv.h"

namespace {

std::string ChooseAt(const std::string& Table, int32_t Minute) {
  return TimeTable::Choose(TimeTable::Parse(Table), Minute);
}

TEST(TimeTable, EachMinuteChoosesTheEntryThatRunsThen) {
  const std::string threeEntries = "45 C\r\n0 A\r\n30 B\r\n";  // order of the text does not matter
  const std::string oneEntry = "15 http://h/only.xml\n";
  // A line without a blank or "=" starts at 1000: it never matches, but it
  // ends the entry before it (at 1000, so that one runs past the hour).
  const std::string bounded = "10 A\nzzz\n";
  struct Case {
    const std::string* Table;
    int32_t Minute;
    const char* Expected;
  };
  const Case cases[] = {
      {&threeEntries, 10, "A"},
      {&threeEntries, 30, "B"},  // a boundary minute belongs to the later entry
      {&threeEntries, 44, "B"},
      {&threeEntries, 50, "C"},
      {&threeEntries, 0, "C"},   // 60 lies in the last entry, 45 to 60, which wins
      {&threeEntries, 59, "C"},
      {&oneEntry, 0, "http://h/only.xml"},
      {&oneEntry, 14, "http://h/only.xml"},  // 74 lies in 15..75
      {&oneEntry, 59, "http://h/only.xml"},
      {&bounded, 5, "A"},  // 65 lies in 10..1000
      {&bounded, 10, "A"},
      {&bounded, 59, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseAt(*c.Table, c.Minute), c.Expected) << *c.Table << " @" << c.Minute;
}

TEST(TimeTable, LinesAreReadAfterTheirComments) {
  std::vector<std::string> skipped;
  const auto entries = TimeTable::Parse(
      "; schedule\r\n"
      "  20   http://h/a.xml   ; the morning show\r\n"
      "x http://h/b.xml\r\n"    // not a number before the blank: minute 0
      "5=http://h/c.xml\r\n"    // unpadded: sorted as text, after "0000020"
      "soon=http://h/d.xml\r\n" // not a whole number before "=": skipped
      "\r\n",
      &skipped);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Start, 0);
  EXPECT_EQ(entries[0].Address, "http://h/b.xml");
  EXPECT_EQ(entries[1].Start, 20);
  EXPECT_EQ(entries[1].Address, "http://h/a.xml");
  EXPECT_EQ(entries[2].Start, 5);
  EXPECT_EQ(entries[2].Address, "http://h/c.xml");
  EXPECT_EQ(entries[0].End, 20);
  EXPECT_EQ(entries[1].End, 5);
  EXPECT_EQ(entries[2].End, 60);
  EXPECT_EQ(skipped, std::vector<std::string>{"soon=http://h/d.xml"});
}

TEST(TimeTable, ALineWithoutBlankOrEqualsSignEndsTheEntryBeforeIt) {
  const auto entries = TimeTable::Parse("10 A\nzzz\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].End, 1000);
  EXPECT_EQ(entries[1].Start, 1000);
  EXPECT_EQ(entries[1].Address, "");
  EXPECT_EQ(entries[1].End, 70);
}

TEST(TimeTable, EntriesThatCouldNeverBeChosenAreLeftOut) {
  struct Case {
    const char* Table;
    std::vector<int32_t> Starts;  // of the entries kept
    std::vector<std::string> Addresses;
  };
  const Case cases[] = {
      // Many lines of one minute: the last one runs from it and wins there.
      {"1 a\n1 b\n1 c\n2 d\n", {1, 2}, {"c", "d"}},
      {"x\ny\nz\n", {1000}, {""}},
      {"1 a\n1 b\n", {1}, {"b"}},
      // Sorted as text, "90=" comes before "9=": the second 90 runs to 9,
      // that is never, so the first one still has its minute and stays.
      {"90=A\n90=B\n9=C\n", {90, 90, 9}, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    const auto entries = TimeTable::Parse(c.Table);
    std::vector<int32_t> starts;
    std::vector<std::string> addresses;
    for (const auto& e : entries) {
      starts.push_back(e.Start);
      addresses.push_back(e.Address);
    }
    EXPECT_EQ(starts, c.Starts) << c.Table;
    EXPECT_EQ(addresses, c.Addresses) << c.Table;
  }
  // A table of many lines of one minute keeps one entry.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "7 http://h/x.xml\n";
  EXPECT_EQ(TimeTable::Parse(many).size(), 1u);
}

TEST(TimeTable, SkippedLinesAreCountedAndTheFirstOnesKept) {
  std::string text = "5 a\n";
  for (int i = 0; i < 100; ++i) text += "s" + std::to_string(i) + "=x\n";
  std::vector<std::string> skipped;
  int64_t count = 0;
  EXPECT_EQ(TimeTable::Parse(text, &skipped, &count).size(), 1u);
  EXPECT_EQ(count, 100);
  ASSERT_EQ(skipped.size(), TimeTable::MaxSkippedKept);
  EXPECT_EQ(skipped.front(), "s0=x");
}

TEST(TimeTable, ATableOfCommentsOnlyHasNoEntries) {
  EXPECT_TRUE(TimeTable::Parse("; nothing today\r\n   ;\r\n").empty());
  EXPECT_TRUE(TimeTable::Parse("").empty());
  EXPECT_EQ(ChooseAt("; nothing\n", 12), "");
}

TEST(TimeTable, HugeMinutesDoNotOverflow) {
  const auto entries = TimeTable::Parse("2147483647 A\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].End, 2147483647);
  EXPECT_EQ(TimeTable::Choose(entries, 10), "");
}

} // namespace
