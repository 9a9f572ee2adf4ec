#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Low.h"
#include "items/Quelda.h"
#include "tests/items/ScreenKit.h"

namespace {

std::vector<std::string> PaintingOrder(TQuelda* Head) {
  std::vector<std::string> out;
  TQuelda* m = Head;
  do {
    out.push_back(m->Name);
    m = m->DrawPrev;
  } while (m != Head && out.size() < 100000);
  return out;
}

// The ring as the order is defined: the visible items in pre-order, each
// inserted by z on its own.
std::vector<std::string> InsertedOneByOne(TQuelda* Head) {
  Head->ResetDrawList();
  std::vector<TQuelda*> visible;
  Head->ForEachInTreeWhile([&](TQuelda* q) {
    if (!q->IsVisible()) return false;
    if (q != Head) visible.push_back(q);
    return true;
  });
  for (TQuelda* q : visible) Head->InsertByZOrder(q);
  return PaintingOrder(Head);
}

TQuelda* Child(TQuelda* Parent, const char* Name, double Z = NAN) {
  TQuelda* q = Parent->NewChild<TQuelda>(std::string("name(") + Name + ");");
  q->SetSize(1, 1);
  if (!std::isnan(Z)) q->SetZOrder(Z);
  return q;
}

// Paints the world rectangle R of Root into a fresh map with BackColor.
std::unique_ptr<TPixelMapRGB> PaintWorld(TQuelda* Root, const TRect& R, TColor Back = 0x123456) {
  auto map = std::make_unique<TPixelMapRGB>();
  map->SetColor(Back);
  Root->PaintDrawList(R, *map);
  return map;
}

// Counts how often it is asked whether it is visible.
class TAskedItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  bool IsVisible() const override {
    ++Asked;
    return TQuelda::IsVisible();
  }
  static inline int Asked = 0;
};

} // namespace

// Frames of a scene whose order does not change reuse the ring; every
// change of what the order depends on, and a ring built on another head
// (rings share the items' links), makes it anew, as a fresh build would.
TEST(QueldaDraw, TheRingIsKeptBetweenFramesWhileTheOrderCannotHaveChanged) {
  auto root = TQuelda::New<TAskedItem>();
  root->Name = "root";
  root->SetVisible(true);
  std::vector<TQuelda*> items;
  for (int i = 0; i < 8; ++i) {
    auto* q = root->NewChild<TAskedItem>("name(i" + std::to_string(i) + ");");
    q->SetSize(1, 1);
    items.push_back(q);
  }
  Child(items[2], "below");
  root->BuildDrawList(TRectF{});
  TAskedItem::Asked = 0;
  root->BuildDrawList(TRectF{0, 0, 5, 5});
  root->PaintTransformedList(TRectF{0, 0, 5, 5}, *PaintWorld(root.get(), TRect{0, 0, 4, 4}), 1, 0);
  EXPECT_EQ(TAskedItem::Asked, 0);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"z", [&] { items[5]->SetZOrder(-1); }},
      {"hidden", [&] { items[1]->SetVisible(false); }},
      {"added", [&] { Child(items[6], "new", 3); }},
      {"deleted", [&] { TQuelda::DeleteItem(items[2]); }},
      {"moved in the tree", [&] { items[7]->MoveAfter(items[0]); }},
      {"another ring",
       [&] {
         items[3]->BuildDrawList(TRectF{});
         items[6]->ResetDrawList();
       }},
  };
  for (const Case& c : cases) {
    c.change();
    root->BuildDrawList(TRectF{});
    const std::vector<std::string> got = PaintingOrder(root.get());
    EXPECT_EQ(got, InsertedOneByOne(root.get())) << c.what;
  }
}

TEST(QueldaDraw, RingOrderIsByZThenTreeOrder) {
  auto root = TQuelda::New();
  root->Name = "root";
  root->SetSize(10, 10);
  TQuelda* a = Child(root.get(), "a");       // z 0.01
  Child(a, "a1");                            // z 0.02
  Child(a, "high", 5);                       // painted after everything below 5
  Child(root.get(), "b");                    // z 0.01, after a in tree order
  TQuelda* hidden = Child(root.get(), "hidden");
  Child(hidden, "under");                    // taken out with its invisible parent
  hidden->SetVisible(false);
  Child(root.get(), "low", -3);              // first after the head
  root->BuildDrawList(TRectF{});
  const std::vector<std::string> want{"root", "low", "a", "b", "a1", "high"};
  EXPECT_EQ(PaintingOrder(root.get()), want);
  // DrawNext runs the other way: descending z from the head.
  std::vector<std::string> down;
  for (TQuelda* m = root->DrawNext; m != root.get(); m = m->DrawNext) down.push_back(m->Name);
  EXPECT_EQ(down, (std::vector<std::string>{"high", "a1", "b", "a", "low"}));
  EXPECT_EQ(InsertedOneByOne(root.get()), want);
}

