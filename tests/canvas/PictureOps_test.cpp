// The picture operations that read a scene: depth and export order over
// chains, cycles and missing files; key values and file times under three
// time zones; search, branches, frame colours, selection, captions, counts
// and lists.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "canvas/PictureOps.h"
#include "items/QldLink.h"
#include "tests/canvas/PictureKit.h"
#include "tests/support/TestEnv.h"

using namespace PictureTest;

namespace {

// Each test builds its own scene or canvas as a local object, then sets links, file times or
// selection and checks what the view answers. The fixture registers the kinds before a test body
// runs and resets the registry after it returns, so the scene's items are created and destroyed
// while their kinds are registered. Nothing carries over from one test to the next.
class PictureOps_ : public PictureFixture {};

// The Part's walks, step by step, as the reference for the kept ones.
int32_t LiteralDepth(const TQuelda* Item) {
  // Counts the links walked upwards from Item. A walk of exactly MaxSteps still gives its length;
  // one step more gives 0, which is also how a cycle ends, since its walk never runs out of
  // sources.
  int32_t steps = 0;
  for (const TQuelda* q = QldDrafter::FindLinkSource(Item); q; q = QldDrafter::FindLinkSource(q))
    if (++steps > PictureOps::MaxSteps) return 0;
  return steps;
}

// True when Target is Item itself or lies at most MaxSteps links above it. The target is compared
// before the limit is tested, so a target exactly MaxSteps up is still found; swapping the two
// checks would lose it.
bool LiteralReaches(const TQuelda* Item, const TQuelda* Target) {
  const TQuelda* q = Item;
  for (int32_t steps = 0;; ++steps) {
    if (q == Target) return true;
    if (steps == PictureOps::MaxSteps) return false;
    q = QldDrafter::FindLinkSource(q);
    if (!q) return false;
  }
}

// 2021-03-04 05:06:07 UTC.
constexpr int64_t kStamp = 1614834367;

} // namespace

TEST_F(PictureOps_, DepthAndExportOrderFollowChainsThenFileTimes) {
  TPictureScene s;
  // Added in an order that neither the chain nor the times follow.
  for (const char* n : {"c.png", "b.png", "a.png", "lone.png", "gone.png"}) s.Add(n);
  // The chain a, b, c gives depths 0, 1 and 2, while the file times set below run the other way,
  // so the two orders asked for cannot be mistaken for each other.
  s.Link("a.png", "b.png");
  s.Link("b.png", "c.png");
  // The newest file heads the chain; the lone picture is the oldest.
  SetFileTime(s.Path("a.png"), kStamp + 300);
  SetFileTime(s.Path("b.png"), kStamp + 200);
  SetFileTime(s.Path("c.png"), kStamp + 100);
  SetFileTime(s.Path("lone.png"), kStamp);
  // The picture item stays in the scene; its file alone goes. Its export time is then empty text,
  // which sorts before every real time.
  std::filesystem::remove(s.Path("gone.png"));
  // Export times are written in local time, so the zone has to be fixed before the order is built
  // for the "Z" text below to hold.
  TTimeZone utc("UTC0");

  TQlds order;
  s.View().GetExportOrder(order);
  // Roots first (the missing file before the others of its depth), then by
  // depth; within a depth the oldest first.
  EXPECT_EQ(TPictureScene::Ids(order), (std::vector<std::string>{"gone.png", "lone.png", "a.png", "b.png", "c.png"}));
  // GetExportOrder also leaves the depth and time it sorted by in the items. For c.png that is two
  // links up, and kStamp + 100 seconds, 05:06:07 plus 1:40, gives 05:07:47.
  EXPECT_EQ(s["c.png"]->ExportDepth, 2);
  EXPECT_EQ(s["c.png"]->ExportTime, "2021-03-04T05:07:47.000Z");
  EXPECT_EQ(s["gone.png"]->ExportTime, "");
  EXPECT_EQ(s.View().GetDepth(s["b.png"]), 1);

  // Without depth first, time alone decides: the empty time, then kStamp, +100, +200 and +300,
  // which turns the chain round to c, b, a.
  s.View().ExportDepthFirst = false;
  s.View().GetExportOrder(order);
  EXPECT_EQ(TPictureScene::Ids(order), (std::vector<std::string>{"gone.png", "lone.png", "c.png", "b.png", "a.png"}));
}

