// The cel painter: the undo chain (push, undo, redo, a push after undos)
// returning both images bit for bit, the dirty geometry of points, rects
// and masks reaching outside the image, lock alpha, and the copy of the
// drawing into a new cel.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Sondal2LibCel.h"
#include "tests/canvas/SondalKit.h"

using namespace SondalTest;

namespace {

// A square mask of grey G.
std::unique_ptr<TPixelMapGray> MaskOf(int32_t W, int32_t H, uint8_t G = 255) {
  auto m = std::make_unique<TPixelMapGray>();
  m->SetSize(W, H);
  m->FillBytes(G);
  return m;
}

// One operation of the chain tests: a mask painted in a colour of its own
// at a place that may reach outside the image, one undo step.
void Operation(TQldCelPainter& P, int32_t I) {
  static const TPoint kAt[] = {{5, 5}, {-8, 20}, {30, -4}, {50, 30}, {-100, -100}, {12, 18}};
  const TPoint at = kAt[I % 6];
  const auto m = MaskOf(14 + I, 11 + 2 * I, static_cast<uint8_t>(120 + 20 * I));
  P.ResetDirty();
  if (I % 3 == 2)
    P.EraseMask(at.X, at.Y, *m, 0.7f);
  else
    P.PaintMask(at.X, at.Y, *m, 0.9f, 0x102030u * (I + 1));
  P.PushUndo();
}

} // namespace

