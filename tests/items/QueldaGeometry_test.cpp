#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "items/Quelda.h"
#include "tests/items/ScreenKit.h"

namespace {

// root -> parent (100, 100) -> child (10, 20); root at (7, 9), which the
// world never counts.
struct Nest {
  TQueldaPtr root = TQuelda::New();
  TQuelda* parent = root->NewChild<TQuelda>("name(parent);");
  TQuelda* child = parent->NewChild<TQuelda>("name(child);");
  Nest() {
    root->SetPosF(7, 9);
    root->SetSize(1000, 800);
    parent->SetPosF(100, 100);
    parent->SetSize(200, 150);
    child->SetPosF(10, 20);
    child->SetSize(30, 40);
  }
};

// Counts the steps and says whether to go below.
class TStepper : public TQuelda {
public:
  using TQuelda::TQuelda;
  bool Step() override {
    Order.push_back(Name);
    return Name != "stop";
  }
  static inline std::vector<std::string> Order;
};

// An item whose Step does nothing, counting the times it is asked: the
// base's Step, which marks it as such, after the count.
class TIdleItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  bool Step() override {
    ++Visits;
    return TQuelda::Step();
  }
  static inline int Visits = 0;
};

} // namespace

TEST(QueldaGeometry, IntegerViewsFloorTheDoubles) {
  auto q = TQuelda::New();
  q->SetPosF(-2.5, 3.75);
  q->SetSizeF(10.9, -0.5);
  EXPECT_EQ(q->GetLeft(), -3);
  EXPECT_EQ(q->GetTop(), 3);
  EXPECT_EQ(q->GetWidth(), 10);
  EXPECT_EQ(q->GetHeight(), -1);
  EXPECT_EQ(q->GetMaxX(), 9);
  EXPECT_EQ(q->GetLocalRect(), (TRect{0, 0, 9, -2}));
  EXPECT_EQ(q->GetOwnBoundsF(), (TRectF{0, 0, 10.9, -0.5}));
  EXPECT_EQ(q->GetBoundsRect(), (TRect{-3, 3, 6, 1}));
  EXPECT_EQ(q->GetBoundsRectF(), (TRectF{-2.5, 3.75, 8.4, 3.25}));
  EXPECT_EQ(q->GetBoundsInParentF(), (TRectF{-2.5, 3.75, 7.5, 2.75}));
  q->SetBoundsRectF(TRectF{1, 2, 4, 8});
  EXPECT_EQ(q->GetPosF(), (TPointF{1, 2}));
  EXPECT_EQ(q->W, 3);
  EXPECT_EQ(q->H, 6);
  // Extreme positions saturate instead of overflowing.
  q->SetPosF(3e9, -3e9);
  q->SetSizeF(3e9, 5);
  EXPECT_EQ(q->GetBoundsRect().Right, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(q->PointToParent(TPoint{std::numeric_limits<int32_t>::max(), 0}).X, std::numeric_limits<int32_t>::max());
}

TEST(QueldaGeometry, MappingThroughAbsolutePositions) {
  Nest n;
  EXPECT_EQ(n.child->AbsPos(), (TPoint{110, 120}));
  EXPECT_EQ(n.root->AbsPos(), (TPoint{0, 0}));
  EXPECT_EQ(n.parent->MapPoint(TPoint{0, 0}, n.child), (TPoint{10, 20}));
  EXPECT_EQ(n.child->MapPoint(TPoint{10, 20}, n.parent), (TPoint{0, 0}));
  EXPECT_EQ(n.child->MapPointF(TPointF{0.5, 0}, n.root.get()), (TPointF{-109.5, -120}));
  EXPECT_EQ(n.parent->MapRect(TRect{0, 0, 5, 5}, n.child), (TRect{10, 20, 15, 25}));
  EXPECT_EQ(n.child->PosIn(n.parent), (TPoint{10, 20}));
  EXPECT_EQ(n.child->PosIn(n.child), (TPoint{0, 0}));
  EXPECT_EQ(n.root->PosIn(n.child), (TPoint{0, 0}));  // a root
  EXPECT_EQ(n.child->RectIn(n.root.get()), (TRect{110, 120, 139, 159}));
  EXPECT_EQ(n.child->BoundsInF(n.root.get()), (TRectF{110, 120, 140, 160}));
  EXPECT_EQ(n.child->GetParentBoundsF(), (TRectF{-10, -20, 190, 130}));
  EXPECT_EQ(n.root->GetParentBoundsF(), (TRectF{0, 0, 1000, 800}));
  EXPECT_EQ(n.child->RectToParent(TRect{0, 0, 1, 1}), (TRect{10, 20, 11, 21}));
  // Fractional positions: integer sums floor each position, double sums do not.
  n.parent->SetPosF(100.6, 100.6);
  n.child->SetPosF(10.6, 20.6);
  EXPECT_EQ(n.child->AbsPos(), (TPoint{110, 120}));
  EXPECT_DOUBLE_EQ(n.child->AbsPosF().X, 111.2);
}

TEST(QueldaGeometry, TreeAndChildrenBounds) {
  Nest n;
  TQuelda* far = n.child->NewChild<TQuelda>("name(far);");
  far->SetPosF(500, -50);
  far->SetSize(10, 10);
  TQuelda* hidden = n.parent->NewChild<TQuelda>("name(hidden);");
  hidden->SetPosF(-1000, -1000);
  hidden->SetSize(5, 5);
  hidden->SetVisible(false);
  TQuelda* under = hidden->NewChild<TQuelda>("name(under);");  // below an invisible item: not visited
  under->SetSize(5000, 5000);
  TQuelda* excluded = n.parent->NewChild<TQuelda>("name(excluded);");
  excluded->SetSize(9000, 9000);
  excluded->ExcludeFromBounds = true;

  // Parent's own (0, 0, 200, 150), the child at (10, 20) + 30 x 40, far at
  // (10 + 500, 20 - 50) + 10 x 10.
  EXPECT_EQ(n.parent->GetTreeBoundsF(), (TRectF{0, -30, 520, 150}));
  TRectF r;
  ASSERT_TRUE(n.parent->GetChildrenBoundsF(r));
  EXPECT_EQ(r, (TRectF{10, -30, 520, 60}));
  // An excluded item still leads the walk to its children.
  TQuelda* inside = excluded->NewChild<TQuelda>("name(inside);");
  inside->SetPosF(-40, 0);
  inside->SetSize(1, 1);
  ASSERT_TRUE(n.parent->GetChildrenBoundsF(r));
  EXPECT_EQ(r.Left, -40);
  // No child, or only invisible and excluded ones: false.
  EXPECT_FALSE(far->GetChildrenBoundsF(r));
  n.child->SetVisible(false);
  inside->SetVisible(false);
  EXPECT_FALSE(n.parent->GetChildrenBoundsF(r));
}

TEST(QueldaGeometry, TreeBoundsWalkGoesOnToFollowingSiblings) {
  auto root = TQuelda::New();
  TQuelda* a = root->NewChild<TQuelda>("");
  TQuelda* b = root->NewChild<TQuelda>("");
  a->SetPosF(10, 10);
  a->SetSize(5, 5);
  b->SetPosF(100, 0);
  b->SetSize(5, 5);
  EXPECT_EQ(a->GetTreeBoundsF(), (TRectF{0, -10, 95, 5}));  // b in a's coordinates
  EXPECT_EQ(b->GetTreeBoundsF(), (TRectF{0, 0, 5, 5}));     // nothing after b
}

TEST(QueldaGeometry, WalksAndClimbsSurviveVeryDeepTrees) {
  // A chain far deeper than any call stack would allow for recursion.
  constexpr int Depth = 200000;
  auto root = MakeRoot(10, 10, 0);
  TCanvasScreen screen;
  screen.SetSize(10, 10);
  screen.SetRoot(root.get());
  screen.UpdateMode = 2;  // updates paint nothing: this test is about the climbs
  std::vector<TQuelda*> chain{root.get()};
  for (int i = 0; i < Depth; ++i) {
    auto q = TQuelda::New();
    q->SetPosF(i % 2 ? 1 : -1, 0);
    q->SetSize(1, 1);
    chain.push_back(chain.back()->AddChild(std::move(q)));
  }
  TQuelda* leaf = chain.back();
  screen.ResetDirty();
  leaf->Refresh();
  EXPECT_EQ(screen.DirtyRect, (TRectF{0, 0, 1, 1}));
  leaf->InvalidateWithLinks();
  leaf->MoveTo(0, 0);
  EXPECT_EQ(leaf->AbsPos(), (TPoint{-1, 0}));
  EXPECT_EQ(root->GetTreeBoundsF(), (TRectF{-1, 0, 10, 10}));
  EXPECT_EQ(root->DescendantCount(), Depth + 1);
  root->StepTree();
  // Free from the leaf up, so that the test does not lean on how trees free.
  for (auto it = chain.rbegin(); it != chain.rend() - 1; ++it) TQuelda::DeleteItem(*it);
}

TEST(QueldaGeometry, MovesConfineAndNotify) {
  struct Case {
    double w, parentW, x, y;
    bool floats;
    double wantX, wantY;
  };
  const Case cases[] = {
      {10, 40, -5, 3, false, 0, 3},   {50, 40, 5, 3, false, -10, 3},  {10, 40, 35, 3, false, 30, 3},
      {10, 40, 12, 3, false, 12, 3},  {10, 40, -0.5, 2.5, true, 0, 2.5}, {10, 40, NAN, 1, true, 0, 1},
      {10, 40, 30.5, 1, true, 30, 1}, {50, 40, 2.25, 0, true, -10, 0},
  };
  for (const Case& c : cases) {
    auto root = MakeRoot(100, 100, 0);
    TQuelda* parent = root->NewChild<TQuelda>("");
    parent->SetSizeF(c.parentW, 40);
    TQuelda* q = parent->NewChild<TQuelda>("");
    q->SetSizeF(c.w, 10);
    q->Confine = true;
    if (c.floats)
      q->MoveToF(c.x, c.y);
    else
      q->MoveTo(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y));
    EXPECT_EQ(q->X, c.wantX) << c.w << " " << c.x;
    EXPECT_EQ(q->Y, c.wantY) << c.w << " " << c.x;
  }
  // Without Confine the values pass unchanged; moves are relative to the
  // integer (MoveBy) or double (MoveByF) position.
  auto q = TQuelda::New();
  q->MoveToF(-3.5, 2.25);
  EXPECT_EQ(q->GetPosF(), (TPointF{-3.5, 2.25}));
  q->MoveBy(1, 1);
  EXPECT_EQ(q->GetPosF(), (TPointF{-3, 3}));
  q->MoveByF(0.5, 0.5);
  EXPECT_EQ(q->GetPosF(), (TPointF{-2.5, 3.5}));
  q->Offset(1, 0);  // drops the fractions
  EXPECT_EQ(q->GetPosF(), (TPointF{-2, 3}));
  q->SetPosF(2.5, 0);
  q->Offset(1, 0);
  EXPECT_EQ(q->X, 3);
  q->OffsetF(0.25, 0);
  EXPECT_EQ(q->X, 3.25);
  // Positions that are not finite stay out.
  q->MoveToF(INFINITY, 1);
  q->MoveToF(1, NAN);
  q->OffsetF(NAN, 0);
  q->SetBoundsRectF(TRectF{0, 0, INFINITY, 1});
  EXPECT_EQ(q->GetPosF(), (TPointF{3.25, 0}));
}