TEST_F(PictureOps_, CyclesHaveDepthZeroAndSoDoesWhatHangsBelowThem) {
  TPictureScene s;
  for (const char* n : {"x.png", "y.png", "z.png", "tail.png", "root.png", "leaf.png"}) s.Add(n);
  // x, y and z form a ring, and tail hangs from z. The walk up from tail enters the ring and
  // cannot end, so tail gets 0 as well. The separate pair root and leaf shows that an ordinary
  // chain in the same scene keeps its depth.
  s.Link("x.png", "y.png");
  s.Link("y.png", "z.png");
  s.Link("z.png", "x.png");
  s.Link("z.png", "tail.png");
  s.Link("root.png", "leaf.png");
  TQlds order;
  s.View().GetExportOrder(order);
  for (const char* n : {"x.png", "y.png", "z.png", "tail.png", "root.png"}) EXPECT_EQ(s[n]->ExportDepth, 0) << n;
  EXPECT_EQ(s["leaf.png"]->ExportDepth, 1);
  // leaf.png has the one depth above 0, so it must come last, whatever the file times of the
  // others are.
  EXPECT_EQ(order.back(), s["leaf.png"]);
}

// The kept walks give what the step-by-step walk gives, at the 2000-step
// limit too: one long chain with a cycle at its head and a second entry
// into it from the side.
TEST_F(PictureOps_, KeptWalksMatchTheLiteralWalkAtTheLimit) {
  CanvasTest::TCanvas c;
  TQuelda* mat = c.Mat();
  // These items get no picture file: depth and branches depend on the links alone, and writing
  // some two thousand pictures would add nothing to the test.
  auto item = [mat] { return mat->NewChild<TQldViPack>("name(imgfile)"); };
  // Four items more than the limit, so the chain has indices 0 to 2003 and runs past the limit on
  // both sides of the cut.
  constexpr int kLength = PictureOps::MaxSteps + 4;
  std::vector<TQuelda*> chain;
  for (int i = 0; i < kLength; ++i) chain.push_back(item());
  // Each item is linked from the one before it, so chain[i] has exactly i sources above it and its
  // index is its true depth.
  for (int i = 1; i < kLength; ++i) ASSERT_NE(c.View->CreateLink(chain[i - 1], chain[i]), nullptr);
  // A second chain whose head sits in a small cycle.
  std::vector<TQuelda*> looped;
  for (int i = 0; i < 5; ++i) looped.push_back(item());
  for (int i = 1; i < 5; ++i) c.View->CreateLink(looped[i - 1], looped[i]);
  // Closes the ring 0, 1, 2 and back to 0; items 3 and 4 hang below it. Each of the five has an
  // endless walk upwards, so the reference gives 0 for them.
  c.View->CreateLink(looped[2], looped[0]);

  TQlds order;
  c.View->GetExportOrder(order);
  ASSERT_EQ(order.size(), chain.size() + looped.size());
  // Samples the head, the middle and both sides of the limit. The expected values come from the
  // literal walk; the two fixed numbers after the loop pin the limit itself, in case both walks
  // were wrong in the same way.
  for (int i : {0, 1, 1000, 1998, 1999, 2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chain[i]->ExportDepth, LiteralDepth(chain[i]));
    EXPECT_EQ(c.View->GetDepth(chain[i]), LiteralDepth(chain[i]));
  }
  EXPECT_EQ(chain[2000]->ExportDepth, 2000);
  EXPECT_EQ(chain[2001]->ExportDepth, 0);
  for (TQuelda* q : looped) EXPECT_EQ(q->ExportDepth, LiteralDepth(q));

  // Branches: what lies within 2000 steps below the head, and nothing more.
  c.View->SelectBranch(chain[0]);
  for (int i : {0, 1999, 2000, 2001, 2003}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chain[i]->Selected, LiteralReaches(chain[i], chain[0]));
    EXPECT_EQ(c.View->BranchReaches(chain[i], chain[0]), chain[i]->Selected);
  }
  EXPECT_TRUE(chain[2000]->Selected);
  EXPECT_FALSE(chain[2001]->Selected);
  for (TQuelda* q : looped) EXPECT_FALSE(q->Selected);
  // SelectBranch adds to the selection, so the long chain has to be cleared before the next branch
  // is looked at.
  c.View->SelectAll(false);
  // The target lies inside the ring. looped[0] reaches it by way of 2, looped[2] directly, and 3
  // and 4 through 2, so the reference expects all five to be selected.
  c.View->SelectBranch(looped[1]);
  for (TQuelda* q : looped) EXPECT_EQ(q->Selected, LiteralReaches(q, looped[1]));
}

