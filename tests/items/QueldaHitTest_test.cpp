#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "items/Quelda.h"
#include "tests/items/PointingKit.h"

namespace {

// Records which items the hit test asks, while Asked is set.
class TAskedItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  bool AcceptsPointing(TPointF PtF, TPointingMsg* Msg) override {
    if (Asked) Asked->insert(this);
    return TQuelda::AcceptsPointing(PtF, Msg);
  }
  static inline std::set<const TQuelda*>* Asked = nullptr;
};

// Bounds reaching to infinity on the left and top.
class TEndlessItem : public TAskedItem {
public:
  using TAskedItem::TAskedItem;
  TRectF GetLocalBoundsF() const override {
    const double inf = std::numeric_limits<double>::infinity();
    return TRectF{-inf, -inf, 20, 30};
  }
};

// The hit test exactly as the design gives it: Best := the root; a pre-order
// walk from the root, below visible items only; a visible item whose bounds
// in the root hold the point, that accepts it and whose paint z is at least
// Best's becomes Best.
TQuelda* LiteralHitTest(TQuelda* Root, TPointF P, TPointingMsg* Msg) {
  TQuelda* best = Root;
  std::vector<TQuelda*> stack{Root};
  while (!stack.empty()) {
    TQuelda* q = stack.back();
    stack.pop_back();
    if (!q->IsVisible()) continue;
    if (QueldeLow::PointInRectF(P, q->BoundsInF(Root)) && q->AcceptsPointing(q->MapPointF(P, Root), Msg) &&
        q->GetPaintZ() >= best->GetPaintZ())
      best = q;
    std::vector<TQuelda*> kids;
    for (TQuelda* c = q->FirstChild(); c; c = c->NextSibling()) kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return best;
}

// A random scene: nested items at random places (many on whole numbers, so
// that edges meet), some empty or invisible, z orders and paint z drawn
// from a few values (so that ties are common), and every kind of
// acceptance.
struct TRandomScene {
  std::mt19937 rng;
  TQueldaPtr root = TQuelda::New<TAskedItem>();
  std::vector<TQuelda*> items;

  explicit TRandomScene(uint32_t Seed, int Count) : rng(Seed) {
    root->SetSize(400, 300);
    items.push_back(root.get());
    for (int i = 0; i < Count; ++i) Grow();
    if (Seed % 2) {
      auto* endless = Pick()->NewChild<TEndlessItem>("");
      endless->SetSize(1, 1);
      endless->OnPointing = [](TQuelda*, TPoint, TPointF, TPointingMsg*) {};
      items.push_back(endless);
    }
  }
  int Int(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(rng); }
  double Real(double Lo, double Hi) { return std::uniform_real_distribution<double>(Lo, Hi)(rng); }
  bool Chance(int Percent) { return Int(0, 99) < Percent; }
  TQuelda* Pick() { return items[static_cast<size_t>(Int(0, static_cast<int>(items.size()) - 1))]; }
  double Coord(double Lo, double Hi) { return Chance(50) ? Int(static_cast<int>(Lo), static_cast<int>(Hi)) : Real(Lo, Hi); }

  void Grow() {
    TQuelda* parent = Chance(60) ? root.get() : Pick();
    auto* q = parent->NewChild<TAskedItem>("");
    q->Name = "i" + std::to_string(items.size());
    Shape(q);
    const int kind = Int(0, 5);
    if (kind == 0) q->OnPointing = [](TQuelda*, TPoint, TPointF, TPointingMsg*) {};
    if (kind == 1) q->OnAcceptPointing = TQuelda::AcceptAlways;
    if (kind == 2)  // takes only part of its area
      q->OnAcceptPointing = [](TQuelda*, TPointF P, TPointingMsg*) { return std::fmod(std::floor(P.X), 3.0) != 0; };
    if (kind == 3) {
      q->OnAcceptPointing = TQuelda::AcceptAlways;
      q->RefusePointing = true;
    }
    items.push_back(q);
  }
  void Shape(TQuelda* Q) {
    Q->SetPosF(Coord(-40, 380), Coord(-40, 280));
    Q->SetSizeF(Chance(5) ? 0 : Coord(0, 120), Chance(5) ? 0 : Coord(0, 90));
    if (Chance(10)) Q->SetVisible(false);
    if (Chance(30)) Q->SetZOrder(Int(-1, 2) * 0.5);
    if (Chance(10)) Q->SetPaintZ(Int(0, 3));
  }
  // One change through the setters.
  void Change() {
    TQuelda* q = Pick();
    switch (Int(0, 7)) {
      case 0: q->SetPosF(q->X + Int(-30, 30), q->Y + Real(-20, 20)); break;
      case 1: q->SetSizeF(Coord(0, 150), Coord(0, 100)); break;
      case 2: q->SetVisible(!q->Visible); break;
      case 3: q->SetZOrder(Int(-2, 3) * 0.5); break;
      case 4: q->SetPaintZ(Chance(50) ? -1 : Int(0, 3)); break;
      case 5: Grow(); break;
      case 6:
        if (q != root.get() && q->Parent() == root.get()) q->MoveAfter(root->LastChild());
        break;
      default:
        if (q != root.get()) {
          for (TQuelda* gone : q->GetTreeItems()) std::erase(items, gone);
          TQuelda::DeleteItem(q);
        }
        break;
    }
  }
  // Points anywhere, and on the edges of items.
  TPointF Point() {
    if (Chance(40)) {
      const TRectF b = Pick()->BoundsInF(root.get());
      return TPointF{Chance(50) ? b.Left : b.Right, Chance(50) ? b.Top : Real(b.Top, b.Bottom)};
    }
    return TPointF{Coord(-60, 420), Coord(-60, 320)};
  }
};

} // namespace

