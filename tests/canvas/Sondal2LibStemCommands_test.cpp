// The scene painter's stem commands on folder canvases read from real
// layout files: the selection cases, every item command as a press through
// the painter's pointing operation or a choice in the picture menu (with
// the warnings the user sees), new stem pairs and "union", and the upkeep
// of the stem tree, which never deletes the stem waiting for the next
// drawings nor leaves a handle on what it freed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/canvas/StemKit.h"

using namespace CanvasTest;
using namespace StemKit;

namespace {

// Stem 1 (type t) with pictures a, b, c and seat 4 (type u) in its group;
// its alternative stem 2 with picture f; a top-level seat 3 of type t; stem
// 5 (type u) with picture d; a picture e in no group.
const std::vector<std::string> kFiles{"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"};
std::vector<std::string> BaseScene() {
  return {Stem(1, "t", 0, 0),
          Picture("a.png", 1, 0, 0, 40),
          Picture("b.png", 1, 50, 0, 40),
          Picture("c.png", 1, 100, 0, 40),
          Seat(4, 1, "u", 0, 50, 40, 40),
          Stem(2, "t", 300, 0),
          Picture("f.png", 2, 300, 0, 40),
          Seat(3, 0, "t", 600, 0),
          Stem(5, "u", 0, 300),
          Picture("d.png", 5, 0, 300, 40),
          Picture("e.png", 0, 200, 200, 40)};
}

void Select(TScene& S, const std::vector<std::string>& Files) {
  for (const std::string& f : Files) S.P(f)->SetSelected(true);
}

std::vector<std::string> Selected(TScene& S) {
  std::vector<std::string> out;
  for (const std::string& f : kFiles)
    if (S.P(f)->Selected) out.push_back(f);
  return out;
}

} // namespace

TEST(Sondal2LibStemCommands, TheSelectionCaseCountsThePicturesOfTheItemsGroup) {
  struct Case {
    std::vector<std::string> selected;
    std::string item;
    int32_t want;
  };
  for (const Case& k : {
           Case{{"a.png"}, "a.png", 3},
           Case{{"a.png", "b.png"}, "a.png", 4},
           Case{{"a.png", "b.png", "c.png"}, "b.png", 2},
           Case{{"b.png", "c.png"}, "a.png", 0},
           Case{{"d.png"}, "d.png", 1},
           Case{{}, "d.png", 0},
           Case{{"e.png"}, "e.png", 0},
       }) {
    SCOPED_TRACE(k.item + " of " + testing::PrintToString(k.selected));
    TScene s(kFiles, BaseScene());
    Select(s, k.selected);
    EXPECT_EQ(s.Ops().SelectionCase(s.P(k.item)), k.want);
  }
}

// Each command as the user gives it: pressing a picture while the status
// button says "PainterCmd" and the word.
TEST(Sondal2LibStemCommands, ItemCommandsActOnTheStemOfThePicturePressedOrSayTheSelectionIsWrong) {
  const std::string wrong(TQldRootPainter::WrongSelectionText);
  struct Case {
    const char* what;
    std::string word, item;
    std::vector<std::string> selected;
    std::vector<std::string> warnings;
    std::string pending, maker;
    std::vector<std::string> selectedAfter;
    std::vector<std::string> newControls;  // after the scene's own
  };
  for (const Case& k : {
           Case{"addgroup with only the item",
                "addgroup",
                "a.png",
                {"a.png"},
                {std::string(TQldRootPainter::AddGroupText)},
                Id(1),
                "",
                {},
                {}},
           Case{"addgroup on an unselected picture: refused, all deselected",
                "addgroup",
                "a.png",
                {"b.png"},
                {wrong},
                "",
                "",
                {},
                {}},
           Case{"addgroup on a picture without a stem", "addgroup", "e.png", {"e.png"}, {wrong}, "", "", {"e.png"}, {}},
           Case{"paradigmag with the whole group: an alternative with a copy of its seat",
                "paradigmag",
                "b.png",
                {"a.png", "b.png", "c.png"},
                {std::string(TQldRootPainter::ParadigmText)},
                Id(6),
                "",
                {},
                {"Y " + Id(6) + ":t", "o " + Id(7) + ":u in " + Id(6)}},
           Case{"paradigmag with some of the group: refused",
                "paradigmag",
                "a.png",
                {"a.png", "b.png"},
                {wrong},
                "",
                "",
                {"a.png", "b.png"},
                {}},
           Case{"setstemmakerg with only the item: split off, its stem the maker",
                "setstemmakerg",
                "c.png",
                {"c.png"},
                {},
                "",
                Id(7),
                {"c.png"},
                {"Y " + Id(7) + ":" + Id(7), "o " + Id(6) + ":" + Id(7) + " in " + Id(1)}},
           Case{"setstemmakerg on a group of one", "setstemmakerg", "d.png", {"d.png"}, {}, "", Id(5), {"d.png"}, {}},
           Case{"setstemmakerg on nothing selected", "setstemmakerg", "d.png", {}, {wrong}, "", "", {}, {}},
       }) {
    SCOPED_TRACE(k.what);
    TScene s(kFiles, BaseScene());
    const std::vector<std::string> before = s.Controls();
    Select(s, k.selected);
    s.Press(s.P(k.item), "PainterCmd", k.word);
    EXPECT_EQ(s.Dialogs.Warnings, k.warnings);
    EXPECT_EQ(s.Painter->PendingGroup, k.pending);
    EXPECT_EQ(s.Painter->StemMaker, k.maker);
    EXPECT_EQ(Selected(s), k.selectedAfter);
    std::vector<std::string> added;
    for (const std::string& c : s.Controls())
      if (std::find(before.begin(), before.end(), c) == before.end()) added.push_back(c);
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, k.newControls);
  }
}

