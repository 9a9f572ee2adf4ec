#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

#include "foundation/Low.h"
#include "foundation/QueldeLow.h"
#include "tests/support/TestEnv.h"

using namespace QueldeLow;

TEST(Lines, SplitAndJoin) {
  EXPECT_EQ(SplitLines("a\r\nb\n\n"), (TsText{"a", "b", ""}));
  EXPECT_EQ(SplitLines("a\n\rb"), (TsText{"a", "", "b"}));  // LF CR ends two lines
  EXPECT_EQ(SplitLines("a\rb"), (TsText{"a", "b"}));
  EXPECT_EQ(SplitLines(static_cast<const char*>(nullptr)), TsText{});
  EXPECT_EQ(SplitLines(std::string_view("x\0y", 3)), TsText{"x"});
  EXPECT_EQ(JoinLines({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), "");
  TsText l;
  AppendLine("z", l);
  EXPECT_EQ(l, TsText{"z"});
}

// Any mix of CR, LF, CR LF and LF CR over long and short lines splits as
// a plain walk over the bytes does, as views into the text and as copies.
TEST(Lines, EveryMixOfLineEnds) {
  auto walk = [](const std::string& Text) {
    TsText lines;
    size_t i = 0;
    while (i < Text.size()) {
      const size_t start = i;
      while (i < Text.size() && Text[i] != '\r' && Text[i] != '\n') ++i;
      lines.push_back(Text.substr(start, i - start));
      if (i < Text.size() && Text[i] == '\r') ++i;
      if (i < Text.size() && Text[i] == '\n') ++i;
    }
    return lines;
  };
  std::mt19937 rng(5);
  // Bytes next to CR and LF, and those with the high bit besides, for a
  // search that looks at several bytes at once.
  const char* pieces[] = {"\r", "\n", "a", "bcdefghijklmnopqrstuvwxyz0123456789", "\x0c\x0e\x8d\x8a\x01\x0b\xff"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 16); i > 0; --i) text += pieces[rng() % std::size(pieces)];
    SCOPED_TRACE(::testing::PrintToString(text));
    const TsText expected = walk(text);
    ASSERT_EQ(SplitLines(text), expected);
    const std::vector<std::string_view> views = SplitLineViews(text);
    ASSERT_EQ(TsText(views.begin(), views.end()), expected);
    for (std::string_view v : views)
      ASSERT_TRUE(v.empty() || (v.data() >= text.data() && v.data() + v.size() <= text.data() + text.size()));
  }
}

TEST(Lines, FilesRoundTripAndFailuresLeaveListAlone) {
  TestEnv::TempDir dir;
  const std::string file = dir / "lines.txt";
  ASSERT_TRUE(SaveLinesToFile({"一", "two", ""}, file));
  EXPECT_EQ(TestEnv::ReadFile(file), "一\r\ntwo\r\n\r\n");
  TsText back{"old"};
  ASSERT_TRUE(LoadLinesFromFile(file, back));
  EXPECT_EQ(back, (TsText{"一", "two", ""}));

  TsText keep{"keep"};
  EXPECT_FALSE(LoadLinesFromFile(dir / "missing.txt", keep));
  EXPECT_EQ(keep, TsText{"keep"});
  EXPECT_FALSE(SaveLinesToFile({"x"}, dir / "no/such/folder/f.txt"));

  // A Shift-JIS file from the Windows program reads as UTF-8.
  TestEnv::WriteFile(dir / "sjis.txt", "\x93\xfa\x96\x7b\r\nB");
  ASSERT_TRUE(LoadLinesFromFile(dir / "sjis.txt", back));
  EXPECT_EQ(back, (TsText{"日本", "B"}));
}

TEST(Lines, SafeWriteKeepsOriginalOnFailureAndPermissions) {
  TestEnv::TempDir dir;
  const std::string file = dir / "data.txt";
  ASSERT_EQ(Low::SafeWriteFile(file, "first"), 0);
  chmod(file.c_str(), 0600);
  ASSERT_EQ(Low::SafeWriteFile(file, "second"), 0);
  EXPECT_EQ(TestEnv::ReadFile(file), "second");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A folder that cannot take the temporary: the original stays whole.
  if (geteuid() != 0) {
    chmod(dir.Str().c_str(), 0500);
    EXPECT_NE(Low::SafeWriteFile(file, "third"), 0);
    chmod(dir.Str().c_str(), 0700);
    EXPECT_EQ(TestEnv::ReadFile(file), "second");
  }
  // Writing onto a folder fails without touching it.
  EXPECT_NE(Low::SafeWriteFile(dir.Str(), "x"), 0);
  size_t leftovers = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) leftovers += e.path().filename() != "data.txt";
  EXPECT_EQ(leftovers, 0u);
}