TEST_F(PictureOps_, BranchesAreTheTargetAndWhatLiesBelowIt) {
  TPictureScene s;
  for (const char* n : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "x.png", "y.png"}) s.Add(n);
  // Three separate groups: a tree with a above b and c, and c above d; the pair e and f; and x and
  // y linked to each other. A branch must not spill into another group.
  s.Link("a.png", "b.png");
  s.Link("a.png", "c.png");
  s.Link("c.png", "d.png");
  s.Link("e.png", "f.png");
  s.Link("x.png", "y.png");
  s.Link("y.png", "x.png");
  struct Case {
    const char* target;
    std::vector<std::string> selected;
  };
  // The lists are in tree order, the order in which the pictures were added, because Selected
  // walks the tree. In the ring x and y, choosing either one would select both.
  for (const Case& k : {Case{"a.png", {"a.png", "b.png", "c.png", "d.png"}}, Case{"c.png", {"c.png", "d.png"}},
                        Case{"b.png", {"b.png"}}, Case{"x.png", {"x.png", "y.png"}}}) {
    SCOPED_TRACE(k.target);
    s.View().SelectAll(false);
    s.View().SelectBranch(s[k.target]);
    EXPECT_EQ(s.Selected(), k.selected);
  }
  // Selecting a branch deselects nothing.
  s.View().SelectBranch(s["e.png"]);
  // x and y are still selected from the last case of the loop, and e and f join them.
  EXPECT_EQ(s.Selected(), (std::vector<std::string>{"e.png", "f.png", "x.png", "y.png"}));
  // The arguments are the item and then the target above it: d lies below a, but a does not lie
  // below d.
  EXPECT_FALSE(s.View().BranchReaches(s["a.png"], s["d.png"]));
  EXPECT_TRUE(s.View().BranchReaches(s["d.png"], s["a.png"]));
}

TEST_F(PictureOps_, KeyValuesAndFileTimesEastAndWestOfUtc) {
  TPictureScene s;
  const std::string name = "春の 写真.jpg";
  // The keys are stored as "Title" and "ndc1" but asked for below as "TITLE" and "Ndc1", so names
  // must match in any letter case while values come back unchanged.
  s.Add(name, {{"Title", "桜 と rose"}, {"ndc1", "250"}, {"empty", ""}});
  s.Add("gone.png", {{"title", "no file"}});
  SetFileTime(s.Path(name), kStamp);
  // The side text of gone.png stays behind, so its title is still found although its file times
  // are empty.
  std::filesystem::remove(s.Path("gone.png"));

  struct Zone {
    const char* tz;
    const char* xml;
    const char* plain;
  };
  // A TZ text counts hours west of UTC, so the sign is opposite to the one in the XML form:
  // "JST-9" is +09:00, and 05:06:07 becomes 14:06:07. HST10 takes ten hours off and lands on the
  // day before.
  for (const Zone& z : {Zone{"JST-9", "2021-03-04T14:06:07.000+09:00", "2021-03-04 14:06:07"},
                        Zone{"IST-5:30", "2021-03-04T10:36:07.000+05:30", "2021-03-04 10:36:07"},
                        Zone{"EST5", "2021-03-04T00:06:07.000-05:00", "2021-03-04 00:06:07"},
                        Zone{"HST10", "2021-03-03T19:06:07.000-10:00", "2021-03-03 19:06:07"},
                        Zone{"UTC0", "2021-03-04T05:06:07.000Z", "2021-03-04 05:06:07"}}) {
    SCOPED_TRACE(z.tz);
    // Lives for one pass of the loop, so each zone is put back before the next is set.
    TTimeZone tz(z.tz);
    struct Case {
      const char* item;
      const char* key;
      std::string value;
    };
    // A key with an empty value and a key that is absent both give empty text; a caller cannot
    // tell them apart. The file name of gone.png still answers, since the name needs no file.
    for (const Case& k : {Case{name.c_str(), "FILENAMEEXT", name}, Case{name.c_str(), "filename", "春の 写真"},
                          Case{name.c_str(), "FilePath", s.Path(name)}, Case{name.c_str(), "FILEXMLTIME", z.xml},
                          Case{name.c_str(), "filetime", z.plain}, Case{name.c_str(), "TITLE", "桜 と rose"},
                          Case{name.c_str(), "Ndc1", "250"}, Case{name.c_str(), "empty", ""},
                          Case{name.c_str(), "absent", ""}, Case{"gone.png", "FILENAME", "gone"},
                          Case{"gone.png", "FILEXMLTIME", ""}, Case{"gone.png", "FILETIME", ""},
                          Case{"gone.png", "title", "no file"}}) {
      SCOPED_TRACE(k.key);
      EXPECT_EQ(TFolderView2::GetKeyValue(s[k.item], k.key), k.value) << k.item;
    }
  }
}

