// Sorting pictures by keys and by the "eto" text, and the chain scripts made
// from those orders, read back the way the script runner cuts its lines.

#include <gtest/gtest.h>

#include <algorithm>

#include "canvas/PictureSorts.h"
#include "foundation/Low.h"
#include "foundation/QueldeText.h"
#include "tests/canvas/PictureKit.h"

using namespace PictureTest;

namespace {

// The tests fill a scene with keyed pictures, ask the view for an order or a script, and compare
// Ids or pairs of Ids. As names follow the tree order, an expected list such as p4, p1, p3 shows
// directly which pictures moved and whether equal ones kept their places.
class PictureSorts_ : public PictureFixture {};

using TNames = std::vector<std::string>;

// A scene of pictures "p0.png", "p1.png"... in tree order, each with the
// keys given for it.
void AddAll(TPictureScene& S, const std::vector<TKeys>& Keys) {
  // The number in the name is the position in the list. An empty key list writes no side text,
  // which gives a picture without keys.
  for (size_t i = 0; i < Keys.size(); ++i) S.Add("p" + std::to_string(i) + ".png", Keys[i]);
}

// The pairs of a chain script, each line cut as the script runner does:
// tokens at blanks, a token in double quotes as one (its quotes taken off).
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& Script) {
  std::vector<std::pair<std::string, std::string>> out;
  static const TCharSet blanks(std::string_view(" "));
  for (const std::string& line : QueldeLow::SplitLines(Script)) {
    // Each call moves pos past one token, so the three calls must stay in this order: the word,
    // the source, the target.
    size_t pos = 0;
    const std::string word(Low::NextToken(line, pos, blanks, true));
    const std::string from(Low::Unquoted(Low::NextToken(line, pos, blanks, true)));
    const std::string to(Low::Unquoted(Low::NextToken(line, pos, blanks, true)));
    EXPECT_EQ(word, "link") << line;
    // Nothing may follow the third token. An Id with a blank that was not quoted would be cut
    // early and leave text over here.
    EXPECT_EQ(pos, line.size()) << line;
    out.emplace_back(from, to);
  }
  return out;
}

} // namespace

TEST_F(PictureSorts_, OneComparatorFoldsAsciiLettersThenComparesBytes) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  // Letters fold to capitals, which puts "_" (0x5F) after "Z" (0x5A). "abc" and "ABC" are equal,
  // so neither is less. Bytes compare as unsigned, so "あ" comes after any ASCII text, and "É" and
  // "é" stay different because letters outside ASCII are not folded.
  for (const Case& k : {Case{"a", "B", true}, Case{"B", "a", false}, Case{"abc", "ABC", false},
                        Case{"Z", "_", true},  // "_" lies above the folded letters
                        Case{"z", "~", true}, Case{"ab", "abc", true}, Case{"zebra", "あ", true},
                        Case{"É", "é", true}, Case{"", "a", true}}) {
    SCOPED_TRACE(std::string(k.a) + " / " + k.b);
    EXPECT_EQ(PictureSorts::KeyLess(k.a, k.b), k.less);
  }
}