TEST(Sondal2LibCel, TheUndoChainReturnsBothImagesBitForBit) {
  RegisterKinds();
  // Each script: 'p' an operation, 'u' undo, 'r' redo. The model keeps the
  // image of every step; undo and redo must land on them exactly, with the
  // backup equal to the working image between operations.
  struct Case {
    const char* Script;
    int Nodes;  // steps kept on the chain, undone or not
  } cases[] = {
      {"ppp", 3},
      {"pppuu", 3},
      {"pppuurr", 3},
      {"pppuup", 2},      // the two undone steps are gone
      {"pppuupr", 2},     // and redo has nothing to do
      {"uuurrr", 0},      // nothing to undo or redo
      {"ppuuuurrrr", 2},  // past either end does nothing
      {"pupupu", 1},
      {"pppurrup", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    auto p = NewPainter(64, 48);
    FillPattern(*p, 7);
    std::vector<std::vector<uint8_t>> states{Bytes(*p->Cel())};
    size_t at = 0;  // the state shown
    int ops = 0;
    for (const char* s = c.Script; *s; ++s) {
      if (*s == 'p') {
        Operation(*p, ops++);
        states.resize(at + 1);
        states.push_back(Bytes(*p->Cel()));
        ++at;
        ASSERT_NE(states[at], states[at - 1]) << "the operation changed nothing";
      } else if (*s == 'u') {
        p->Undo();
        if (at > 0) --at;
      } else {
        p->Redo();
        if (at + 1 < states.size()) ++at;
      }
      ASSERT_EQ(Bytes(*p->Cel()), states[at]) << "after " << (s - c.Script + 1) << " steps";
      ASSERT_EQ(Bytes(*p->Backup()), states[at]);
    }
    int chain = 0;
    for (TStack* n = p->UndoStack().Next(); n; n = n->Next()) ++chain;
    EXPECT_EQ(chain, c.Nodes);
  }
}

// The chain keeps its bytes under a budget: the oldest steps go, the
// newest always stays, and what is kept still undoes bit for bit to the
// states it came from.
TEST(Sondal2LibCel, TheUndoChainDropsItsOldestStepsPastItsByteBudget) {
  RegisterKinds();
  // An operation over the whole image: every step holds the same bytes.
  auto whole = [](TQldCelPainter& P, int32_t I) {
    P.ResetDirty();
    P.PaintMask(0, 0, *MaskOf(64, 48, static_cast<uint8_t>(40 + 30 * I)), 1.0f, 0x0A1420u * (I + 1));
    P.PushUndo();
  };
  auto chainLength = [](TQldCelPainter& P) {
    int n = 0;
    for (TStack* s = P.UndoStack().Next(); s; s = s->Next()) ++n;
    return n;
  };
  struct Case {
    const char* What;
    int Budget;  // in steps
    int Pushes;
    int Kept;
  };
  for (const Case& c : {Case{"room for three", 3, 7, 3}, Case{"room for none: the newest stays", 0, 4, 1},
                        Case{"room for more than was pushed", 10, 4, 4}}) {
    SCOPED_TRACE(c.What);
    auto p = NewPainter(64, 48);
    std::vector<std::vector<uint8_t>> states{Bytes(*p->Cel())};
    whole(*p, 0);
    states.push_back(Bytes(*p->Cel()));
    const int64_t step = p->UndoStack().Bytes();
    ASSERT_GE(step, 64 * 48 * 4);
    p->UndoStack().SetByteBudget(step * c.Budget);
    for (int i = 1; i < c.Pushes; ++i) {
      whole(*p, i);
      states.push_back(Bytes(*p->Cel()));
      ASSERT_LE(p->UndoStack().Bytes(), std::max<int64_t>(step * c.Budget, step));
    }
    EXPECT_EQ(chainLength(*p), c.Kept);
    EXPECT_EQ(p->UndoStack().Bytes(), step * c.Kept);
    // Undo walks back over the kept steps only, each to its own state.
    for (int k = 1; k <= c.Kept + 1; ++k) {
      p->Undo();
      const size_t at = static_cast<size_t>(c.Pushes - std::min(k, c.Kept));
      ASSERT_EQ(Bytes(*p->Cel()), states[at]) << "after " << k << " undos";
      ASSERT_EQ(Bytes(*p->Backup()), states[at]);
    }
    for (int k = 0; k < c.Kept; ++k) p->Redo();
    EXPECT_EQ(Bytes(*p->Cel()), states.back());
    p->UndoStack().Clear();
    EXPECT_EQ(p->UndoStack().Bytes(), 0);
  }
}

TEST(Sondal2LibCel, DirtyGeometryIsKeptWholeAndClippedOnlyWhereImagesAreTouched) {
  RegisterKinds();
  struct Case {
    const char* What;
    TRect Dirty;     // the dirty rectangle, unclipped
    TRect Snapshot;  // the block stored for undo; Left > Right: none
  } cases[] = {
      {"point", {10, 12, 10, 12}, {10, 12, 10, 12}},
      {"rect", {-5, 3, 8, 40}, {0, 3, 8, 39}},
      {"reversed rect", {-5, 3, 8, 40}, {0, 3, 8, 39}},
      {"mask", {50, 30, 69, 44}, {50, 30, 63, 39}},
      {"blurred mask", {-150, -150, 259, 259}, {0, 0, 63, 39}},
      {"outside", {70, 50, 80, 60}, {1, 1, 0, 0}},
      {"nothing", TQldCelPainter::EmptyDirty, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto p = NewPainter(64, 40);
    FillPattern(*p, 3);
    const std::vector<uint8_t> before = Bytes(*p->Cel());
    const std::string what = c.What;
    p->ResetDirty();
    if (what == "point") {
      p->AddDirtyPoint(TPoint{10, 12});
    } else if (what == "rect") {
      p->AddDirtyRect(TRect{-5, 3, 8, 40});
    } else if (what == "reversed rect") {
      p->AddDirtyRect(TRect{8, 40, -5, 3});
    } else if (what == "mask") {
      p->PaintMask(50, 30, *MaskOf(20, 15), 1.0f, 0xFF);
    } else if (what == "blurred mask") {
      p->PaintMaskBlurred(50, 50, *MaskOf(10, 10), 0.8, 1.0f, 0xFF);
    } else if (what == "outside") {
      p->AddDirtyRect(TRect{70, 50, 80, 60});
    }
    EXPECT_EQ(p->DirtyRect(), c.Dirty);
    p->PushUndo();
    EXPECT_EQ(p->DirtyRect(), c.Dirty) << "the push keeps the dirty rectangle";
    auto* top = static_cast<TPMapStack*>(p->UndoStack().GetTop());
    if (c.Snapshot.Left > c.Snapshot.Right) {
      EXPECT_EQ(top, &p->UndoStack()) << "nothing pushed";
      continue;
    }
    ASSERT_NE(top, &p->UndoStack());
    const TPixelMap& snap = *top->Map;
    EXPECT_EQ(snap.OriginX, c.Snapshot.Left);
    EXPECT_EQ(snap.OriginY, c.Snapshot.Top);
    EXPECT_EQ(snap.Width(), c.Snapshot.Right - c.Snapshot.Left + 1);
    EXPECT_EQ(snap.Height(), c.Snapshot.Bottom - c.Snapshot.Top + 1);
    // The snapshot holds the pixels of the place it names.
    TPixelMapARGB old;
    old.SetSize(64, 40);
    std::copy(before.begin(), before.end(), old.Bits());
    for (int32_t y = 0; y < snap.Height(); ++y)
      ASSERT_EQ(0, std::memcmp(snap.ScanLine(y), old.PixelAddr(snap.OriginX, snap.OriginY + y), snap.RowBytes()));
    p->Undo();
    EXPECT_EQ(Bytes(*p->Cel()), before);
  }
}

TEST(Sondal2LibCel, AMaskBlurredSpreadsPastItsEdgeAndWithoutBlurStaysInside) {
  RegisterKinds();
  for (double a : {0.0, 0.85}) {
    SCOPED_TRACE(a);
    auto p = NewPainter(300, 300);
    p->ResetDirty();
    p->PaintMaskBlurred(100, 120, *MaskOf(40, 30), a, 1.0f, 0x00FF00);
    EXPECT_EQ(p->DirtyRect(), (TRect{-100, -80, 339, 349}));
    const TRect painted = ChangedRect(*p->Cel(), *p->Backup());
    if (a == 0) {
      EXPECT_EQ(painted, (TRect{100, 120, 139, 149}));
    } else {
      EXPECT_LT(painted.Left, 100);
      EXPECT_GT(painted.Bottom, 149);
      EXPECT_TRUE(Covers(TRect{0, 0, 299, 299}, painted));
    }
    p->PushUndo();
    p->Undo();
    EXPECT_EQ(CountAlpha(*p->Cel()), 0);
    p->Redo();
    EXPECT_EQ(ChangedRect(*p->Cel(), *p->Backup()), (TRect{300, 300, -1, -1}));
  }
  // The erasers lower alpha through the same masks.
  auto p = NewPainter(80, 80);
  FillPattern(*p, 11);
  const int64_t before = AlphaSum(*p->Cel());
  p->EraseMaskBlurred(20, 20, *MaskOf(10, 10), 0.75, 1.0f);
  EXPECT_LT(AlphaSum(*p->Cel()), before);
}

TEST(Sondal2LibCel, LockAlphaKeepsTransparencyAndChangesColourOnlyWherePaintWas) {
  RegisterKinds();
  auto p = NewPainter(60, 40);
  FillPattern(*p, 5);
  const TPixelMapARGB& cel = *p->Cel();
  std::vector<uint8_t> alpha;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) alpha.push_back(cel.GetPixelAlpha(x, y));
  const std::vector<uint8_t> before = Bytes(cel);
  p->LockAlpha = true;
  p->ResetDirty();
  p->PaintMask(-10, 5, *MaskOf(50, 30), 1.0f, 0x0000FF);
  p->PushUndo();
  bool colourChanged = false;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      const uint8_t a = cel.GetPixelAlpha(x, y);
      ASSERT_EQ(a, alpha[static_cast<size_t>(y * 60 + x)]) << x << "," << y;
      if (a != 0 && x < 40 && y >= 5 && y < 35) colourChanged |= cel.GetPixelRGB(x, y) == 0x0000FFu;
    }
  EXPECT_TRUE(colourChanged);
  EXPECT_EQ(Bytes(*p->Backup()), Bytes(cel));
  p->Undo();
  EXPECT_EQ(Bytes(cel), before);
  EXPECT_EQ(Bytes(*p->Backup()), before);
}