TEST_F(PictureOps_, TimeFormsAtTheEdgesOfTheCalendar) {
  TTimeZone utc("UTC0");
  struct Case {
    int64_t seconds;
    const char* xml;
    const char* plain;
  };
  // The range ends with the last second of the year 9999; one second later both forms give empty
  // text rather than a five-digit year. A time before 1970 is valid: -1 is the last second of
  // 1969.
  for (const Case& k : {Case{0, "1970-01-01T00:00:00.000Z", "1970-01-01 00:00:00"},
                        Case{-1, "1969-12-31T23:59:59.000Z", "1969-12-31 23:59:59"},
                        Case{253402300799, "9999-12-31T23:59:59.000Z", "9999-12-31 23:59:59"},
                        Case{253402300800, "", ""}, Case{INT64_MAX, "", ""}}) {
    SCOPED_TRACE(k.seconds);
    EXPECT_EQ(PictureOps::XmlTime(k.seconds), k.xml);
    EXPECT_EQ(PictureOps::PlainTime(k.seconds), k.plain);
  }
}

TEST_F(PictureOps_, FileTimesInARowAreTheOnesOfEachFile) {
  TTimeZone tokyo("JST-9");
  TestEnv::TempDir a, b;
  namespace fs = std::filesystem;
  // The folder is made first and is skipped when the files are written, so the list holds one path
  // that is a directory.
  fs::create_directories(b.Path() / "sub");
  const std::string files[] = {a / "one.png", a / "two.png", b / "three.png", a / "four.png", b / "sub"};
  for (const std::string& f : files)
    if (!fs::is_directory(f)) TestEnv::WriteFile(f, "x");
  // Two files in one second, the others apart, across two folders.
  const int64_t times[] = {1700000000, 1700000000, 1600000000, 1500000000};
  // Only the four files get a set time; the folder keeps its own, which is enough because each
  // answer is compared with the single look-up.
  for (int i = 0; i < 4; ++i)
    fs::last_write_time(files[i], fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(times[i]))));
  // One object answers the whole row, so anything it keeps from one call would show up as a wrong
  // answer in the next. The list therefore changes folders, repeats a file and puts missing ones
  // in between.
  PictureOps::TFileTimes row;
  // Each answer as the single look-up gives it, whatever came before:
  // files, a folder, files that are not there, a name without a folder.
  for (const std::string& f : {files[0], files[1], files[2], files[3], files[4], a / "gone.png", files[0],
                               b / "gone.png", std::string("relative.png"), std::string(), files[2]}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(row.Xml(f), PictureOps::FileXmlTime(f));
  }
  // A fixed value as well, so the two look-ups cannot merely agree on a wrong one: 1700000000 is
  // 22:13:20 UTC on 14 November, and nine hours more is the next morning in Tokyo.
  EXPECT_EQ(row.Xml(files[1]), "2023-11-15T07:13:20.000+09:00");
}