// The answer over random scenes, still and changing, is the walk's, and only
// items the walk asks are asked.
TEST(QueldaHitTest, AgreesWithTheWalkOverRandomScenes) {
  TMouseMsg msg;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TRandomScene s(seed, 60 + 30 * static_cast<int>(seed));
    for (int round = 0; round < 25; ++round) {
      for (int k = 0; k < 30; ++k) {
        const TPointF p = s.Point();
        std::set<const TQuelda*> walkAsked, asked;
        TAskedItem::Asked = &walkAsked;
        TQuelda* expected = LiteralHitTest(s.root.get(), p, &msg);
        TAskedItem::Asked = &asked;
        TQuelda* got = s.root->HitTest(p, &msg);
        TAskedItem::Asked = nullptr;
        ASSERT_EQ(NameOf(got), NameOf(expected)) << "round " << round << " point " << p.X << "," << p.Y;
        for (const TQuelda* q : asked) EXPECT_TRUE(walkAsked.count(q)) << NameOf(q) << " asked";
        EXPECT_EQ(s.root->HitItem, got);
      }
      const int changes = round % 3 == 2 ? 0 : s.Int(1, 4);  // some rounds stand still
      for (int c = 0; c < changes; ++c) s.Change();
    }
  }
}

// A still scene is answered from the index: of a pile of accepting items
// under the pointer, only the top one is asked.
TEST(QueldaHitTest, AStillSceneAsksOnlyTheWinner) {
  TQueldaPtr root = TQuelda::New<TAskedItem>();
  root->SetSize(100, 100);
  std::vector<TQuelda*> pile;
  for (int i = 0; i < 100; ++i) {
    auto* q = root->NewChild<TAskedItem>("");
    q->SetPosF(i % 10, i / 10);
    q->SetSize(50, 50);
    q->OnAcceptPointing = TQuelda::AcceptAlways;
    pile.push_back(q);
  }
  TMouseMsg msg;
  std::set<const TQuelda*> asked;
  TAskedItem::Asked = &asked;
  EXPECT_EQ(root->HitTest(TPointF{20, 20}, &msg), pile.back());
  EXPECT_EQ(asked.size(), 101u);  // the first test walks
  for (int i = 0; i < 3; ++i) {
    asked.clear();
    EXPECT_EQ(root->HitTest(TPointF{20, 20}, &msg), pile.back());
    EXPECT_EQ(asked.size(), 1u);
  }
  pile[50]->SetZOrder(5);  // any change is followed at once
  asked.clear();
  EXPECT_EQ(root->HitTest(TPointF{20, 20}, &msg), pile[50]);
  TAskedItem::Asked = nullptr;
}