TEST_F(PictureSorts_, SortByKeysIsStableOverTheFoldedOrder) {
  struct Case {
    const char* what;
    std::vector<TKeys> keys;
    const char* key1;
    const char* key2;
    TNames order;
  };
  // In the first case the picture without a title sorts as empty text and comes first, and "Alpha"
  // and "alpha" tie and keep tree order. In the third the joined texts are "x10" and "x2", so p0
  // leads; comparing the first key alone would put "x" before "x1" and p1 first.
  const std::vector<Case> cases = {
      {"one key, letters in any case, equal keys in tree order",
       {{{"title", "beta"}}, {{"title", "Alpha"}}, {{"title", "_under"}}, {{"title", "alpha"}}, {}},
       "TITLE",
       "",
       {"p4.png", "p1.png", "p3.png", "p0.png", "p2.png"}},
      {"two keys joined",
       {{{"a", "x"}, {"b", "2"}}, {{"a", "x"}, {"b", "1"}}, {{"a", "w"}, {"b", "9"}}},
       "a",
       "b",
       {"p2.png", "p1.png", "p0.png"}},
      {"the second key joined without a gap",
       {{{"a", "x1"}, {"b", "0"}}, {{"a", "x"}, {"b", "2"}}},
       "a",
       "b",
       {"p0.png", "p1.png"}},
      {"by the file name", {{}, {}, {}}, "filename", "", {"p0.png", "p1.png", "p2.png"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new scene for each case, since the names p0.png, p1.png and so on are used again.
    TPictureScene s;
    AddAll(s, k.keys);
    TQlds items;
    s.View().SortByKeys(k.key1, k.key2, items);
    EXPECT_EQ(TPictureScene::Ids(items), k.order);
  }
}

TEST_F(PictureSorts_, EtoTextsSortAsText) {
  struct Case {
    const char* year;
    const char* ndc;
    const char* text;
  };
  // The expected texts fit the year's remainder by 12 with the class appended: 1990 is 165 times
  // 12 plus 10, and with class 5 gives "105". A negative year keeps its sign, blanks around a
  // number are ignored, and a year that is no number gives "1".
  for (const Case& k : {Case{"1980", "", "0"}, Case{"1990", "", "10"}, Case{"1981", "", "1"},
                        Case{"1990", "5", "105"}, Case{"1981", "913", "1913"}, Case{"平成", "", "1"},
                        Case{"", "7", "17"}, Case{"-5", "", "-5"}, Case{" 24 ", "", "0"}}) {
    SCOPED_TRACE(k.year);
    EXPECT_EQ(PictureSorts::EtoText(k.year, k.ndc), k.text);
  }
  TPictureScene s;
  AddAll(s, {{{"year", "1990"}}, {{"year", "1980"}}, {{"year", "1981"}}});
  TQlds items;
  s.View().SortByEto(items);
  // The texts are "0", "1" and "10", so here the text order happens to agree with the years.
  EXPECT_EQ(TPictureScene::Ids(items), (TNames{"p1.png", "p2.png", "p0.png"}));  // 1980, 1981, 1990
  // With classes appended the texts compare character by character: "105"
  // comes before "1913".
  TPictureScene t;
  AddAll(t, {{{"year", "1981"}, {"ndc1", "913"}}, {{"year", "1990"}, {"ndc1", "5"}}});
  // The list from the first scene is passed in again; the result must replace it, not add to it.
  t.View().SortByEto(items);
  EXPECT_EQ(TPictureScene::Ids(items), (TNames{"p1.png", "p0.png"}));
}

TEST_F(PictureSorts_, KeyChainScriptsLinkTheSortedPicturesAndRemoveOldLinks) {
  TPictureScene s;
  s.Add("c c.png", {{"date", "2003"}, {"year", "1990"}});
  s.Add("a.png", {{"date", "2001"}, {"year", "1980"}});
  s.Add("写真 b.png", {{"date", "2002"}, {"year", "1981"}});
  // This old link and the unconnected one below are there to be removed: building a chain script
  // clears the scene's links, although the script itself is not run here.
  s.Link("a.png", "c c.png");
  s.Canvas.Mat()->NewChild<TQldLink>("name(other)");
  std::string script;
  s.View().BuildKeyChainScript("date", script);
  // Three pictures give two lines, each picture but the first being a target once. The dates 2001,
  // 2002 and 2003 give a, then b, then c.
  EXPECT_EQ(script, "link \"a.png\" \"写真 b.png\"\r\nlink \"写真 b.png\" \"c c.png\"\r\n");
  EXPECT_EQ(Pairs(script), (std::vector<std::pair<std::string, std::string>>{{"a.png", "写真 b.png"},
                                                                             {"写真 b.png", "c c.png"}}));
  int32_t pictures = 0, links = 0;
  s.View().CountPicturesAndLinks(pictures, links);
  EXPECT_EQ(links, 0);
  bool anyLink = false;
  // The count can leave out links, so the whole tree is walked to make sure that none of any name
  // is left.
  for (TQuelda* q = s.View().Root.get(); q; q = s.View().Root->NextInTree(q)) anyLink |= FolderKinds::IsLink(q);
  EXPECT_FALSE(anyLink);

  // "eto" asks for the order of the eto texts instead of a key of that name. The years give "10",
  // "0" and "1", which leads to the same chain as the dates.
  s.View().BuildKeyChainScript("eto", script);
  EXPECT_EQ(Pairs(script), (std::vector<std::pair<std::string, std::string>>{{"a.png", "写真 b.png"},
                                                                             {"写真 b.png", "c c.png"}}));
  // One picture, or none: no line.
  TPictureScene one;
  one.Add("only.png");
  one.View().BuildKeyChainScript("date", script);
  EXPECT_EQ(script, "");
}

TEST_F(PictureSorts_, IdsThatAScriptCannotHoldAreLeftOutAndTheirNeighboursJoin) {
  // Every Id goes in double quotes, whatever it holds. A picture whose file
  // name a quoted token cannot give back has no Id; it is left out of the
  // chain, logged, and its neighbours join.
  struct Case {
    const char* what;
    std::string name;
    // Says whether the name survives being quoted and cut again. It decides both the Id expected
    // and the shape of the chain.
    bool kept;
  } cases[] = {
      {"blanks, tabs, semicolons and brackets", "x y\t;(z),w.png", true},
      {"a double quote", "say \"hi\".png", false},
      {"a line break", "two\r\nlines.png", false},
      {"bytes that are not UTF-8", "\xFF\xFE.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPictureScene s;
    s.Add("p0.png", {{"date", "1"}});
    s.Add(c.name, {{"date", "2"}});
    s.Add("p2.png", {{"date", "3"}});
    // The empty Id is what marks a picture as one that a script cannot hold; the rest of the case
    // rests on it, so a mismatch stops the test.
    ASSERT_EQ(s[c.name]->GetId(), c.kept ? c.name : "");
    // The log may already hold lines from earlier cases, so the search below looks just at what
    // was added after this point.
    const std::string logBefore = CanvasTest::ReadLog();
    std::string script;
    s.View().BuildKeyChainScript("date", script);
    const auto pairs = Pairs(script);
    if (c.kept) {
      EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"p0.png", c.name}, {c.name, "p2.png"}}));
    } else {
      // p0 and p2 are joined directly; leaving the middle picture out must not break the chain in
      // two.
      EXPECT_EQ(script, "link \"p0.png\" \"p2.png\"\r\n");
      EXPECT_NE(CanvasTest::ReadLog().substr(logBefore.size()).find("chain script: a picture whose Id a script cannot hold left out"),
                std::string::npos);
    }
    s.View().BuildEqualKeyChainScript("date", "", script);
    EXPECT_EQ(script, "");  // every value differs

    // The link list leaves out the links of such a picture alone.
    s.Link("p0.png", c.name);
    s.Link(c.name, "p2.png");
    s.Link("p0.png", "p2.png");
    std::string list;
    s.View().BuildLinkListText(list);
    std::vector<std::pair<std::string, std::string>> expected;
    if (c.kept) expected = {{"p0.png", c.name}, {c.name, "p2.png"}};
    // The direct link from p0 to p2 touches no such picture, so it is listed in every case.
    expected.emplace_back("p0.png", "p2.png");
    auto listed = Pairs(list);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
  }
}