TEST_F(PictureOps_, SearchSelectsPicturesWhoseTabledKeysHoldTheText) {
  TPictureScene s;
  s.Add("a.png", {{"title", "A Rose Garden"}, {"memo", "x"}});
  s.Add("b.png", {{"title", "tulips"}, {"memo", "rose"}});
  s.Add("c.png", {{"TITLE", "白いバラ rose"}});
  s.Add("d.png", {{"hidden", "rose"}});  // not a key of the table
  s.Add("e.png");
  // The search looks in these keys alone. d.png holds the word under another key and e.png has no
  // keys, so neither may be hit.
  s.View().KeyTable = {{"title", "題"}, {"memo", "メモ"}};
  struct Case {
    const char* text;
    int32_t hits;
    std::vector<std::string> selected;
  };
  // "ROSE" hits a by its title, b by its memo and c by a key stored as "TITLE". Empty text hits
  // each picture that has a tabled key, so d and e stay out even then.
  for (const Case& k : {Case{"ROSE", 3, {"a.png", "b.png", "c.png"}}, Case{"garden", 1, {"a.png"}},
                        Case{"バラ", 1, {"c.png"}}, Case{"lily", 0, {}},
                        Case{"", 3, {"a.png", "b.png", "c.png"}}}) {
    SCOPED_TRACE(k.text);
    s.View().SelectAll(false);
    EXPECT_EQ(s.View().SelectByKeyText(k.text), k.hits);
    EXPECT_EQ(s.Selected(), k.selected);
  }
  // Nothing is deselected by a search.
  s.View().SelectAll(false);
  // e.png matches nothing and is selected by hand, to show that it survives the search without
  // being counted in the result.
  s["e.png"]->SetSelected(true);
  EXPECT_EQ(s.View().SelectByKeyText("tulip"), 1);
  EXPECT_EQ(s.Selected(), (std::vector<std::string>{"b.png", "e.png"}));
}

TEST_F(PictureOps_, FrameColoursFollowTheClassAndLeaveValuesWithoutOne) {
  TPictureScene s;
  struct Case {
    const char* ndc;
    bool framed;
    TColor color;
  };
  // Values from 0 up to but not including 1000 get a frame. Text that is no number reads as 0 and
  // takes that colour, while an empty value gets no frame at all.
  const std::vector<Case> cases = {
      {"250", true, 0xFFA500},  {"0", true, 0xEEAEEE},    {"913.6", true, 0xFF6A6A}, {"999.99", true, 0xFF6A6A},
      {"99.9", true, 0xEEAEEE}, {"abc", true, 0xEEAEEE},  {"-1", false, 0},          {"-100", false, 0},
      {"1000", false, 0},       {"123456", false, 0},     {"", false, 0},
      {"1e400", true, 0xEEAEEE},  // beyond a double: no number to the reader, so 0
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    TQldViPack* p = s.Add("p" + std::to_string(i) + ".png", {{"ndc1", cases[i].ndc}, {"title", "t"}});
    // A mark that no case expects as its result, so a colour written to a picture without a frame
    // would be noticed.
    p->FrameColor = 0x123456;  // what it had
  }
  s.View().ColorFramesByNdc();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].ndc);
    auto* p = static_cast<TQldVirtualImg*>(s["p" + std::to_string(i) + ".png"]);
    EXPECT_EQ(p->FrameShown, cases[i].framed);
    EXPECT_EQ(p->FrameColor, cases[i].framed ? cases[i].color : 0x123456);
  }
  s.View().ClearColorFrames();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_FALSE(static_cast<TQldVirtualImg*>(s["p" + std::to_string(i) + ".png"])->FrameShown);

  // Values that are not finite have no colour either.
  TColor color = 7;
  // A refused value must leave the output colour alone, hence the 7. -0.5 shows that a negative is
  // not cut to 0 first.
  for (double v : {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e300, -0.5}) {
    EXPECT_FALSE(PictureOps::NdcColor(v, color)) << v;
    EXPECT_EQ(color, 7u);
  }
  // Negative zero is not below zero, so it counts as class 0.
  EXPECT_TRUE(PictureOps::NdcColor(-0.0, color));
  EXPECT_EQ(color, 0xEEAEEEu);
}