// "paradigmag" with only the item selected, from the picture menu: the item
// leaves its group and heads a new stem X, seated inside the old group; X
// gets an alternative Y of its type at its place, Y current and pending.
TEST(Sondal2LibStemCommands, AnAlternativeOfOnePictureSplitsItOffFirstAndWaitsForTheNextDrawings) {
  TScene s(kFiles, BaseScene());
  s.Menu.Add("paradigmag", [&s](TQuelda* Item) {
    if (IScenePainter* p = s.C.View->ScenePainter()) p->ExecItemCommand("paradigmag", Item);
  });
  Select(s, {"a.png"});
  s.Press(s.P("a.png"), "FView2", "PopupMenu");
  ASSERT_TRUE(s.MenuFake->Choose("paradigmag"));
  EXPECT_EQ(s.Dialogs.Warnings, std::vector<std::string>{std::string(TQldRootPainter::ParadigmText)});

  TQldStemSeat* seat = s.T(6);
  TQldStem *x = s.S(7), *y = s.S(8);
  ASSERT_TRUE(seat && x && y);
  EXPECT_EQ(s.P("a.png")->ControlName, Id(7));
  EXPECT_EQ(seat->ControlName, Id(1));
  EXPECT_EQ(seat->StemType, Id(7));
  EXPECT_EQ(y->StemType, Id(7));
  EXPECT_EQ(y->ControlName, Id(8));
  EXPECT_EQ(y->GetPosF(), x->GetPosF());
  EXPECT_EQ(y->OrgBox, x->OrgBox);
  EXPECT_TRUE(y->Current);
  EXPECT_FALSE(x->Current);
  EXPECT_EQ(s.Painter->PendingGroup, Id(8));
  EXPECT_EQ(s.Painter->ZAnchor(), y->PrevSibling()) << "the item that was before the stem";
  EXPECT_EQ(y->NextSibling(), x) << "the alternative goes just before its stem";
  EXPECT_TRUE(Selected(s).empty());
}

TEST(Sondal2LibStemCommands, LockAndChangeActOnThePicturesStem) {
  TScene s(kFiles, BaseScene());
  s.Press(s.P("b.png"), "PainterCmd", "lockstem");
  EXPECT_TRUE(s.S(1)->Locked);
  s.Press(s.P("e.png"), "PainterCmd", "lockstem");  // no stem: nothing
  s.Press(s.P("c.png"), "PainterCmd", "LockStem");
  EXPECT_FALSE(s.S(1)->Locked);

  // Stem 1 asks first and is current; the change makes stem 2 current and
  // shows it by the flags (mode 0).
  s.Press(s.P("a.png"), "PainterCmd", "changestem");
  EXPECT_FALSE(s.S(1)->Current);
  EXPECT_TRUE(s.S(2)->Current);
  EXPECT_FALSE(s.P("a.png")->IsVisible());
  EXPECT_TRUE(s.P("f.png")->IsVisible());
  // A type of one stem has no other.
  s.Press(s.P("d.png"), "PainterCmd", "changestem");
  EXPECT_TRUE(s.S(5)->IsCurrent(s.Tree()));
  EXPECT_TRUE(s.P("d.png")->IsVisible());
  EXPECT_TRUE(s.Dialogs.Warnings.empty());
}

