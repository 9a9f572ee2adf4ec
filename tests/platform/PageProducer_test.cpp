// The template expander's grammar (names, parameters, quotes, tags that do
// not close, values that look like tags) and the date and time formats the
// pages use, with the clock replaced.

#include <gtest/gtest.h>

#include "platform/PageProducer.h"

using namespace PageProducer;

namespace {

// Each tag as "[name|p1=v1|p2=v2]".
std::string Echo(const std::string& Template) {
  // Makes the parser's result visible as text: parameters appear in the order of Params.Items, and
  // one without a value shows as "b=". Text outside the tags passes through unchanged.
  return Expand(Template, [](const std::string& Name, const TTagParams& Params) {
    std::string s = "[" + Name;
    for (const TTagParam& p : Params.Items) s += "|" + p.Name + "=" + p.Value;
    return s + "]";
  });
}

} // namespace

TEST(PageProducer, TagsAreFoundWithTheirParametersAndQuotesAreHonoured) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A quoted value may hold ">" without ending the tag, and characters right after the closing
  // quote join the value: "x y"z reads as x yz.
  for (const Case& k : {
           Case{"plain <b>text</b>", "plain <b>text</b>"},
           Case{"a<#now>b", "a[now]b"},
           Case{"<#Count digit=3>", "[Count|digit=3]"},
           Case{"<#x  a=1\tb=2\r\n c=3 >", "[x|a=1|b=2|c=3]"},
           Case{"<#area template=\"<a href=$href>$alt</a>\">!", "[area|template=<a href=$href>$alt</a>]!"},
           Case{"<#t a=\"x y\"z b>", "[t|a=x yz|b=]"},
           Case{"<#a><#b>", "[a][b]"},
           Case{"<# x=1>", "<# x=1>"},              // no name: text
           Case{"<#open a=1", "<#open a=1"},        // never closed: text
           Case{"<#q a=\"never closed>", "<#q a=\"never closed>"},
           Case{"<a <#b>>", "<a [b]>"},
       })
    EXPECT_EQ(Echo(k.in), k.out) << k.in;
}

TEST(PageProducer, ReplacementsAreNotExpandedAgainAndParametersIgnoreCase) {
  // The replacement for w looks like a tag of its own and must come out as plain text. The last
  // lookup of v has the default x, which loses to the value present.
  const std::string page = Expand("<#v Item=name> <#w>", [](const std::string& Name, const TTagParams& Params) {
    if (Name == "v") return Params.Value("ITEM") + "|" + Params.Value("other", "dflt") + "|" + Params.Value("item", "x");
    return std::string("<#v item=again>");
  });
  EXPECT_EQ(page, "name|dflt|name <#v item=again>");
  // Without a handler every tag becomes empty.
  EXPECT_EQ(Expand("a<#b c=d>e", nullptr), "ae");
}

TEST(PageProducer, DatesAndTimesFollowTheFormat) {
  const TDateTime t{2026, 3, 7, 9, 5, 4, 45};
  struct Case {
    const char* format;
    const char* text;
  };
  // mm means minutes after an hour and the month elsewhere: in the fifth format the first mm gives
  // 05, the second 03. Quoted text is copied as it is, and an unclosed quote runs to the end.
  for (const Case& k : {
           Case{"yyyy-mm-dd hh:nn", "2026-03-07 09:05"},
           Case{"yymmdd", "260307"},
           Case{"hh:mm:ss.zzz", "09:05:04.045"},
           Case{"YYYY/M/D H:N", "2026/3/7 9:5"},
           Case{"hh'h'mm\"m\" mm", "09h05m 03"},
           Case{"d 'dd' \"yy\"", "7 dd yy"},
           Case{"'open", "open"},
       })
    EXPECT_EQ(FormatDateTime(k.format, t), k.text) << k.format;
}

TEST(PageProducer, NowComesFromTheInstalledClock) {
  SetClock([] { return TDateTime{1999, 12, 31, 23, 59, 58, 0}; });
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()), "1999-12-31 23:59:58");
  // The clock outlives this test, so the real one has to be put back for whatever runs next.
  SetClock(nullptr);
  EXPECT_GE(Now().Year, 2024);
}