TEST(Sondal2LibCel, UndoOfABlockLargerThanTheImageTouchesOnlyTheImage) {
  RegisterKinds();
  // The image shrank after the push (the chain is normally cleared then):
  // the stored block reaches past it, and only the part inside takes part.
  auto p = NewPainter(50, 50);
  p->ResetDirty();
  p->PaintMask(0, 0, *MaskOf(50, 50), 1.0f, 0xFF0000);
  p->PushUndo();
  p->SetSize(20, 30);
  FillPattern(*p, 9);
  const std::vector<uint8_t> pattern = Bytes(*p->Cel());
  p->Undo();
  EXPECT_EQ(CountAlpha(*p->Cel()), 0) << "the part inside came back transparent";
  EXPECT_EQ(Bytes(*p->Backup()), Bytes(*p->Cel()));
  p->Redo();
  EXPECT_EQ(Bytes(*p->Cel()), pattern);
  EXPECT_EQ(Bytes(*p->Backup()), pattern);
}

TEST(Sondal2LibCel, CopyToCelTakesThePaintedPartAndTheSceneAreaWhereItWas) {
  RegisterKinds();
  struct Case {
    const char* What;
    TRect Paint;    // painted pixels; Left > Right: none
    TRect Content;  // the block the cel gets
  } cases[] = {
      {"a pixel at the corner", {0, 0, 0, 0}, {0, 0, 2, 2}},
      {"a block inside", {40, 20, 59, 29}, {38, 18, 61, 31}},
      {"at the far edges", {395, 190, 399, 199}, {393, 188, 399, 199}},
      {"nothing", {1, 1, 0, 0}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto p = NewPainter(400, 200);
    // The painter covers (100, 50)-(300, 150) of its plane at (7, 9).
    p->SetOrgBoxXYWH(100, 50, 200, 100);
    p->SetPosF(7, 9);
    if (c.Paint.Left <= c.Paint.Right)
      p->PaintMask(c.Paint.Left, c.Paint.Top, *MaskOf(c.Paint.Right - c.Paint.Left + 1, c.Paint.Bottom - c.Paint.Top + 1),
                   1.0f, 0xABCDEF);
    auto cel = TQuelda::New<TQldVCel>();
    const bool copied = p->CopyToCel(*cel);
    if (c.Content.Left > c.Content.Right) {
      EXPECT_FALSE(copied);
      EXPECT_EQ(cel->Cel(), nullptr);
      EXPECT_FALSE(cel->IsVisible());
      continue;
    }
    ASSERT_TRUE(copied);
    const int32_t w = c.Content.Right - c.Content.Left + 1, h = c.Content.Bottom - c.Content.Top + 1;
    ASSERT_EQ(cel->Cel()->Width(), w);
    ASSERT_EQ(cel->Cel()->Height(), h);
    for (int32_t y = 0; y < h; ++y)
      ASSERT_EQ(0, std::memcmp(cel->Cel()->ScanLine(y), p->Cel()->PixelAddr(c.Content.Left, c.Content.Top + y),
                               cel->Cel()->RowBytes()));
    // Two cel pixels per unit: the cel lies where its pixels lay.
    const TRectF want{100 + c.Content.Left / 2.0, 50 + c.Content.Top / 2.0, 100 + (c.Content.Right + 1) / 2.0,
                      50 + (c.Content.Bottom + 1) / 2.0};
    EXPECT_NEAR(cel->OrgBox.Left, want.Left, 1e-9);
    EXPECT_NEAR(cel->OrgBox.Top, want.Top, 1e-9);
    EXPECT_NEAR(cel->OrgBox.Right, want.Right, 1e-9);
    EXPECT_NEAR(cel->OrgBox.Bottom, want.Bottom, 1e-9);
    EXPECT_EQ(cel->GetPosF(), (TPointF{7, 9}));
    EXPECT_TRUE(cel->IsVisible());
    // It takes the pointer only where it has paint.
    const TPointF painted = cel->CelToItem(TPointF{double(c.Paint.Left - c.Content.Left) + 0.2,
                                                   double(c.Paint.Top - c.Content.Top) + 0.2});
    EXPECT_TRUE(cel->AcceptsPointing(painted, nullptr));
    const TPointF bare = cel->CelToItem(TPointF{c.Paint.Left == c.Content.Left ? w - 1.0 : 0.0, 0.0});
    EXPECT_FALSE(cel->AcceptsPointing(bare, nullptr));
  }
}

TEST(Sondal2LibCel, ClearImagesMakesBothTransparent) {
  RegisterKinds();
  auto p = NewPainter(30, 20);
  FillPattern(*p, 1);
  p->Cel()->ChannelMode = TPixelMapARGB::AlphaMode;
  p->ClearImages();
  EXPECT_EQ(p->Cel()->ChannelMode, TPixelMapARGB::PaintMode);
  EXPECT_EQ(Bytes(*p->Cel()), std::vector<uint8_t>(30 * 20 * 4, 0));
  EXPECT_EQ(Bytes(*p->Backup()), std::vector<uint8_t>(30 * 20 * 4, 0));
  // Without a working image there is nothing to clear.
  auto bare = TQuelda::New<TQldCelPainter>();
  bare->ClearImages();
  EXPECT_EQ(bare->Cel(), nullptr);
}