TEST(QueldaGeometry, MoveRepaintsOldAndNewPlaceAndLinks) {
  auto root = MakeRoot(200, 100, 0xFFFFFF);
  TCanvasScreen screen;
  screen.SetSize(200, 100);
  screen.SetRoot(root.get());
  screen.Redraw();
  TQuelda* a = AddBox(root, 10, 10, 20, 20, 0x0000FF);
  TQuelda* other = AddBox(root, 150, 70, 10, 10);
  TQuelda* link = AddBox(root, 120, 50, 5, 5, 0x00FF00);
  TConnector conn;
  conn.Owner = link;
  conn.Connect(a->Node.get(), other->Node.get());

  screen.Presented.clear();
  a->MoveTo(60, 10);  // old place, new place and the link repaint at once
  // The two places lie near each other and are painted as one area, the
  // link farther off as another.
  ASSERT_EQ(screen.Presented.size(), 2u);
  TRect p = screen.Presented[0];
  for (const TRect& r : screen.Presented) {
    EXPECT_LE(r.Right - r.Left, 75);  // never everything in between
    p = TRect{std::min(p.Left, r.Left), std::min(p.Top, r.Top), std::max(p.Right, r.Right),
              std::max(p.Bottom, r.Bottom)};
  }
  EXPECT_LE(p.Left, 10);
  EXPECT_GE(p.Right, 124);
  EXPECT_GE(p.Bottom, 54);
  EXPECT_EQ(screen.At(15, 15), 0xFFFFFFu);
  EXPECT_EQ(screen.At(65, 15), 0x0000FFu);
  EXPECT_EQ(screen.At(121, 51), 0x00FF00u);
  conn.Disconnect();
}

