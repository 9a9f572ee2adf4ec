// TQldVImg and TQldVCel: their maps, loading, fitting, the cel's mappings
// and hit test, and their draws.

#include "items/QldVirtualImgPictures.h"

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "items/ImageCashFiles.h"
#include "items/QueldaLoadBudget.h"

// ---- TQldVImg ----------------------------------------------------------------------------

void TQldVImg::LoadFromFile(const std::string& AFileName) {
  // The budget is asked before the file is decoded, so a refused file costs no decoding and leaves
  // the current map and file name as they were.
  if (!TLoadBudget::SpendPictureFile(AFileName)) return;
  std::unique_ptr<TPixelMapRGB> m = QldIo::LoadPixelMapAs<TPixelMapRGB>(AFileName);
  if (!m) return;
  // Taking the new map frees the one owned before, so a pointer obtained earlier from Map() must
  // not be used after a load.
  TakeMap(std::move(m));
  SetFileName(AFileName);
}

void TQldVImg::LoadFromResource(const std::string& Name) {
  std::unique_ptr<TPixelMapRGB> m = QldIo::MapAs<TPixelMapRGB>(QldIo::ResourceToPixelMap(&TPixelMapRGB::Make, Name));
  if (!m) return;
  TakeMap(std::move(m));
  SetFileName(Name);
}

void TQldVImg::FitContent() {
  if (const TPixelMapRGB* m = Map()) SetViewBox(ImageCash::FitPictureRect(m->Width(), m->Height(), GetOrgFrame()));
}

void TQldVImg::DrawDraftTransformed(TPointF, TRectF, double, int32_t Draft, double) {
  TPixelMapRGB* m = Map();
  if (!m) return;
  // Loading leaves the view box alone, so each draw fits again and picks up a new map or a changed
  // org box.
  FitContent();
  DrawContent(GetViewBox(), *m, Draft, GetOpacity(), false);
}

// ---- TQldVCel ----------------------------------------------------------------------------

void TQldVCel::Create() {
  TQldVirtualImg::Create();
  SetColor(0);
  SetFileName(std::string());
}

void TQldVCel::SetSize(int32_t AW, int32_t AH) {
  if (!TLoadBudget::SpendBlankPixels(AW, AH)) {
    // Past the load's budget: the size, without a cel.
    TakeCel(nullptr);
    // The call must name the base class: unqualified, it would enter this override again without
    // end.
    TQldVirtualImg::SetSize(AW, AH);
    SetVisible(true);
    return;
  }
  auto cel = std::make_unique<TPixelMapARGB>();
  cel->SetSize(AW, AH);
  cel->SetColorARGB(Color);
  // A new map is all 0 already: a large clear cel costs no pages until
  // painted.
  if (Color != 0) cel->Clear();
  // The cel is handed over only once it is complete; if its sizing throws, the item still shows
  // the former one.
  TakeCel(std::move(cel));
  TQldVirtualImg::SetSize(AW, AH);
  SetVisible(true);
}

void TQldVCel::LoadFromFile(const std::string& AFileName) {
  if (!TLoadBudget::SpendPictureFile(AFileName)) return;
  std::unique_ptr<TPixelMapARGB> c = QldIo::LoadPngARGB(AFileName);
  if (!c) return;
  TakeCel(std::move(c));
  SetVisible(true);
  SetFileName(AFileName);
}

void TQldVCel::LoadFromResource(const std::string& Name) {
  std::unique_ptr<TPixelMapARGB> c =
      QldIo::MapAs<TPixelMapARGB>(QldIo::ResourceToPixelMap(&TPixelMapARGB::Make, Name));
  if (!c) return;
  TakeCel(std::move(c));
  SetVisible(true);
  SetFileName(Name);
}

void TQldVCel::FitContent() {
  if (const TPixelMapARGB* c = Cel()) SetViewBox(ImageCash::FitPictureRect(c->Width(), c->Height(), GetOrgFrame()));
}

TPointF TQldVCel::ItemToCel(TPointF P) const {
  const TRectF v = GetViewBox();
  const double w = v.Right - v.Left;
  if (w == 0 || !Cel()) return TPointF{};
  // One factor, taken from the widths, serves both axes. With a cel 200 wide in a view box 50 wide
  // starting at 10, f is 4 and item X 20 gives cel X 40.
  const double f = Cel()->Width() / w;
  return TPointF{(P.X - v.Left) * f, (P.Y - v.Top) * f};
}

TPointF TQldVCel::CelToItem(TPointF P) const {
  if (!Cel() || Cel()->Width() == 0) return TPointF{};
  const TRectF v = GetViewBox();
  const double f = (v.Right - v.Left) / Cel()->Width();
  return TPointF{v.Left + P.X * f, v.Top + P.Y * f};
}

void TQldVCel::InvalidateCelRect(const TRect& R) {
  const TRectF r = QueldeLow::RectToRectF(QueldeLow::NormalizeRect(R));
  // Both corners go through the view box as it stands, with no fit here; without a cel both become
  // (0, 0).
  const TPointF a = CelToItem(TPointF{r.Left, r.Top}), b = CelToItem(TPointF{r.Right, r.Bottom});
  InvalidateRectF(TRectF{a.X, a.Y, b.X, b.Y});
}

void TQldVCel::InvalidateCelPoint(TPoint P) { InvalidateCelRect(TRect{P.X, P.Y, P.X, P.Y}); }

bool TQldVCel::CelHitTest(TPointF PtF, TPointingMsg*) {
  if (!Cel()) return true;
  // ItemToCel reads the view box, so it must be fitted to the present cel and org box before the
  // point is mapped.
  FitContent();
  const TPointF c = ItemToCel(PtF);
  return Cel()->GetPixelAlpha(Low::Round32(c.X), Low::Round32(c.Y)) > 5;
}

bool TQldVCel::AcceptByCel(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg) {
  auto* cel = dynamic_cast<TQldVCel*>(Sender);
  // A Sender that is null or no cel is refused, whereas TQldViPack::PackHitTest accepts a foreign
  // one.
  return cel && cel->CelHitTest(PtF, Msg);
}

void TQldVCel::DrawDraftTransformed(TPointF, TRectF, double, int32_t Draft, double) {
  if (TPixelMapARGB* c = Cel()) {
    FitContent();
    DrawContent(GetViewBox(), *c, Draft, DimmedOpacity(), true);
  }
  // This stands outside the cel's branch, so a current item without a cel still shows its frame,
  // around the view box it last had.
  if (IsCurrent) {
    const TRectF v = GetViewBox();
    SetDrawColor(Color::RGB(0, 255, 0));
    FContext.LineAlpha = 1.0f;
    FrameRectF(TPointF{v.Left, v.Top}, TPointF{v.Right, v.Bottom});
  }
}
