#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/Low.h"

TEST(Low, RoundHalvesToEvenAndClamps) {
  EXPECT_EQ(Low::Round(2.5), 2);
  EXPECT_EQ(Low::Round(3.5), 4);
  EXPECT_EQ(Low::Round(-2.5), -2);
  EXPECT_EQ(Low::Round32(1e20), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Low::Round32(-1e20), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Low::Round32(std::nan("")), 0);
  EXPECT_EQ(Low::Trunc32(-2.7), -2);
  EXPECT_EQ(Low::Floor32(-2.1), -3);
  EXPECT_EQ(Low::Ceil32(2.1), 3);
  EXPECT_EQ(Low::Trunc(std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Low::RoundByte(300), 255);
  EXPECT_EQ(Low::RoundByte(-3), 0);
}

TEST(Low, RandomFollowsTheRecurrenceBitForBit) {
  Low::ResetRandomForTests(0);
  EXPECT_EQ(Low::Random(1000), 0);  // seed 1
  EXPECT_EQ(Low::RandSeed(), 1u);
  EXPECT_EQ(Low::Random(1000), 31);  // seed 134775814
  EXPECT_EQ(Low::Random(1000), 861);  // seed 3698175007
  EXPECT_DOUBLE_EQ(Low::Random(), 870078620 / 4294967296.0);
  EXPECT_DOUBLE_EQ(Low::Random(), 1172187917 / 4294967296.0);
  // A negative n is taken as unsigned, as Delphi does.
  Low::ResetRandomForTests(0xFFFFFFFFu);  // next seed: 4160191484
  EXPECT_EQ(Low::Random(-1), -134775813);  // 4160191483, the upper half of 0xFFFFFFFF * 4160191484
  EXPECT_EQ(Low::RandSeed(), 4160191484u);
  for (int i = 0; i < 1000; ++i) {
    const int32_t v = Low::Random(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    const double d = Low::Random();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
  // A block of draws gives the numbers and leaves the seed of single draws.
  for (const size_t n : {size_t{0}, size_t{1}, size_t{37}}) {
    std::vector<double> single(n), block(n + 1, -1.0);
    Low::ResetRandomForTests(12345);
    for (double& d : single) d = Low::Random();
    const uint32_t after = Low::RandSeed();
    Low::ResetRandomForTests(12345);
    Low::RandomFill(block.data(), n);
    EXPECT_EQ(Low::RandSeed(), after);
    EXPECT_EQ(std::vector<double>(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n)), single);
    EXPECT_EQ(block[n], -1.0) << "nothing past the block";
  }
  Low::ResetRandomForTests(0);
}

struct TokenCase {
  const char* src;
  const char* delims;
  bool quotes;
  const char* tok;
  const char* rest;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << "[" << c.src << "]"; }

class GetTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(GetTokenTest, CutsOneToken) {
  const TokenCase& c = GetParam();
  std::string src = c.src, tok = "junk";
  Low::GetToken(src, TCharSet(c.delims), c.quotes, tok);
  EXPECT_EQ(tok, c.tok);
  EXPECT_EQ(src, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetTokenTest,
    ::testing::Values(TokenCase{"\"a,b\",c", ",", true, "\"a,b\"", "c"},
                      TokenCase{"\"ab\"cd,e", ",", true, "\"ab\"cd", "e"},
                      TokenCase{"\"open, never closed", ",", true, "\"open, never closed", ""},
                      TokenCase{"  x", " ", false, "x", ""},
                      TokenCase{", y", ",", false, "", "y"},
                      TokenCase{"\"a,b\",c", ",", false, "\"a", "b\",c"},
                      TokenCase{"a , b", ",", false, "a ", "b"},  // blanks inside a token stay
                      TokenCase{"a,,b", ",", false, "a", ",b"},   // one delimiter consumed
                      TokenCase{"", ",", true, "", ""},
                      TokenCase{" \t ", ",", true, "", ""}));

TEST(Low, GetTokenOnOffsetsIsLinearAndUnlimited) {
  // A line far past 65,535 characters splits completely and quickly.
  std::string line;
  for (int i = 0; i < 200000; ++i) line += "ab,";
  size_t pos = 0;
  std::string tok;
  int count = 0;
  while (pos < line.size()) {
    Low::GetToken(line, pos, TCharSet(","), true, tok);
    ASSERT_EQ(tok, "ab");
    ++count;
  }
  EXPECT_EQ(count, 200000);
}

TEST(Low, StripQuotes) {
  EXPECT_EQ(Low::StripQuotes("\"abc\""), "abc");
  EXPECT_EQ(Low::StripQuotes("\"abc"), "\"abc");
  EXPECT_EQ(Low::StripQuotes("\""), "");
  EXPECT_EQ(Low::StripQuotes(""), "");
  EXPECT_EQ(Low::StripQuotes("\"\""), "");
}

TEST(Low, ScrambleIsReversiblePrintableAndDependsOnPlace) {
  const std::string texts[] = {"", "a", "secret", "aaaaaaaa", "p@ss w0rd~!", "!~!~", "日本語pw"};
  for (const std::string& t : texts) {
    std::string s, back;
    Low::ScrambleText(t, false, s);
    ASSERT_EQ(s.size(), t.size());
    Low::ScrambleText(s, true, back);
    EXPECT_EQ(back, t);
    for (size_t i = 0; i < t.size(); ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c >= 33 && c <= 126) {
        EXPECT_GE(static_cast<unsigned char>(s[i]), 33);
        EXPECT_LE(static_cast<unsigned char>(s[i]), 126);
      } else {
        EXPECT_EQ(s[i], t[i]);
      }
    }
  }
  std::string s;
  Low::ScrambleText("aaaaaaaa", false, s);
  EXPECT_NE(s, "aaaaaaaa");
  EXPECT_NE(s[0], s[1]);  // the place counts
  std::string s2;
  Low::ScrambleText("aaaaaaa", false, s2);
  EXPECT_NE(s.substr(0, 7), s2);  // and the length
}

TEST(Low, CaseFoldsAsciiOnly) {
  EXPECT_TRUE(Low::SameText("ZOrder", "zorder"));
  EXPECT_FALSE(Low::SameText("zorder", "zorders"));
  EXPECT_EQ(Low::UpperCase("abcÄé"), "ABCÄé");
  EXPECT_LT(Low::CompareText("apple", "Banana"), 0);
  EXPECT_EQ(Low::CompareText("B", "b"), 0);
}

TEST(Low, FileTextDecoding) {
  EXPECT_EQ(Low::TextFromFileBytes("\xEF\xBB\xBFplain"), "plain");
  EXPECT_EQ(Low::TextFromFileBytes("日本"), "日本");
  // "日本" in Shift-JIS.
  EXPECT_EQ(Low::TextFromFileBytes("\x93\xfa\x96\x7b"), "日本");
  EXPECT_FALSE(Low::IsValidUtf8("\xC0\x80"));  // overlong
  EXPECT_FALSE(Low::IsValidUtf8("\xE6\x97"));  // cut short
  EXPECT_TRUE(Low::IsValidUtf8("ascii"));
}

// One bad byte must not turn a UTF-8 file into CP932: only a text whose bad
// sequences outnumber its good multi-byte ones is CP932. Whatever comes out
// is valid UTF-8.
TEST(Low, DamagedFileTextStaysUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"stray byte in a value", "name(\xE5\x86\x99\xE7\x9C\x9F);atrb(k,\"\x96\");", "name(写真);atrb(k,\"\uFFFD\");"},
      {"cut inside the last character", "a(\"日本\xE8\xAA", "a(\"日本\uFFFD"},
      {"cut after a BOM", "\xEF\xBB\xBF\xE6", "\uFFFD"},
      {"CP932 プール", "\x83\x76\x81\x5B\x83\x8B", "プール"},
      {"CP932 cut inside its last character", "\x83\x76\x81\x5B\x83", "プー\uFFFD"},
      {"CP932 with kana that look like UTF-8", "atrb(k,\"\x82\xCD\x82\xC8\x82\xCC\x8E\xCA\x90\x5E\");",
       "atrb(k,\"はなの写真\");"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = Low::TextFromFileBytes(c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(Low::IsValidUtf8(text));
  }
}

// Each maximal bad part becomes one U+FFFD, as Unicode recommends.
TEST(Low, ValidUtf8ReplacesMaximalBadParts) {
  const std::pair<std::string, std::string> cases[] = {
      {"ok 日本", "ok 日本"},
      {"\x80", "\uFFFD"},
      {"a\xC0\x80" "b", "a\uFFFD\uFFFDb"},           // overlong: two parts
      {"\xE6\x97x", "\uFFFDx"},                   // a cut sequence is one part
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},     // surrogate
      {"\xF0\x80\x80", "\uFFFD\uFFFD\uFFFD"},     // F0 needs 90..BF next
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF\xFE", "\uFFFD\uFFFD"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(Low::ValidUtf8(in), out);
    EXPECT_EQ(Low::IsValidUtf8(in), in == out);
  }
}

TEST(Low, TrimBlanks) {
  EXPECT_EQ(Low::TrimBlanks(" \t a b\t "), "a b");
  EXPECT_EQ(Low::TrimBlanks("\x01a\r"), "\x01a\r");
  EXPECT_EQ(Low::TrimBlanks("\x01 a\r", true), "a");
  EXPECT_EQ(Low::TrimBlanks(" \t "), "");
  EXPECT_EQ(Low::TrimBlanks(""), "");
}

// Texts that SameText finds equal hash alike, whatever their length (the
// hash folds eight bytes at a time) and whatever bytes surround the letters.
TEST(Low, FoldedHashFollowsSameText) {
  std::mt19937 rng(7);
  const std::string alphabet = "aAzZmM@[`{09 _-\xC3\xA4\xE6\x97\xA5";
  for (int round = 0; round < 2000; ++round) {
    std::string a(rng() % 20, ' ');
    for (char& c : a) c = alphabet[rng() % alphabet.size()];
    std::string b = a;
    for (char& c : b)
      if (rng() % 2) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : Low::LowerChar(c);
    ASSERT_TRUE(Low::SameText(a, b));
    ASSERT_EQ(Low::FoldedHash(a), Low::FoldedHash(b)) << a << " / " << b;
  }
  // Bytes 0x20 above a non-letter are not folded onto it ("`" is no "@",
  // "{" no "[", 0xE1 no 0xC1), wherever they stand in the words hashed.
  const std::pair<char, char> pairs[] = {{'`', '@'}, {'{', '['}, {'\xE1', '\xC1'}, {'\xFA', '\xDA'}};
  for (const auto& [high, low] : pairs) {
    for (size_t at = 0; at < 12; ++at) {
      std::string a = std::string(12, 'q'), b = std::string(12, 'Q');
      a[at] = high;
      b[at] = low;
      EXPECT_FALSE(Low::SameText(a, b));
      EXPECT_NE(Low::FoldedHash(a), Low::FoldedHash(b)) << at;
    }
  }
}

// Multi-byte and bad sequences are found at every place of a long text (the
// scan skips plain text eight bytes at a time), and a file's text is decoded
// in place the same way as into a copy.
TEST(Low, Utf8FoundAtEveryPlace) {
  const std::string plain(40, 'x');
  for (size_t at = 0; at <= 33; ++at) {
    SCOPED_TRACE(at);
    const std::string good = plain.substr(0, at) + "\xE6\x97\xA5" + plain.substr(at);
    const std::string bad = plain.substr(0, at) + "\xE6\x97" + plain.substr(at);
    const std::string cut = plain.substr(0, at) + "\xE6\x97";
    EXPECT_TRUE(Low::IsValidUtf8(good));
    EXPECT_FALSE(Low::IsValidUtf8(bad));
    EXPECT_EQ(Low::ValidUtf8(good), good);
    EXPECT_EQ(Low::ValidUtf8(bad), plain.substr(0, at) + "\uFFFD" + plain.substr(at));
    for (const std::string& bytes : {good, bad, cut, "\xEF\xBB\xBF" + good}) {
      std::string inPlace = bytes;
      Low::DecodeFileBytes(inPlace);
      EXPECT_EQ(inPlace, Low::TextFromFileBytes(bytes));
      EXPECT_TRUE(Low::IsValidUtf8(inPlace));
    }
    std::string withMark = "\xEF\xBB\xBF" + good;
    Low::DecodeFileBytes(withMark);
    EXPECT_EQ(withMark, good);
  }
}

// The scan for marks finds each one at every place of a long text, in
// order, and nothing that merely resembles one (bytes one bit away, or past
// 0x7F).
TEST(Low, ForEachOfAtEveryPlace) {
  const std::string plain = std::string(40, 'x') + ":\x3A\xBB\xA2\x1B#\x0D\x8A";
  auto found = [](const std::string& Text) {
    std::vector<size_t> at;
    Low::ForEachOf<';', '"'>(Text, [&](size_t I) { at.push_back(I); });
    return at;
  };
  EXPECT_TRUE(found(plain).empty());
  for (size_t at = 0; at < plain.size(); ++at) {
    for (const size_t gap : {1, 3, 8, 9}) {
      std::string text = plain;
      text[at] = ';';
      std::vector<size_t> expected = {at};
      if (at + gap < text.size()) {
        text[at + gap] = '"';
        expected.push_back(at + gap);
      }
      EXPECT_EQ(found(text), expected) << at << " " << gap;
    }
  }
}