TEST_F(PictureSorts_, EqualKeyChainsJoinRunsOfEqualValues) {
  struct Case {
    const char* what;
    std::vector<TKeys> keys;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // In the first case the order is p3, p1 for x and p2, p4, p0 for y, with ndc1 deciding inside
  // each run. No pair joins p1 to p2, where the value changes. Sorting ignores case but the test
  // for equal values does not, so "X" stays unlinked beside "x". A missing key counts as an empty
  // value, equal to another missing one.
  const std::vector<Case> cases = {
      {"runs x, x, y, y, y",
       {{{"course", "y"}, {"ndc1", "3"}}, {{"course", "x"}, {"ndc1", "2"}}, {{"course", "y"}, {"ndc1", "1"}},
        {{"course", "x"}, {"ndc1", "1"}}, {{"course", "y"}, {"ndc1", "2"}}},
       {{"p3.png", "p1.png"}, {"p2.png", "p4.png"}, {"p4.png", "p0.png"}}},
      {"values that differ only in case sort together but do not chain",
       {{{"course", "X"}}, {{"course", "x"}}, {{"course", "x"}}},
       {{"p1.png", "p2.png"}}},
      {"pictures without the key chain together", {{}, {{"course", "a"}}, {}}, {{"p0.png", "p2.png"}}},
      {"an empty scene", {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TPictureScene s;
    AddAll(s, k.keys);
    // Starts with old text, so a script with no lines must be seen to overwrite it, as in the
    // empty scene.
    std::string script = "old";
    s.View().BuildEqualKeyChainScript("course", "ndc1", script);
    EXPECT_EQ(Pairs(script), k.pairs);
  }
}