// Each kind of change reaches the answer of the very next test.
TEST(QueldaHitTest, TheIndexFollowsEveryChange) {
  struct TCase {
    const char* what;
    std::function<void(TQuelda* Root, TQuelda* A, TQuelda* B)> change;
    const char* answer;  // at (15, 15); before the change: b
  };
  const std::vector<TCase> cases = {
      {"moved away", [](TQuelda*, TQuelda*, TQuelda* B) { B->SetPosF(50, 50); }, "a"},
      {"moved by MoveToF", [](TQuelda*, TQuelda*, TQuelda* B) { B->MoveToF(50, 50); }, "a"},
      {"moved by whole units", [](TQuelda*, TQuelda*, TQuelda* B) { B->MoveBy(40, 0); }, "a"},
      {"shrunk", [](TQuelda*, TQuelda*, TQuelda* B) { B->SetSizeF(2, 2); }, "a"},
      {"hidden", [](TQuelda*, TQuelda*, TQuelda* B) { B->SetVisible(false); }, "a"},
      {"faded out", [](TQuelda*, TQuelda*, TQuelda* B) { B->FadeTo(0); }, "a"},
      {"lowered", [](TQuelda*, TQuelda*, TQuelda* B) { B->SetZOrder(-1); }, "a"},
      {"painted low", [](TQuelda*, TQuelda*, TQuelda* B) { B->SetPaintZ(0); }, "a"},
      {"raised", [](TQuelda*, TQuelda* A, TQuelda*) { A->SetPaintZ(3); }, "a"},
      {"reordered", [](TQuelda*, TQuelda* A, TQuelda* B) { A->MoveAfter(B); }, "a"},
      {"deleted", [](TQuelda*, TQuelda*, TQuelda* B) { TQuelda::DeleteItem(B); }, "a"},
      {"parent moved", [](TQuelda* Root, TQuelda*, TQuelda*) { Root->FirstChild()->SetPosF(200, 0); }, "root"},
      {"covered by a new item",
       [](TQuelda* Root, TQuelda*, TQuelda*) {
         auto* c = Root->FirstChild()->NewChild<TQuelda>("name(c);");
         c->SetSize(90, 90);
         c->OnAcceptPointing = TQuelda::AcceptAlways;
       },
       "c"},
      {"view zoomed about a point",
       [](TQuelda* Root, TQuelda*, TQuelda*) {
         Root->Screen->SetViewTarget(Root->FirstChild());
         Root->Screen->ZoomAt(TPointF{50, 50}, 4);
       },
       "root"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TQueldaPtr root = TQuelda::New();
    root->Name = "root";
    root->SetSize(100, 100);
    TOnScreen screen;
    screen.FitMode = 0;
    screen.SetRoot(root.get());
    screen.SetSize(100, 100);
    TQuelda* holder = root->NewChild<TQuelda>("name(holder);");
    holder->SetSize(100, 100);
    TQuelda* a = holder->NewChild<TQuelda>("name(a);");
    a->SetSize(40, 40);
    a->OnAcceptPointing = TQuelda::AcceptAlways;
    TQuelda* b = holder->NewChild<TQuelda>("name(b);");
    b->SetPosF(10, 10);
    b->SetSize(30, 30);
    b->OnAcceptPointing = TQuelda::AcceptAlways;
    TMouseMsg msg;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(NameOf(root->HitTest(TPointF{15, 15}, &msg)), "b");
    c.change(root.get(), a, b);
    EXPECT_EQ(NameOf(root->HitTest(TPointF{15, 15}, &msg)), c.answer);
    EXPECT_EQ(NameOf(root->HitTest(TPointF{15, 15}, &msg)), c.answer);
  }
}

// Roots, points and handlers at the margins of the question.
TEST(QueldaHitTest, RootsPointsAndHandlersThatChangeTheScene) {
  TQueldaPtr root = TQuelda::New();
  root->SetSize(100, 100);
  for (int i = 0; i < 40; ++i) {
    auto* q = root->NewChild<TQuelda>("");
    q->SetPosF(i * 2, i);
    q->SetSize(10, 10);
    q->OnAcceptPointing = TQuelda::AcceptAlways;
  }
  TMouseMsg msg;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(root->HitTest(TPointF{nan, 5}, &msg), root.get());
    EXPECT_EQ(root->HitTest(TPointF{1e300, -1e300}, &msg), root.get());
  }
  // An invisible root hides its tree; a root whose z no item reaches wins.
  root->SetVisible(false);
  EXPECT_EQ(root->HitTest(TPointF{5, 5}, &msg), root.get());
  root->SetVisible(true);
  root->SetPaintZ(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(root->HitTest(TPointF{5, 5}, &msg), root.get());
  root->SetPaintZ(-1);

  // A cel that reads its picture on the first question takes another size
  // while the hit test asks it: the answer is that of the scene afterwards.
  TQuelda* grower = root->NewChild<TQuelda>("name(grower);");
  grower->SetPosF(60, 60);
  grower->SetSize(15, 15);
  grower->OnAcceptPointing = [](TQuelda* Sender, TPointF, TPointingMsg*) {
    if (Sender->W < 30) {
      Sender->SetSizeF(30, 30);
      return false;
    }
    return true;
  };
  TQuelda* under = root->NewChild<TQuelda>("name(under);");
  under->SetPosF(70, 70);
  under->SetSize(5, 5);
  under->SetZOrder(-1);
  under->OnAcceptPointing = TQuelda::AcceptAlways;
  EXPECT_EQ(NameOf(root->HitTest(TPointF{72, 72}, &msg)), "grower");
  grower->SetSize(1, 1);
  for (int i = 0; i < 3; ++i) root->HitTest(TPointF{1, 1}, &msg);  // the index is built
  EXPECT_EQ(NameOf(root->HitTest(TPointF{60, 60}, &msg)), "grower");

  // An item below the root that roots a screen of its own answers for its
  // visibility through that screen at any time: such a tree is walked.
  TOnScreen inner;
  TQuelda* framed = root->NewChild<TQuelda>("name(framed);");
  framed->SetSize(100, 100);
  framed->SetZOrder(9);
  framed->OnAcceptPointing = TQuelda::AcceptAlways;
  inner.SetRoot(framed);
  bool shown = true;
  inner.OnQueryVisible = [&](TQuelda*, bool& Visible) { Visible = shown; };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NameOf(root->HitTest(TPointF{5, 5}, &msg)), "framed");
  shown = false;
  EXPECT_NE(NameOf(root->HitTest(TPointF{5, 5}, &msg)), "framed");
  inner.ClearRoot();
  framed->Screen = nullptr;
}

#ifndef NDEBUG
// The test build checks indexed answers against the tree: a position
// written without counting the change stops the program with the item's
// name, instead of answering from an index that no longer holds.
TEST(QueldaHitTestDeathTest, AnUncountedChangeIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TQueldaPtr root = TQuelda::New();
        root->SetSize(100, 100);
        TQuelda* q = nullptr;
        for (int i = 0; i < 30; ++i) {
          q = root->NewChild<TQuelda>("name(sneaky);");
          q->SetSize(10, 10);
        }
        TMouseMsg msg;
        for (int i = 0; i < 3; ++i) root->HitTest(TPointF{5, 5}, &msg);
        q->X = 50;
        root->HitTest(TPointF{5, 5}, &msg);
      },
      "hit index out of date: item Quelde \"sneaky\"");
}
#endif