TEST(SimpleText, GrowsAndSaves) {
  TSimpleText t;
  EXPECT_EQ(t.Capacity(), 10);
  for (int i = 0; i < 25; ++i) t.Add("line" + std::to_string(i));
  EXPECT_EQ(t.Count(), 25);
  EXPECT_GT(t.Capacity(), t.Count());
  EXPECT_EQ(t.Capacity(), 30);
  EXPECT_EQ(t.GetLines().back(), "line24");
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Capacity(), 30);
  t.Add("only");
  TestEnv::TempDir dir;
  t.SaveToFile(dir / "t.txt");
  EXPECT_EQ(TestEnv::ReadFile(dir / "t.txt"), "only\r\n");
  EXPECT_THROW(t.SaveToFile(dir / "missing/t.txt"), EInOutError);
  EXPECT_EQ(t.Count(), 1);
}

TEST(Markers, SplitAndValues) {
  std::string b, m, a;
  SplitByMarkers("x[y]z", "[", "]", b, m, a);
  EXPECT_EQ(b, "x");
  EXPECT_EQ(m, "y");
  EXPECT_EQ(a, "z");
  SplitByMarkers("x]y[z", "[", "]", b, m, a);
  EXPECT_EQ(b, "x]y[z");
  EXPECT_EQ(m, "");
  EXPECT_EQ(a, "");
  SplitByMarkers("no marks", "<a>", "</a>", b, m, a);
  EXPECT_EQ(b, "no marks");
  EXPECT_EQ(TextBetweenMarkers("pre<qldkeys>\r\nk=v\r\n</qldkeys>post", "<qldkeys>", "</qldkeys>"), "\r\nk=v\r\n");

  const std::string text = "System=Quelda\r\nversion=1.0\r\nWidth=640=x\nwidth=1\n";
  EXPECT_EQ(ValueOf(text, "WIDTH"), "640=x");
  EXPECT_EQ(ValueOf(text, "system"), "Quelda");
  EXPECT_EQ(ValueOf(text, "height"), "");
  EXPECT_EQ(ValueOf("", "x"), "");

  // Several names in one walk give what each asks alone: the first line of
  // each name, a name asked twice alike, an empty value found, nothing past
  // a NUL.
  const std::string withNul = "title=Sea\r\nempty=\r\nTITLE=later\r\nyear=1990" + std::string("\0ndc=7\r\n", 8);
  const std::vector<std::string_view> names = {"Title", "ndc", "empty", "year", "title", "none"};
  std::vector<std::string_view> values(names.size(), "stale");
  ValuesOfView(withNul, names, values);
  for (size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(values[k], ValueOfView(withNul, names[k]));
  }
  EXPECT_EQ(values[0], "Sea");
  EXPECT_EQ(values[1], "");
  EXPECT_EQ(values[4], "Sea");
  EXPECT_NE(values[2].data(), nullptr);
  EXPECT_EQ(values[5].data(), nullptr);
}

// The five markup bytes become references wherever they stand (first,
// last, side by side); every other byte, UTF-8 and NUL included, stays.
// Appending keeps what the text held before.
TEST(Markers, HtmlEscapeAndAppend) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"&", "&amp;"},
      {"<a href=\"x\">'y'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;y&#39;&lt;/a&gt;"},
      {"a&&b>", "a&amp;&amp;b&gt;"},
      {"\xE5\x86\x99\xE7\x9C\x9F & co", "\xE5\x86\x99\xE7\x9C\x9F &amp; co"},
      {std::string("x\0<", 3), std::string("x\0&lt;", 6)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
    std::string s = "kept,";
    AppendHtmlEscaped(s, c.in);
    EXPECT_EQ(s, "kept," + c.out) << c.in;
  }
}