TEST(QueldaGeometry, InvalidationClimbsToEveryScreenOnTheWay) {
  Nest n;
  TCanvasScreen outer;
  outer.SetSize(3000, 3000);
  outer.Zoom = 2;
  outer.SetRoot(n.root.get());
  outer.ResetDirty();
  n.child->InvalidateRectF(TRectF{5, 5, 1, 1});  // normalised on the way
  // (1..5) + child (10, 20) + parent (100, 100) + root (7, 9), times 2.
  EXPECT_EQ(outer.DirtyRect, (TRectF{236, 260, 244, 268}));
  EXPECT_TRUE(outer.TileDirty(3, 4));
  EXPECT_FALSE(outer.TileDirty(0, 0));

  // A subtree root with a screen of its own also hears of it, in its own
  // parent's coordinates.
  TCanvasScreen inner;
  inner.SetSize(500, 500);
  inner.Root = n.parent;
  n.parent->Screen = &inner;
  inner.ResetDirty();
  outer.ResetDirty();
  n.child->InvalidatePoint(TPoint{1, 2});
  EXPECT_EQ(inner.DirtyRect, (TRectF{111, 122, 111, 122}));
  EXPECT_EQ(outer.DirtyRect, (TRectF{236, 262, 236, 262}));
  inner.ResetDirty();
  n.child->InvalidateRect(TRect{0, 0, 1, 1});  // covers (0..2)
  EXPECT_EQ(inner.DirtyRect, (TRectF{110, 120, 112, 122}));
  inner.ResetDirty();
  n.child->InvalidatePointF(TPointF{0.5, 0.25});
  EXPECT_EQ(inner.DirtyRect, (TRectF{110.5, 120.25, 110.5, 120.25}));
  n.parent->Screen = nullptr;
  inner.Root = nullptr;
}

