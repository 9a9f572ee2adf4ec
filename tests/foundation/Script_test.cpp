/*
 * Checks the script text helpers in both directions: cutting a call line such as "pos(1 2)" into
 * keyword and arguments, and writing numbers and calls back as text. Most tests compare against
 * literal strings. The rest hold two routes against each other: formatted doubles are read back,
 * digits are compared with printf, short decimals with std::from_chars, and the CutCall and
 * SplitArgs pair with ParseCall. The random inputs come from fixed seeds, so a failing value turns
 * up again on the next run.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "foundation/Low.h"
#include "foundation/QueldeLow.h"

using namespace QueldeLow;

TEST(ParseCall, MatchesKeywordAndCount) {
  std::vector<std::string> args;
  EXPECT_TRUE(ParseCall("visible", 1, "Visible(1);", args));
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0], "1");

  std::string fixed[1] = {"untouched"};
  EXPECT_FALSE(ParseCall("visible", 2, "Visible(1);", fixed));
  EXPECT_EQ(fixed[0], "1");  // stored even when the count differs

  // Reset first, because the call above left "1" in the slot and a stale value would hide whether
  // this one wrote to it.
  fixed[0] = "untouched";
  EXPECT_FALSE(ParseCall("pos", 1, "Visible(1);", fixed));
  EXPECT_EQ(fixed[0], "untouched");  // wrong keyword: Args untouched
}

TEST(ParseCall, SeparatorsQuotesAndEmptyArguments) {
  std::vector<std::string> a;
  EXPECT_TRUE(ParseCall("atrb", 2, "atrb(name,\"value\");", a));
  EXPECT_EQ(a, (std::vector<std::string>{"name", "\"value\""}));
  // A blank parts arguments just as a comma does, and a run of separators counts once: "f(1,,2)"
  // has two arguments, not three with an empty one in the middle. Quotes stay on the stored
  // argument.
  EXPECT_TRUE(ParseCall("pos", 2, "pos(1 2)", a));
  EXPECT_EQ(a, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(ParseCall("f", 2, "f(1,,2);", a));
  EXPECT_EQ(a, (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(ParseCall("f", 3, "  F ( 1 ,\t2 , 3 ) ;", a));
  EXPECT_EQ(a, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(ParseCall("caption", 1, "caption(\"a, b c\");", a));
  EXPECT_EQ(a[0], "\"a, b c\"");
  EXPECT_TRUE(ParseCall("none", 0, "none();", a));
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(ParseCall("none", 0, "none", a));
  // Tokens beyond the caller's array are counted, not stored.
  std::string two[2];
  // The count is compared with the three arguments found, not with the two slots, so the call
  // still matches while "c" is dropped.
  EXPECT_TRUE(ParseCall("f", 3, "f(a,b,c);", two));
  EXPECT_EQ(two[1], "b");
}

TEST(ParseCall, ValueWithParenthesisInsideQuotesSurvives) {
  std::vector<std::string> a;
  ASSERT_TRUE(ParseCall("atrb", 2, "atrb(caption,\"Tokyo (2003)\");", a));
  EXPECT_EQ(a[1], "\"Tokyo (2003)\"");
  // Written and read back unchanged.
  const std::string line = FormatCall("atrb", {TArg("caption"), ShortStr("Tokyo (2003)")}, 2);
  // ShortStr put the quotes on when the line was written, and they are what keeps the inner ")"
  // from ending the argument list. The reader leaves them on, so StripQuotes has to take them off
  // before the value compares equal.
  ASSERT_TRUE(ParseCall("atrb", 2, line, a));
  EXPECT_EQ(Low::StripQuotes(a[1]), "Tokyo (2003)");
  ASSERT_TRUE(ParseCall("name", 1, "name(\"a)b\");", a));
  EXPECT_EQ(a[0], "\"a)b\"");
}

// The digits field pads the exponent: 0.00005 gives "5E-05" with 2 and "5E-005" with 3, while 5
// leaves it unpadded as "5E-5". It has no effect on values written without an exponent.
struct FloatCase {
  long double value;
  int digits;
  const char* text;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FloatCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.text; }

class FormatFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTest, GeneralFormat) {
  EXPECT_EQ(FormatFloat(GetParam().value, GetParam().digits), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatFloatTest,
    ::testing::Values(FloatCase{0.0L, 2, "0"}, FloatCase{0.5L, 2, "0.5"}, FloatCase{-0.25L, 2, "-0.25"},
                      FloatCase{0.0005L, 2, "0.0005"}, FloatCase{0.0001L, 2, "0.0001"},
                      FloatCase{0.00005L, 2, "5E-05"}, FloatCase{0.00005L, 3, "5E-005"},
                      FloatCase{0.00005L, 5, "5E-5"}, FloatCase{1.5e20L, 3, "1.5E020"},
                      FloatCase{1.5e20L, 2, "1.5E20"}, FloatCase{-1.25e-7L, 2, "-1.25E-07"},
                      FloatCase{100.0L, 2, "100"}, FloatCase{123456789012345678.0L, 2, "123456789012345678"},
                      FloatCase{1e18L, 2, "1E18"}, FloatCase{3.0L, 3, "3"},
                      FloatCase{12.375L, 2, "12.375"}));

TEST(FormatFloat, WholeNumbersKeepOnlyTheirSignificantDigits) {
  struct TCase {
    long double Value;
    int32_t Precision;
    const char* Text;
  };
  // Digits past the precision are rounded and replaced by zeros, so the magnitude stays: 123456 at
  // 3 becomes 123000, and 15 at 1 becomes 20. A precision of 0 still keeps one digit, as 7 shows,
  // and negative zero loses its sign.
  const TCase cases[] = {
      {100, 15, "100"},           {-42, 15, "-42"},
      {999999999999999, 15, "999999999999999"},
      {1e15L, 15, "1000000000000000"},  // sixteen digits
      {12345678, 7, "12345680"},  // more digits than the precision: rounded
      {123456, 3, "123000"},      {15, 1, "20"}, {5, 1, "5"}, {7, 0, "7"},
      {-0.0L, 15, "0"},           {0.5L, 15, "0.5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatFloatPrecision(c.Value, c.Precision, 2), c.Text);
    std::string appended = "x=";
    AppendFloatPrecision(appended, c.Value, c.Precision, 2);
    EXPECT_EQ(appended, std::string("x=") + c.Text);
  }
}

TEST(FormatFloat, DoublesKeepEighteenDigitsAndReadBack) {
  EXPECT_EQ(FormatFloat(0.1, 2), "0.100000000000000006");
  EXPECT_EQ(FormatFloat(1.0 / 3.0, 2), "0.333333333333333315");
  // Includes the smallest subnormal and the largest finite double, the two ends where reading back
  // is most likely to slip to zero or overflow.
  const double values[] = {0.1, 1.0 / 3.0, -123.456, 6.02214076e23, 1e-300, 5e-324, 1.7976931348623157e308};
  for (double v : values) {
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(FormatFloat(v, 2), back)) << FormatFloat(v, 2);
    EXPECT_EQ(back, v);
  }
  EXPECT_EQ(FormatFloat(std::numeric_limits<double>::quiet_NaN(), 2), "NAN");
  EXPECT_EQ(FormatFloat(-std::numeric_limits<double>::infinity(), 2), "-INF");
}

// Doubles take a faster digit path than other long doubles; both must give
// the digits printf gives.
TEST(FormatFloat, DoubleDigitsMatchPrintf) {
  // A xorshift generator: the state must not start at zero, or it would stay zero for the whole
  // loop.
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v) || v == 0) continue;
    // Three shapes of value: arbitrary bits, quarters such as 2.75 that have few digits, and
    // floats widened again. Narrowing can turn a finite v into zero or infinity, hence the second
    // check inside the loop.
    const double values[] = {v, static_cast<double>(static_cast<int32_t>(bits)) / 4, static_cast<float>(v)};
    for (double d : values) {
      if (!std::isfinite(d) || d == 0) continue;
      // The fast path rests on this: the same 18 digits and exponent.
      char viaPrintf[64], viaCharconv[64];
      // One digit before the point and 17 after it make the 18 digits.
      std::snprintf(viaPrintf, sizeof viaPrintf, "%.17Le", std::fabs(static_cast<long double>(d)));
      *std::to_chars(viaCharconv, viaCharconv + 63, std::fabs(d), std::chars_format::scientific, 17).ptr = '\0';
      ASSERT_STREQ(viaCharconv, viaPrintf);
      double back = 0;
      ASSERT_TRUE(TryStrToFloat(FormatFloat(d, 3), back)) << FormatFloat(d, 3);
      ASSERT_EQ(back, d);
    }
  }
  // A long double that is no double still gets its own digits.
  EXPECT_EQ(FormatFloat(1.0L + 0x1p-60L, 2), "1");
  // The long double nearest to 0.1 is close enough that 18 digits round to "0.1"; the double 0.1
  // above shows its error in the last digit.
  EXPECT_EQ(FormatFloat(0.1L, 2), "0.1");
}

TEST(FormatCall, ArgumentKinds) {
  EXPECT_EQ(FormatCall("pos", {3, 0.5}, 2), "pos(3,0.5);");
  EXPECT_EQ(FormatCall("pos", {}, 2), "pos();");
  // Text from ShortStr is quoted while a std::string or a literal goes in bare, and TArg::Other
  // leaves its place empty between two commas.
  EXPECT_EQ(FormatArgs({true, false, 'x', int64_t{-9000000000}, ShortStr("a b"), std::string("bare"),
                        "ptr", TArg::Object("TQldPic"), TArg::Other(), 7u},
                       2),
            "1,0,x,-9000000000,\"a b\",bare,ptr,TQldPic,,7");
}

TEST(Numbers, ReadersAcceptDelphiFormsOnly) {
  int32_t i = -1;
  EXPECT_TRUE(TryStrToInt(" 42", i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(TryStrToInt("$ff", i));
  EXPECT_EQ(i, 255);
  EXPECT_TRUE(TryStrToInt("-2147483648", i));
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_FALSE(TryStrToInt("2147483648", i));
  EXPECT_FALSE(TryStrToInt("12abc", i));
  EXPECT_FALSE(TryStrToInt("", i));
  EXPECT_EQ(StrToIntDef("x", 5), 5);

  double d = -1;
  EXPECT_TRUE(TryStrToFloat("1.5E020", d));
  EXPECT_EQ(d, 1.5e20);
  EXPECT_TRUE(TryStrToFloat("-.5", d));
  EXPECT_EQ(d, -0.5);
  EXPECT_TRUE(TryStrToFloat(" 3. ", d));
  EXPECT_EQ(d, 3.0);
  EXPECT_TRUE(TryStrToFloat("+2e-3", d));
  EXPECT_EQ(d, 0.002);
  // "NAN" is refused although FormatFloat writes it, so a value that is not a number does not
  // survive a round trip. "1e400" is well formed but too large for a double.
  for (const char* bad : {"", "abc", "1,5", "NAN", "inf", "1e", "1e400", "--1", "."}) {
    EXPECT_FALSE(TryStrToFloat(bad, d)) << bad;
  }
  EXPECT_EQ(StrToFloatDef("x", 2.5), 2.5);
}

// Short decimals, read without a detour through text, give the same bits as
// the general reader, signs, points at either end and leading zeros
// included.
TEST(Numbers, ShortDecimalsReadToTheSameBits) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 20000; ++round) {
    const int digits = 1 + static_cast<int>(rng() % 18);
    std::string mantissa;
    for (int i = 0; i < digits; ++i) mantissa += static_cast<char>('0' + rng() % 10);
    // Ranges from 0 to one past the end of the digits. For "123", 0 gives ".123", 3 gives "123."
    // and 4 leaves the point out.
    const size_t point = rng() % (mantissa.size() + 2);
    std::string text = mantissa;
    if (point <= mantissa.size()) text.insert(point, ".");
    if (rng() % 3 == 0) text.insert(0, rng() % 2 ? "-" : "+");
    if (text == "." || text == "-." || text == "+.") continue;
    // std::from_chars takes no leading plus sign, so it goes first; then bare points get a zero
    // beside them: "+.25" becomes "0.25", "-.5" becomes "-0.5" and "7." becomes "7.0".
    std::string plain = text[0] == '+' ? text.substr(1) : text;
    if (plain.find('.') == plain.size() - 1) plain += '0';
    const size_t dot = plain.find('.');
    if (dot == 0 || (dot == 1 && plain[0] == '-')) plain.insert(dot, "0");
    double expected = 0;
    ASSERT_EQ(std::from_chars(plain.data(), plain.data() + plain.size(), expected).ec, std::errc()) << plain;
    double read = 0;
    ASSERT_TRUE(TryStrToFloat(text, read)) << text;
    // Compared as bytes because == would take -0.0 for 0.0 and miss a lost sign.
    ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
  }
}

// The parts CutCall and SplitArgs give are those ParseCall reads, counted
// the same way, also past the room given.
TEST(ParseCall, CutCallGivesTheSameParts) {
  const char* lines[] = {"atrb(name,\"value\");", "  F ( 1 ,\t2 , 3 ) ;", "f(1,,2);", "none();", "none",
                         "caption(\"a, b c\");", "name(\"a)b\");", "\"q k\"(x)", "f(a,b,c,d,e);", "(x)", ""};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const TCallParts call = CutCall(line);
    std::string_view two[2];
    // Gives the full number of arguments even when they outnumber the two slots: "f(a,b,c,d,e);"
    // returns 5. The loop below therefore stops at 2 as well as at count.
    const int32_t count = SplitArgs(call.ArgText, two);
    std::vector<std::string> all;
    EXPECT_TRUE(ParseCall(call.Keyword, count, line, all));
    // One more than the count must fail, which shows that ParseCall counted exactly as many and
    // did not merely accept the number.
    EXPECT_FALSE(ParseCall(call.Keyword, count + 1, line, all));
    ASSERT_EQ(static_cast<int32_t>(all.size()), count);
    for (int32_t i = 0; i < count && i < 2; ++i) EXPECT_EQ(two[i], all[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(CutCall("  \"q k\" (x, y) ;").Keyword, "\"q k\"");
  EXPECT_EQ(CutCall("  pos (1 2) ;").ArgText, "1 2");
}