TEST_F(PictureOps_, CountsListsCaptionsAndLinkedFiles) {
  TPictureScene s;
  for (const char* n : {"a.png", "b b.png", "c.png", "d.png"}) s.Add(n);
  auto* view = s.Canvas.Mat()->NewChild<TQldVView>("name(VView)");  // picture-like, no picture item
  s.Link("a.png", "b b.png");
  s.Link("c.png", "b b.png");
  s.Link("b b.png", "d.png");
  TQuelda* other = s.Canvas.Mat()->NewChild<TQldLink>("name(arrow)");
  // Connected by hand rather than through CreateLink. The count below leaves this link out and
  // stays at 3, while the linked files include it: a.png then links to two pictures.
  static_cast<TQldLink*>(other)->Connect(s["a.png"], s["d.png"]);

  int32_t pictures = 0, links = 0;
  s.View().CountPicturesAndLinks(pictures, links);
  EXPECT_EQ(pictures, 4);
  EXPECT_EQ(links, 3);

  PictureOps::TPictureFiles files;
  s.View().ListPictureFiles(files);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[1].FileName, s.Path("b b.png"));
  EXPECT_EQ(files[1].Item, s["b b.png"]);

  // Every connected link counts, whatever its name; Ids match exactly.
  TFvFileInfo info;
  s.View().GetLinkedFiles("b b.png", info);
  // The order of linked names is not promised, so they are sorted before comparing.
  std::sort(info.LinkedFrom.begin(), info.LinkedFrom.end());
  EXPECT_EQ(info.LinkedFrom, (TsText{"a.png", "c.png"}));
  EXPECT_EQ(info.LinksTo, (TsText{"d.png"}));
  s.View().GetLinkedFiles("a.png", info);
  // The same info object is used again, so this also checks that the names from the call before
  // are cleared.
  EXPECT_EQ(info.LinkedFrom, TsText{});
  EXPECT_EQ(info.LinksTo.size(), 2u);
  s.View().GetLinkedFiles("B B.PNG", info);
  EXPECT_TRUE(info.LinkedFrom.empty() && info.LinksTo.empty());
  // The index follows the scene: a new link, a picture deleted.
  s.Link("d.png", "c.png");
  s.View().GetLinkedFiles("c.png", info);
  EXPECT_EQ(info.LinkedFrom, (TsText{"d.png"}));
  // Deleting the picture must take its links out of the answers on both sides. The scene's Items
  // map is not told, so s["a.png"] must not be used after this.
  TQuelda::DeleteItem(s["a.png"]);
  s.View().GetLinkedFiles("a.png", info);
  EXPECT_TRUE(info.LinksTo.empty());
  s.View().GetLinkedFiles("b b.png", info);
  EXPECT_EQ(info.LinkedFrom, (TsText{"c.png"}));

  s["c.png"]->SetSelected(true);
  view->SetSelected(true);
  // Of the two selected items, c.png loses its caption; the view keeps its own, and d.png, not
  // selected, keeps its caption too.
  s.View().SetCaptionsOfSelected(false);
  EXPECT_FALSE(static_cast<TQldVirtualImg*>(s["c.png"])->CaptionShown);
  EXPECT_TRUE(static_cast<TQldVirtualImg*>(s["d.png"])->CaptionShown);
  EXPECT_TRUE(view->CaptionShown);  // not a picture item
  s.View().SelectAll(true);
  EXPECT_EQ(s.Selected().size(), 3u);
  EXPECT_TRUE(view->Selected);  // left as it was
}

TEST_F(PictureOps_, PicturesComeToTheFrontInTheirOrder) {
  TPictureScene s;
  s.Add("a.png");
  s.Add("b.png");
  TQuelda* link = s.Link("a.png", "b.png");
  auto* view = s.Canvas.Mat()->NewChild<TQldVView>("name(VView)");
  TQuelda* plain = s.Canvas.Mat()->NewChild<TQldPanel>("name(panel)");
  s.View().BringPicturesToFront();
  std::vector<TQuelda*> order;
  for (TQuelda* q = s.Canvas.Mat()->FirstChild(); q; q = q->NextSibling()) order.push_back(q);
  // The front is the end of the child list. The pictures and the view move there in their old
  // order, a, b, view, and the link and panel keep theirs behind them. Unlike the counts, this
  // operation does treat the view as a picture.
  EXPECT_EQ(order, (std::vector<TQuelda*>{link, plain, s["a.png"], s["b.png"], view}));
}
