/*
 * Paints one solid colour through a 16-bit mask. SetSize makes a blank mask, script statements
 * fill or clear it, and both the plain and the sampled draw hand a pixel plan to the same blend
 * loop. Mask may be null, and then the mask statements change nothing. A resize discards what was
 * painted before.
 */
#include "items/SimpleQueldeStencil.h"

#include "items/QueldaLoadBudget.h"
#include "items/SimpleQueldeBlend.h"

void TQldStencil::Create() {
  TQuelda::Create();
  SetColor(0xFFFFFF);
  GrabsPointer = true;
}

void TQldStencil::SetSize(int32_t AW, int32_t AH) {
  if (!TLoadBudget::SpendBlankPixels(AW, AH)) {
    // Past the load's budget: the size, without a mask.
    Mask.reset();
    TQuelda::SetSize(AW, AH);
    return;
  }
  // The new mask is finished before it replaces the old one, so a failed allocation leaves the
  // previous mask in place.
  auto m = std::make_unique<TPixelMapWGray>();
  m->SetSize(AW, AH);
  m->FillBytes(0);
  Mask = std::move(m);
  TQuelda::SetSize(AW, AH);
}

void TQldStencil::ParseStatement(std::string& Statement) {
  TQuelda::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[1];
  if (QueldeLow::ParseCall("wipe", 0, Statement, a)) {
    if (Mask) Mask->FillBytes(0);
  } else if (QueldeLow::ParseCall("airbrush", 0, Statement, a)) {
    if (Mask) {
      const float w = static_cast<float>(Mask->Width()), h = static_cast<float>(Mask->Height());
      Mask->SetColorWGray(65535);
      // Radius and softness follow the width alone: a 200 x 100 mask gets radius 100 around (100,
      // 50), reaching past its top and bottom.
      Mask->DrawDab(2, w / 2, h / 2, w / 2, w / 2, 0.9f);
    }
  } else {
    return;
  }
  // An emptied statement marks it as handled; an unknown one returns above with its text intact.
  Statement.clear();
}

namespace {

void BlendStencil(const TPixelMapWGray& Mask, TPixelMapRGB& Target, const SimpleQuelde::TPixelPlan& Plan, uint32_t A,
                  TColor C) {
  const uint32_t cb = (C >> 16) & 0xFF, cg = (C >> 8) & 0xFF, cr = C & 0xFF;
  const size_t n = Plan.DstX.size();
  for (size_t j = 0; j < Plan.DstY.size(); ++j) {
    uint8_t* d = Target.ScanLine(Plan.DstY[j]);
    const uint8_t* s = Mask.ScanLine(Plan.SrcY[j]);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* q = s + 2 * static_cast<size_t>(Plan.SrcX[i]);
      // Mask samples are read low byte first, and the product peaks at 255 x 65535, which fits 32
      // bits. Alpha 128 on a full mask gives w = 32896, which turns a target byte of 0 under
      // colour 255 into 128.
      const uint32_t w = A * (q[0] | (uint32_t{q[1]} << 8)) / 255;
      if (w == 0) continue;
      uint8_t* p = d + 3 * static_cast<size_t>(Plan.DstX[i]);
      if (w > 65534) {
        p[0] = static_cast<uint8_t>(cb);
        p[1] = static_cast<uint8_t>(cg);
        p[2] = static_cast<uint8_t>(cr);
        continue;
      }
      p[0] = static_cast<uint8_t>(((65535 - w) * p[0] + cb * w + 32768) >> 16);
      p[1] = static_cast<uint8_t>(((65535 - w) * p[1] + cg * w + 32768) >> 16);
      p[2] = static_cast<uint8_t>(((65535 - w) * p[2] + cr * w + 32768) >> 16);
    }
  }
}

} // namespace

void TQldStencil::DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t AW, int32_t AH,
                         TPixelMapRGB* Target) {
  SimpleQuelde::DrawArea(*this, Mask.get(), DstX, DstY, SrcX, SrcY, AW, AH, Target,
                         [&](const SimpleQuelde::TPixelPlan& P, uint8_t A) { BlendStencil(*Mask, *Target, P, A, Color); });
}

bool TQldStencil::CoversRect(const TRect& R) { return !Mask && TQuelda::CoversRect(R); }

void TQldStencil::DrawToSampled(const TSampleBlock& B, TPixelMapRGB* Target) {
  SimpleQuelde::DrawSamples(*this, Mask.get(), B, Target, [&](const SimpleQuelde::TPixelPlan& P, uint8_t A) {
    BlendStencil(*Mask, *Target, P, A, Color);
  });
}