TEST(Sondal2LibStemCommands, PairsSitInTheStemMakersGroupOrAtTheTopAndUnionGathersLooseItems) {
  TScene s(kFiles, BaseScene());
  TPainterStems& ops = s.Ops();
  ops.StartStemPair();
  EXPECT_EQ(s.Painter->PendingGroup, Id(7));
  EXPECT_EQ(s.T(6)->ControlName, "");
  EXPECT_EQ(s.T(6)->StemType, Id(7));
  EXPECT_TRUE(s.T(6)->Anchored) << "a top-level seat stays in place";
  EXPECT_TRUE(s.S(7)->Current);

  s.Painter->SetStemMaker(Id(1));
  ops.StartStemPair();
  EXPECT_EQ(s.T(8)->ControlName, Id(1));
  EXPECT_EQ(s.Painter->PendingGroup, Id(9));

  // A maker whose stem is gone would give the next control its Id.
  s.Painter->SetStemMaker(Id(42));
  ops.StartStemPair();
  EXPECT_EQ(s.T(10)->ControlName, "");
  EXPECT_EQ(s.Painter->StemMaker, "");

  // Union: e and the top-level seat 3 join one new stem whose own seat is
  // top-level; a, in a group, stays.
  TScene u(kFiles, BaseScene());
  u.Painter->SetStemMaker(Id(1));
  u.Painter->PendingGroup = Id(1);
  u.Painter->ExecCommand("union");
  EXPECT_EQ(u.Painter->PendingGroup, "");
  EXPECT_EQ(u.Painter->StemMaker, "");
  EXPECT_EQ(u.P("e.png")->ControlName, Id(7));
  EXPECT_EQ(u.T(3)->ControlName, Id(7));
  EXPECT_EQ(u.T(6)->ControlName, "");
  EXPECT_EQ(u.T(6)->StemType, Id(7));
  EXPECT_EQ(u.P("a.png")->ControlName, Id(1));
  u.Painter->ExecCommand("union");  // only the new seat is loose: it joins a stem of its own
  EXPECT_EQ(u.T(6)->ControlName, Id(9));
}

// A new pair goes after the topmost picture, cel, stem or seat of the scene,
// the seat first and its stem right after it; the painter and its faces,
// which count in no bounds, are passed over.
TEST(Sondal2LibStemCommands, NewPairsGoAfterTheTopmostItemOfTheSceneSeatFirst) {
  struct Case {
    const char* what;
    std::string last;     // the scene's last line, after BaseScene
    std::string topmost;  // what the new pair follows
  };
  for (const Case& k : {Case{"a picture on top", "", "e.png"},
                        Case{"a stem on top", Stem(9, "w", 800, 0), Id(9)},
                        Case{"a seat on top", Seat(9, 0, "w", 800, 0), Id(9)}}) {
    SCOPED_TRACE(k.what);
    std::vector<std::string> lines = BaseScene();
    if (!k.last.empty()) lines.push_back(k.last);
    TScene s(kFiles, lines);
    // The first tool selection starts the pair.
    s.Ops().StartStemPair();
    // The mat's items in sibling order, by Id.
    std::vector<std::string> order;
    for (TQuelda* q = s.C.Mat()->FirstChild(); q; q = q->NextSibling())
      if (!q->ExcludeFromBounds) order.push_back(q->GetId());
    const auto top = std::find(order.begin(), order.end(), k.topmost);
    ASSERT_NE(top, order.end());
    ASSERT_GE(order.end() - top, 3);
    const std::string newSeat = *(top + 1), newStem = *(top + 2);
    EXPECT_NE(s.Control<TQldStemSeat>(std::stoi(newSeat.substr(5, 5))), nullptr) << "the seat first: " << newSeat;
    EXPECT_EQ(newStem, s.Painter->PendingGroup) << "its stem right after it";
  }
}