TEST(QueldaDraw, SortedRingMatchesInsertionOnRandomTrees) {
  Low::ResetRandomForTests(0);
  for (int round = 0; round < 20; ++round) {
    auto root = TQuelda::New();
    root->Name = "r";
    root->SetSize(1, 1);
    std::vector<TQuelda*> all{root.get()};
    for (int i = 0; i < 300; ++i) {
      TQuelda* parent = all[static_cast<size_t>(Low::Random(static_cast<int32_t>(all.size())))];
      TQuelda* q = Child(parent, std::to_string(i).c_str());
      if (Low::Random(3) == 0) q->SetZOrder(Low::Random(4) * 0.01);  // many ties with inherited z
      if (Low::Random(10) == 0) q->SetVisible(false);
      if (round % 5 == 4 && Low::Random(40) == 0) q->SetZOrder(NAN);  // no order at all
      all.push_back(q);
    }
    root->BuildDrawList(TRectF{});
    const std::vector<std::string> built = PaintingOrder(root.get());
    EXPECT_EQ(built, InsertedOneByOne(root.get())) << "round " << round;
  }
}

TEST(QueldaDraw, CollectingIntoAFilledRingMergesByZ) {
  auto root = TQuelda::New();
  root->Name = "root";
  root->SetSize(1, 1);
  TQuelda* a = Child(root.get(), "a", 1);
  Child(root.get(), "b", 3);
  TQuelda* c = Child(root.get(), "c", 2);
  c->Unlink();
  TQueldaPtr owned(c);
  root->BuildDrawList(TRectF{});
  owned->CollectDrawList(root.get(), TRectF{});  // c and nothing after it
  EXPECT_EQ(PaintingOrder(root.get()), (std::vector<std::string>{"root", "a", "c", "b"}));
  (void)a;
}

TEST(QueldaDraw, BaseDrawToFillsAndBlends) {
  struct Case {
    float opacity;
    TColor want;  // over white, colour red
  };
  const Case cases[] = {{1.0f, 0x0000FF}, {0.5f, 0x7F7FFE}, {0.0f, 0xFFFFFF}, {2.0f, 0x0000FF}, {-0.0f, 0xFFFFFF}};
  for (const Case& c : cases) {
    auto q = TQuelda::New();
    q->SetColor(0x0000FF);
    q->SetOpacity(c.opacity);
    TPixelMapRGB map;
    map.SetSize(8, 6);
    map.SetColor(0xFFFFFF);
    map.Clear();
    q->DrawTo(2, 1, 0, 0, 10, 3, &map);  // clipped at the right edge
    EXPECT_EQ(map.GetPixelRGB(2, 1), c.want) << c.opacity;
    EXPECT_EQ(map.GetPixelRGB(7, 3), c.want) << c.opacity;
    EXPECT_EQ(map.GetPixelRGB(1, 1), 0xFFFFFFu) << c.opacity;
    EXPECT_EQ(map.GetPixelRGB(2, 4), 0xFFFFFFu) << c.opacity;
  }
  // Opacity 0.5 gives alpha 128: red 254, green and blue 127.
  auto half = TQuelda::New();
  half->SetOpacity(0.5f);
  EXPECT_EQ(half->GetAlpha(), 128);
}

TEST(QueldaDraw, CoversRectNeedsFullOpacityAndTheWholeRect) {
  auto q = TQuelda::New();
  q->SetSize(10, 5);
  EXPECT_TRUE(q->CoversRect(TRect{0, 0, 9, 4}));
  EXPECT_TRUE(q->CoversRect(TRect{9, 4, 0, 0}));  // ordered first
  EXPECT_FALSE(q->CoversRect(TRect{0, 0, 10, 4}));
  EXPECT_FALSE(q->CoversRect(TRect{-1, 0, 3, 3}));
  q->SetOpacity(0.99f);
  EXPECT_FALSE(q->CoversRect(TRect{1, 1, 2, 2}));
}

