#pragma once
// Shared by the painting and viewport tests: a screen whose output is a
// canvas of its own size (Present copies each painted rectangle there,
// ScrollBits moves its pixels), with a log of both calls; items that record
// how they were drawn; and pixel helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "items/Quelda.h"

// A screen that keeps what it presents.
class TCanvasScreen : public TOnScreen {
public:
  TCanvasScreen() { FitMode = 0; }
  // Showing Root on W x H pixels.
  TCanvasScreen(TQuelda* ARoot, int32_t W, int32_t H) : TCanvasScreen() {
    SetRoot(ARoot);
    SetSize(W, H);
  }
  void SetSize(int32_t W, int32_t H) override {
    TOnScreen::SetSize(W, H);
    Canvas.SetSize(Width, Height);
  }
  void Present(TPixelMapRGB& Buffer, const TRect& R) override {
    Presented.push_back(R);
    Canvas.CopyRect(0, 0, R.Left, R.Top, Buffer.Width(), Buffer.Height(), Buffer);
  }
  void ScrollBits(const TRect& Src, const TRect& Dst) override {
    Scrolls.push_back({Src, Dst});
    TPixelMapRGB copy;
    copy.SetSize(Canvas.Width(), Canvas.Height());
    copy.CopyBitsFrom(Canvas);
    Canvas.CopyRect(Src.Left, Src.Top, Dst.Left, Dst.Top, Src.Right - Src.Left + 1, Src.Bottom - Src.Top + 1, copy);
  }
  TColor At(int32_t X, int32_t Y) const { return Canvas.GetPixelRGB(X, Y); }

  TPixelMapRGB Canvas;
  std::vector<TRect> Presented;
  std::vector<std::pair<TRect, TRect>> Scrolls;
};

// Records every world-scale draw it is asked for.
class TCountingItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
              TPixelMapRGB* Target) override {
    ++Draws;
    LastDst = TPoint{DstX, DstY};
    LastSrc = TPoint{SrcX, SrcY};
    LastSize = TPoint{AW, AH};
    TQuelda::DrawTo(DstX, DstY, SrcX, SrcY, AW, AH, Target);
  }
  int Draws = 0;
  TPoint LastDst, LastSrc, LastSize;
};

// Each pixel's colour depends on where it is in the item: a pattern that
// shows any mistake of the source position.
class TPatternItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  static TColor PatternAt(int32_t X, int32_t Y) {
    return static_cast<TColor>(((X * 37) & 0xFF) | (((Y * 59) & 0xFF) << 8) | ((((X ^ Y) * 13) & 0xFF) << 16));
  }
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
              TPixelMapRGB* Target) override {
    for (int32_t j = 0; j < AH; ++j)
      for (int32_t i = 0; i < AW; ++i) Target->SetPixelRGB(DstX + i, DstY + j, PatternAt(SrcX + i, SrcY + j));
  }
};

// Records each screen-resolution draw.
class TScreenPassItem : public TQuelda {
public:
  using TQuelda::TQuelda;
  void Create() override {
    TQuelda::Create();
    ScreenPass = true;
  }
  void DrawTransformed(TPointF AOffset, TRectF ALocalRect, double AZoom, TPixelMapRGB* Target, int32_t ADraft,
                       double ARatio) override {
    ++Draws;
    Offset = AOffset;
    LocalRect = ALocalRect;
    Zoom = AZoom;
    Draft = ADraft;
    Ratio = ARatio;
    // A dot at the item's origin, where the pass says it is.
    Target->SetPixelRGB(static_cast<int32_t>(AOffset.X * AZoom), static_cast<int32_t>(AOffset.Y * AZoom), Color);
  }
  int Draws = 0;
  TPointF Offset;
  TRectF LocalRect;
  double Zoom = 0;
  int32_t Draft = 99;
  double Ratio = 0;
};

// A new child of Parent at (X, Y), W x H, in colour C.
template <class T = TQuelda>
T* AddBox(TQuelda* Parent, double X, double Y, double W, double H, TColor C = 0) {
  T* q = Parent->template NewChild<T>("");
  q->SetPosF(X, Y);
  q->SetSizeF(W, H);
  q->SetColor(C);
  return q;
}
template <class T = TQuelda>
T* AddBox(const TQueldaPtr& Parent, double X, double Y, double W, double H, TColor C = 0) {
  return AddBox<T>(Parent.get(), X, Y, W, H, C);
}

inline uint8_t Red(TColor C) { return C & 0xFF; }
inline uint8_t Green(TColor C) { return (C >> 8) & 0xFF; }
inline uint8_t Blue(TColor C) { return (C >> 16) & 0xFF; }

// A root as the screens use it: opaque, prepares the target.
inline TQueldaPtr MakeRoot(int32_t W, int32_t H, TColor C) {
  TQueldaPtr root = TQuelda::New();
  root->SetSize(W, H);
  root->SetColor(C);
  root->SetOpacity(1.0f);
  return root;
}

// Whether two maps of equal size hold the same pixels; names the first
// difference.
inline ::testing::AssertionResult SamePixels(const TPixelMapRGB& A, const TPixelMapRGB& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return ::testing::AssertionFailure() << "sizes " << A.Width() << "x" << A.Height() << " and " << B.Width()
                                         << "x" << B.Height();
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (A.GetPixelRGB(x, y) != B.GetPixelRGB(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                             << A.GetPixelRGB(x, y) << " and " << B.GetPixelRGB(x, y);
  return ::testing::AssertionSuccess();
}

// The screen rectangle S painted the plain way: the whole world area behind
// it in one buffer, then scaled onto the screen. Scenes of these tests have
// no screen-pass items.
inline std::unique_ptr<TPixelMapRGB> PlainPaint(const TOnScreen& Screen, TQuelda* Root, const TRect& S) {
  const double z = Screen.Zoom;
  const TRect wr{Low::Floor32(S.Left / z - 1), Low::Floor32(S.Top / z - 1), Low::Ceil32(S.Right / z + 1),
                 Low::Ceil32(S.Bottom / z + 1)};
  double ox = S.Left / z - wr.Left, oy = S.Top / z - wr.Top;
  if (const TQuelda* t = Screen.ViewTarget()) {
    ox -= t->X - std::floor(t->X);
    oy -= t->Y - std::floor(t->Y);
  }
  TPixelMapRGB b;
  auto a = std::make_unique<TPixelMapRGB>();
  b.SetColor(Screen.BackColor);
  Root->PaintDrawList(wr, b);
  a->SetBoundsRect(S);
  if (b.IsEmpty()) {
    a->SetColor(Screen.BackColor);
    a->Clear();
  } else if (z == 1) {
    a->CopyRect(Low::Round32(ox), Low::Round32(oy), 0, 0, a->Width(), a->Height(), b);
  } else if (z > 1 || Screen.DraftMode) {
    a->DrawScaled(0, 0, ox, oy, a->Width(), a->Height(), z, b, 1.0f);
  } else {
    a->DrawScaledSmooth(0, 0, ox, oy, a->Width(), a->Height(), z, b, 2, 1.0f);
  }
  return a;
}