TEST(Sondal2LibStemCommands, AdjustingDeletesEmptyStemsWithTheirSeatsAnchorsTopSeatsAndFitsCurrentStems) {
  // Stem 6 has no picture but holds seat 7 (type u) and, as a layout by hand
  // may have it, stem 8 in its group; the seat right before stem 1 is stem
  // 6's, so an alternative of stem 1 anchors there.
  std::vector<std::string> lines{Stem(6, "e", 500, 500), Seat(7, 6, "u", 500, 500),
                                 Stem(8, "e2", 520, 520, 100, 100, "control(\"" + Id(6) + "\");")};
  for (const std::string& l : BaseScene()) lines.push_back(l);
  lines.push_back(Seat(9, 1, "v", 0, 100, 40, 40));  // seat of type v in stem 1
  lines.push_back(Stem(10, "v", 700, 700));
  lines.push_back(Picture("g.png", 10, 700, 700, 100));
  std::vector<std::string> files = kFiles;
  files.push_back("g.png");
  TScene s(files, lines);
  // An alternative of stem 5 (d alone): the anchor is the item before stem 5.
  Select(s, {"d.png"});
  s.Press(s.P("d.png"), "PainterCmd", "paradigmag");
  const std::string pending = s.Painter->PendingGroup;
  ASSERT_FALSE(pending.empty());
  s.Painter->SetZAnchor(s.T(7));  // the anchor in a group that goes

  s.Painter->ExecCommand("adjusttree");
  EXPECT_EQ(s.S(6), nullptr);
  EXPECT_EQ(s.T(7), nullptr);
  EXPECT_EQ(s.S(8), nullptr);
  EXPECT_EQ(s.Painter->ZAnchor(), nullptr);
  EXPECT_NE(s.Control(std::stoi(pending.substr(5, 5))), nullptr) << "the stem waiting for drawings stays";
  EXPECT_TRUE(s.T(3)->Anchored);
  EXPECT_FALSE(s.T(4)->Anchored);
  // Stem 10 is current of type v and its seat's parent, stem 1, is current.
  EXPECT_EQ(Placed(s.S(10)), Placed(s.T(9)));
  EXPECT_EQ(Placed(s.P("g.png")), Placed(s.T(9)));

  // The next control made takes a new Id, not the pending one.
  s.Painter->PendingGroup = pending;
  for (const char* word : {"inittree", "aphase", "starttimer"}) {
    s.Painter->ExecCommand(word);
    ASSERT_NE(s.Control(std::stoi(pending.substr(5, 5))), nullptr) << word;
  }
  s.Dialogs.Answers = {false};
  s.Painter->ExecCommand("period");
  EXPECT_NE(s.Control(std::stoi(pending.substr(5, 5))), nullptr) << "period answered No";
  EXPECT_EQ(s.Painter->PendingGroup, pending);
  s.Painter->PendingGroup.clear();
  s.Ops().StartStemPair();
  EXPECT_NE(s.Painter->PendingGroup, pending);
}

TEST(Sondal2LibStemCommands, TimerWordsSetMovableFlagsShowAllAndSettleGroupsBack) {
  TScene s(kFiles, BaseScene());
  const TRectF a = Placed(s.P("a.png"));
  s.Painter->ExecCommand("starttimer");
  EXPECT_EQ(s.Painter->StemTimerMode, 1);
  for (const char* f : {"a.png", "d.png", "f.png"}) EXPECT_FALSE(s.P(f)->DsMovable) << f;
  EXPECT_TRUE(s.P("e.png")->DsMovable);
  s.P("a.png")->SetVisible(false);
  s.Painter->ExecCommand("viewall");
  EXPECT_TRUE(s.P("a.png")->IsVisible());
  EXPECT_FALSE(s.S(1)->IsVisible());
  s.Painter->ExecCommand("stoptimer");
  EXPECT_EQ(s.Painter->StemTimerMode, 0);
  EXPECT_TRUE(s.P("a.png")->DsMovable);
  EXPECT_FALSE(s.P("a.png")->DsFloating);
  EXPECT_EQ(Placed(s.P("a.png")), a);
  for (TQuelda* q = s.C.Mat(); q; q = s.C.Mat()->NextInTree(q)) EXPECT_FALSE(TFolderView2::IsGroupLink(q));
}