TEST(QueldaDraw, WorldPassPaintsInOrderFromTheCoveringItem) {
  auto root = MakeRoot(40, 30, 0xFFFFFF);
  auto* low = AddBox<TCountingItem>(root, 5, 5, 10, 10, 0x00FF00);
  auto* past = AddBox<TCountingItem>(root, 4, 4, 30, 3, 0x00FFFF);
  // It may paint more than its own place.
  auto* unprepared = AddBox<TCountingItem>(root, 6, 6, 2, 2, 0xFF00FF);
  unprepared->PrepareTarget = false;
  auto* cover = AddBox<TCountingItem>(root, 2, 2, 20, 20, 0xFF0000);
  auto* top = AddBox<TCountingItem>(root, 8, 8, 4, 4, 0x0000FF);
  top->SetOpacity(0.5f);

  // The area lies inside cover: root and low are never drawn.
  auto map = PaintWorld(root.get(), TRect{3, 4, 12, 9});
  EXPECT_EQ(low->Draws, 0);
  EXPECT_EQ(cover->Draws, 1);
  EXPECT_EQ(map->Width(), 10);
  EXPECT_EQ(map->OriginX, 3);
  EXPECT_EQ(map->OriginY, 4);
  EXPECT_EQ(map->GetPixelRGB(0, 0), 0xFF0000u);
  // top blends over cover at its own place: map (5, 4) is world (8, 8).
  EXPECT_EQ(top->LastDst, (TPoint{5, 4}));
  EXPECT_EQ(top->LastSrc, (TPoint{0, 0}));
  EXPECT_EQ(top->LastSize, (TPoint{4, 2}));
  EXPECT_EQ(map->GetPixelRGB(5, 4), 0x7F0080u);  // red at 128 over blue
  EXPECT_EQ(map->GetPixelRGB(4, 4), 0xFF0000u);

  // Nearly opaque covers nothing: everything is drawn.
  cover->SetOpacity(0.99f);
  PaintWorld(root.get(), TRect{3, 4, 12, 9});
  EXPECT_EQ(low->Draws, 1);
  // An area that cover does not hold whole starts at the head. Of the
  // members below cover, one whose part lies inside it is still painted
  // over; one reaching past it and one that does not prepare the target are
  // drawn.
  cover->SetOpacity(1.0f);
  low->Draws = past->Draws = unprepared->Draws = 0;
  map = PaintWorld(root.get(), TRect{0, 0, 39, 29});
  EXPECT_EQ(low->Draws, 0);
  EXPECT_EQ(past->Draws, 1);
  EXPECT_EQ(unprepared->Draws, 1);
  EXPECT_EQ(map->GetPixelRGB(25, 5), 0x00FFFFu);
  EXPECT_EQ(map->GetPixelRGB(0, 0), 0xFFFFFFu);
  EXPECT_EQ(map->GetPixelRGB(3, 3), 0xFF0000u);
  // Higher z paints later even when it comes first in the tree.
  low->SetZOrder(1);
  map = PaintWorld(root.get(), TRect{0, 0, 39, 29});
  EXPECT_EQ(map->GetPixelRGB(6, 6), 0x00FF00u);
}

TEST(QueldaDraw, TargetStaysEmptyUntilAMemberPreparesIt) {
  auto root = MakeRoot(20, 20, 0x0000FF);
  root->PrepareTarget = false;
  TQuelda* a = root->NewChild<TQuelda>("");
  a->SetSize(5, 5);
  a->PrepareTarget = false;
  auto map = PaintWorld(root.get(), TRect{0, 0, 9, 9});
  EXPECT_TRUE(map->IsEmpty());
  // A preparing member clears with the target's colour; members before it
  // in painting order had nothing to paint into.
  AddBox(root, 3, 3, 2, 2, 0x00FF00);
  map = PaintWorld(root.get(), TRect{0, 0, 9, 9}, 0x999999);
  ASSERT_FALSE(map->IsEmpty());
  EXPECT_EQ(map->GetPixelRGB(0, 0), 0x999999u);
  EXPECT_EQ(map->GetPixelRGB(3, 3), 0x00FF00u);
}

TEST(QueldaDraw, ScreenPassDrawsAtScreenScale) {
  auto root = MakeRoot(100, 100, 0xFFFFFF);
  TQuelda* group = AddBox(root, 10, 20, 50, 50, 0x333333);
  auto* v = AddBox<TScreenPassItem>(group, 5, 5, 20, 10, 0x00FF00);
  auto* off = AddBox<TScreenPassItem>(root, 90, 90, 5, 5);
  TPixelMapRGB target;
  target.SetSize(80, 80);
  root->PaintTransformedList(TRectF{10, 20, 30, 40}, target, 2.0, -1);
  EXPECT_EQ(off->Draws, 0);
  ASSERT_EQ(v->Draws, 1);
  EXPECT_EQ(v->Offset, (TPointF{5, 5}));
  EXPECT_EQ(v->LocalRect, (TRectF{0, 0, 15, 10}));
  EXPECT_DOUBLE_EQ(v->Ratio, 150.0 / 400.0);
  EXPECT_EQ(v->Draft, -1);
  EXPECT_EQ(target.GetPixelRGB(10, 10), 0x00FF00u);
  // The world-scale pass leaves screen-pass items out.
  auto world = PaintWorld(root.get(), TRect{0, 0, 99, 99});
  EXPECT_EQ(world->GetPixelRGB(16, 26), 0x333333u);
  // A view of no area gives the ratio 1.
  root->PaintTransformedList(TRectF{20, 30, 20, 30}, target, 1.0, 0);
  EXPECT_EQ(v->Ratio, 1.0);
}
