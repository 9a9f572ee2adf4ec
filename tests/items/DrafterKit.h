#pragma once
// Shared by the drafter and link tests: a drafter whose tag net the test
// builds, which records the context it drew in; pixel helpers; a message on
// a screen of a given zoom.

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/Quelda.h"

class TNetDrafter : public TQldDrafter {
public:
  using TQldDrafter::TQldDrafter;
  static constexpr std::string_view StaticKind() { return "TestNetDrafter"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void Create() override {
    TQldDrafter::Create();
    OnAcceptPointing = &TQldDrafter::AcceptByHitTest;
  }

  TTag* AddTag(TPointF P, int32_t Id = 1, bool Selected = false) {
    auto t = std::make_unique<TTag>();
    t->Pos = P;
    t->Id = Id;
    t->Selected = Selected;
    t->OnDraw = TagLook();
    return TagNet->AddTag(std::move(t));
  }
  TTagConnector* Join(TTag* A, TTag* B, int32_t Kind = 1, float Weight = 1.0f) {
    auto c = std::make_unique<TTagConnector>();
    c->Kind = Kind;
    c->Weight = Weight;
    c->OnDraw = ConnectorLook();
    return A->Connect(std::move(c), B);
  }
  // Writable context for tests that set it up by hand.
  TDraftContext& Ctx() { return FContext; }

  // Called inside every draw, after the net.
  std::function<void(TNetDrafter&)> Extra;
  TPixelMap* TargetSeen = nullptr;
  int Draws = 0;

protected:
  void DrawDraftTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { Draw(); }
  void DrawDraftTransformed(TPointF, TRectF, double, int32_t, double) override { Draw(); }

private:
  void Draw() {
    ++Draws;
    TargetSeen = Context().Target;
    TagNet->DrawAll();
    if (Extra) Extra(*this);
  }
};

// A map of W x H in colour C.
inline std::unique_ptr<TPixelMapRGB> Canvas(int32_t W, int32_t H, TColor C) {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(W, H);
  m->SetColor(C);
  m->Clear();
  return m;
}

// Colour C blended over Below at Alpha, as the maps blend.
inline TColor Blended(TColor Below, TColor C, float Alpha) {
  TPixelMapRGB m;
  m.SetSize(1, 1);
  m.SetPixelRGB(0, 0, Below);
  m.SetColor(C);
  m.BlendPixelF(0, 0, Alpha);
  return m.GetPixelRGB(0, 0);
}

// Whether any pixel of the inclusive rectangle differs from C.
inline bool AnyChanged(const TPixelMapRGB& M, TColor C, int32_t L, int32_t T, int32_t R, int32_t B) {
  for (int32_t y = T; y <= B; ++y)
    for (int32_t x = L; x <= R; ++x)
      if (M.InBounds(x, y) && M.GetPixelRGB(x, y) != C) return true;
  return false;
}