TEST(QueldaGeometry, StepTreeDescendsOnlyWhereStepAnswersTrue) {
  auto root = TQuelda::New<TStepper>();
  root->Name = "root";
  auto* go = root->NewChild<TStepper>("name(go);");
  go->NewChild<TStepper>("name(go1);");
  auto* stop = root->NewChild<TStepper>("name(stop);");
  stop->NewChild<TStepper>("name(hidden);");
  root->NewChild<TStepper>("name(last);");
  TStepper::Order.clear();
  root->StepTree();
  EXPECT_EQ(TStepper::Order, (std::vector<std::string>{"root", "go", "go1", "stop", "last"}));
}

// A scene at rest: once asked, items whose Step does nothing are passed by,
// whole subtrees of them at no cost, while the items that step are still
// reached in their order wherever they are linked, moved or added.
TEST(QueldaGeometry, StepTreePassesByItemsThatDoNotStep) {
  auto root = TQuelda::New<TIdleItem>();
  std::vector<TQuelda*> groups;
  for (int g = 0; g < 20; ++g) {
    TQuelda* group = root->NewChild<TIdleItem>("");
    for (int i = 0; i < 50; ++i) group->NewChild<TIdleItem>("");
    groups.push_back(group);
  }
  auto* a = groups[3]->FirstChild()->NewChild<TStepper>("name(a);");
  groups[17]->NewChild<TStepper>("name(b);");
  TIdleItem::Visits = 0;
  TStepper::Order.clear();
  EXPECT_TRUE(root->StepTree());
  EXPECT_EQ(TIdleItem::Visits, 1 + 20 + 20 * 50);
  EXPECT_EQ(TStepper::Order, (std::vector<std::string>{"a", "b"}));

  struct Case {
    const char* what;
    std::function<void()> change;
    int visits;
    std::vector<std::string> order;
  };
  TQuelda* late = nullptr;
  const Case cases[] = {
      {"at rest", [] {}, 0, {"a", "b"}},
      {"moved behind b", [&] { a->MoveAfter(groups[17]->LastChild()); }, 0, {"b", "a"}},
      {"a new idle item", [&] { late = groups[0]->NewChild<TIdleItem>(""); }, 1, {"b", "a"}},
      {"a stepper below it", [&] { late->NewChild<TStepper>("name(c);"); }, 0, {"c", "b", "a"}},
      {"its branch unlinked", [&] { TQuelda::DeleteItem(groups[17]); }, 0, {"c"}},
      {"a branch moved with a new stepper",
       [&] {
         late->NewChild<TStepper>("name(x);");
         late->Unlink();
         groups[1]->AddChild(late);
       },
       0,
       {"c", "x"}},
  };
  for (const Case& c : cases) {
    c.change();
    TIdleItem::Visits = 0;
    TStepper::Order.clear();
    root->StepTree();
    EXPECT_EQ(TIdleItem::Visits, c.visits) << c.what;
    EXPECT_EQ(TStepper::Order, c.order) << c.what;
  }
  // A stepper as the root answers for the walk.
  TStepper::Order.clear();
  auto stop = TQuelda::New<TStepper>();
  stop->Name = "stop";
  stop->NewChild<TStepper>("name(below);");
  EXPECT_FALSE(stop->StepTree());
  EXPECT_EQ(TStepper::Order, (std::vector<std::string>{"stop"}));
}
