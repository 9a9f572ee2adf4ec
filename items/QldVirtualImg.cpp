// TQldVirtualImg: creation, the script statements, the org box and view box
// with their zoom, commit and group-box operations, the saved view, the tint
// filter and the content drawing shared by the kinds; the unit's
// registration.

#include "items/QldVirtualImg.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/pixelmap.h"
#include "items/QldVirtualImgControl.h"
#include "items/QldVirtualImgPack.h"
#include "items/QldVirtualImgPictures.h"
#include "items/QldVirtualImgView.h"
#include "platform/TextRaster.h"

namespace {

bool Finite(const TRectF& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) && std::isfinite(R.Bottom);
}

double WidthOf(const TRectF& R) { return R.Right - R.Left; }
double HeightOf(const TRectF& R) { return R.Bottom - R.Top; }

TRectF Shifted(const TRectF& R, double DX, double DY) {
  return TRectF{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// A number argument: what the item-script syntax writes, finite.
double Number(std::string_view Arg) {
  const double v = QueldeLow::StrToFloat(Arg);
  if (!std::isfinite(v)) throw EQuelde("not a finite number: " + std::string(Arg));
  return v;
}

// "dsmovable" and "dsfloating": 1 is true, a text that is no number too.
bool Flag(std::string_view Arg) { return QueldeLow::StrToIntDef(Arg, 1) == 1; }

// Keyword("Value"), or nothing (logged) when the value could not be read
// back: a caption or group name that came from a file name may hold what a
// script cannot, and that must not cost the whole script.
std::string QuotedCallOrSkip(std::string_view Keyword, const std::string& Value) {
  if (Quelda::ReadsBack(Value, true)) return QueldeLow::FormatCall(Keyword, {Quelda::QuotedArg(Keyword, Value)}, 3);
  QldIo::LogLine(std::string(Keyword) + " kept out of the script: " + Value.substr(0, 200));
  return std::string();
}

// Sets a map's SmoothEnlarge for as long as it lives.
class TSmoothScope {
public:
  TSmoothScope(TPixelMap& Map, bool On) : FMap(Map), FWas(Map.SmoothEnlarge) { Map.SmoothEnlarge = FWas || On; }
  ~TSmoothScope() { FMap.SmoothEnlarge = FWas; }
  TSmoothScope(const TSmoothScope&) = delete;
  TSmoothScope& operator=(const TSmoothScope&) = delete;

private:
  TPixelMap& FMap;
  bool FWas;
};

} // namespace

// ---- Creation and script ------------------------------------------------------------------

void TQldVirtualImg::Create() {
  TQldDrafter::Create();
  SetOps(nullptr, nullptr);
  OnAcceptPointing = &TQuelda::AcceptAlways;
}

void TQldVirtualImg::ParseStatement(std::string& Statement) {
  TQldDrafter::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[5];
  if (QueldeLow::ParseCall("vscreen", 4, Statement, a)) {
    SetVScreen(Number(a[0]), Number(a[1]), Number(a[2]), Number(a[3]));
  } else if (QueldeLow::ParseCall("orgbox", 5, Statement, a)) {
    SetOrgBox(TRectF{Number(a[0]), Number(a[1]), Number(a[2]), Number(a[3])});
    SetVisible(true);
  } else if (QueldeLow::ParseCall("caption", 1, Statement, a)) {
    CaptionShown = Number(a[0]) >= 1;
  } else if (QueldeLow::ParseCall("capstr", 1, Statement, a)) {
    Caption = Quelda::QuotedValue("capstr", a[0]);
  } else if (QueldeLow::ParseCall("anchored", 1, Statement, a)) {
    Anchored = Number(a[0]) >= 1;
  } else if (QueldeLow::ParseCall("SmoothEnlarging", 1, Statement, a)) {
    SmoothEnlarging = Number(a[0]) >= 1;
  } else if (QueldeLow::ParseCall("control", 1, Statement, a)) {
    ControlName = Quelda::QuotedValue("control", a[0]);
  } else if (QueldeLow::ParseCall("dsmovable", 1, Statement, a)) {
    DsMovable = Flag(a[0]);
  } else if (QueldeLow::ParseCall("dsfloating", 1, Statement, a)) {
    DsFloating = Flag(a[0]);
  } else if (QueldeLow::ParseCall("groupbox", 4, Statement, a)) {
    GroupBox = TRectF{Number(a[0]), Number(a[1]), Number(a[2]), Number(a[3])};
  } else {
    return;
  }
  Statement.clear();
}

std::string TQldVirtualImg::GetScript() {
  using QueldeLow::FormatCall;
  std::string s = TQldDrafter::GetScript();
  auto bit = [](bool B) { return B ? 1 : 0; };
  s += FormatCall("orgbox", {OrgBox.Left, OrgBox.Top, OrgBox.Right, OrgBox.Bottom, 1}, 3);
  s += FormatCall("caption", {bit(CaptionShown)}, 3);
  // Captions and group names may come from file names (a stem's group is
  // its Id).
  if (!Caption.empty()) s += QuotedCallOrSkip("capstr", Caption.str());
  s += FormatCall("anchored", {bit(Anchored)}, 3);
  if (SmoothEnlarging) s += FormatCall("SmoothEnlarging", {1}, 3);
  if (!ControlName.empty()) s += QuotedCallOrSkip("control", ControlName.str());
  s += FormatCall("dsmovable", {bit(DsMovable)}, 3);
  s += FormatCall("dsfloating", {bit(DsFloating)}, 3);
  if (DsFloating) s += FormatCall("groupbox", {GroupBox.Left, GroupBox.Top, GroupBox.Right, GroupBox.Bottom}, 3);
  // "orgbox" shows the item it is read into: a hidden one says so again.
  return s + HiddenAgain();
}

std::string TQldVirtualImg::FileId() const { return FileId(GetFileName()); }

std::string TQldVirtualImg::FileId(const std::string& File) const {
  if (File.empty()) return std::string();
  std::string id = Quelda::RelativeName(GetFolder(), File);
  return Quelda::ReadsBack(id, true) ? id : std::string();
}

void TQldVirtualImg::Loaded() {
  TQldDrafter::Loaded();
  FitContent();
}

void TQldVirtualImg::SetSize(int32_t AW, int32_t AH) {
  W = AW;
  H = AH;
  SceneChanged();
}

// ---- Bounds and the view box ----------------------------------------------------------------

TRectF TQldVirtualImg::GetLocalBoundsF() const {
  const TRectF v = GetViewBox();
  if (WidthOf(v) != 0 && HeightOf(v) != 0) return v;
  // The answer was the org box already: repairing changes no bounds.
  FViewBox = OrgBox;
  return OrgBox;
}

void TQldVirtualImg::SetLocalBoundsF(const TRectF&) {}

TFitFrame TQldVirtualImg::GetOrgFrame() const {
  return QueldeLow::MakeFitFrame(OrgBox, TFitMode::Inscribed, TFitAlign::TopLeft);
}

void TQldVirtualImg::SetViewBox(const TRectF& R) {
  if (!Finite(R) || R == FViewBox) return;
  FViewBox = R;
  SceneChanged();
}

TRectF TQldVirtualImg::GetViewBox() const { return FViewBox; }

void TQldVirtualImg::SetVScreen(double AX, double AY, double AW, double AH) {
  InvalidateWithLinks();  // where it was shown until now
  SetOrgBoxXYWH(AX, AY, AW, AH);
  SetVisible(true);
  RefreshWithLinks();
}

void TQldVirtualImg::FitContent() {}

// ---- Org box, zoom, commit ------------------------------------------------------------------

void TQldVirtualImg::SetOrgBox(const TRectF& R) {
  if (!Finite(R)) return;
  OrgBox = R;
  SetViewBox(OrgBox);
  // The bounds may answer the org box (an empty view box).
  SceneChanged();
}

void TQldVirtualImg::SetOrgBoxXYWH(double AX, double AY, double AW, double AH) {
  SetOrgBox(TRectF{AX, AY, AX + AW, AY + AH});
}

void TQldVirtualImg::SwapOrgBoxAxes() {
  OrgBox = TRectF{OrgBox.Left, OrgBox.Top, OrgBox.Left + HeightOf(OrgBox), OrgBox.Top + WidthOf(OrgBox)};
  SceneChanged();
}

TQldVirtualImg::TViewMemory& TQldVirtualImg::ViewMemory() {
  if (!FViewMemory) FViewMemory = std::make_unique<TViewMemory>();
  return *FViewMemory;
}

void TQldVirtualImg::ShiftZoomStart(double DX, double DY) {
  // No gesture started yet: its start is set whole when one begins.
  if (!FViewMemory) return;
  TViewMemory& m = *FViewMemory;
  m.ZoomStartBox = Shifted(m.ZoomStartBox, -DX, -DY);
  m.ZoomPivot = TPointF{m.ZoomPivot.X - DX, m.ZoomPivot.Y - DY};
}

void TQldVirtualImg::BeginZoom(const TRectF& Box, TPointF Pivot) {
  TViewMemory& m = ViewMemory();
  m.ZoomStartBox = Box;
  m.ZoomPivot = Pivot;
}

void TQldVirtualImg::ZoomAbout(double F) {
  const TViewMemory& m = ViewMemory();
  const TRectF& b = m.ZoomStartBox;
  const TPointF& p = m.ZoomPivot;
  SetOrgBox(TRectF{(b.Left - p.X) * F + p.X, (b.Top - p.Y) * F + p.Y, (b.Right - p.X) * F + p.X,
                   (b.Bottom - p.Y) * F + p.Y});
}

void TQldVirtualImg::CommitOffset() {
  const double dx = OrgBox.Left, dy = OrgBox.Top;
  // Nothing to fold in: only the fit (the physics model asks this of every
  // picture several times a step).
  if (dx == 0 && dy == 0) {
    FitContent();
    return;
  }
  if (!std::isfinite(X + dx) || !std::isfinite(Y + dy)) return;
  // The view box moves with the org box, so that a kind that fits nothing
  // stays where it was on screen too.
  const TRectF view = Shifted(GetViewBox(), -dx, -dy);
  SetPosF(X + dx, Y + dy);
  OrgBox = TRectF{0, 0, OrgBox.Right - dx, OrgBox.Bottom - dy};
  SetViewBox(view);
  SceneChanged();
  ShiftZoomStart(dx, dy);
  FitContent();
}

TRectF TQldVirtualImg::GetGroupBox() {
  // CommitOffset ends with the fit; without an offset the fit alone.
  if (OrgBox.Left != 0 || OrgBox.Top != 0) CommitOffset();
  FitContent();
  return FittedGroupBox();
}

TRectF TQldVirtualImg::FittedGroupBox() const {
  const TRectF v = GetViewBox();
  return TRectF{X, Y, X + WidthOf(v), Y + HeightOf(v)};
}

void TQldVirtualImg::SetGroupBox(const TRectF& R) {
  if (!Finite(R)) return;
  const double dx = R.Left - X, dy = R.Top - Y;
  SetPosF(R.Left, R.Top);
  SetOrgBox(TRectF{0, 0, WidthOf(R), HeightOf(R)});
  ShiftZoomStart(dx, dy);
  FitContent();
}

void TQldVirtualImg::RestoreGroupBox() {
  const TRectF was = GetLocalBoundsF();
  const double x = X, y = Y;
  InvalidateRectF(was);
  SetGroupBox(GroupBox);
  // A member that did not move (a group fixed before anything moved it)
  // has its area marked already.
  if (X != x || Y != y || !(GetLocalBoundsF() == was)) Invalidate();
}

void TQldVirtualImg::MoveBy(int32_t DX, int32_t DY) { MoveBy(static_cast<double>(DX), static_cast<double>(DY)); }

void TQldVirtualImg::MoveBy(double DX, double DY) {
  CommitOffset();
  SetPosF(X + DX, Y + DY);
  FitContent();
}

void TQldVirtualImg::PlaceBeside(TQldVirtualImg& Other) {
  const TRectF mine = GetViewBox(), theirs = Other.GetViewBox();
  const double qx = Other.X + theirs.Left - mine.Left;
  const double qy = Other.Y + theirs.Top - mine.Top;
  const double y = Low::Random(2) == 0 ? qy - HeightOf(mine) : qy + HeightOf(mine);
  const double x = Low::Random(2) == 0 ? qx - WidthOf(mine) : qx + WidthOf(mine);
  SetPosF(x, y);
  CommitOffset();
  Other.CommitOffset();
}

void TQldVirtualImg::AssignView(const TQldVirtualImg& Other) {
  SetPosF(std::floor(Other.X), std::floor(Other.Y));
  SetOrgBox(Other.OrgBox);
  SetVisible(true);
}

void TQldVirtualImg::PushView() {
  TViewMemory& m = ViewMemory();
  m.SavedOrgBox = OrgBox;
  m.SavedBounds = GetBoundsRectF();
  m.ViewSaved = true;
}

void TQldVirtualImg::PopView() {
  if (!FViewMemory || !FViewMemory->ViewSaved) return;
  // Copied: the moves below must not read through the block.
  const TRectF org = FViewMemory->SavedOrgBox, bounds = FViewMemory->SavedBounds;
  Invalidate();
  SetOrgBox(org);
  SetBoundsRectF(bounds);
  FitContent();
  Invalidate();
}

std::unique_ptr<TPixelMap> TQldVirtualImg::TintFilter(const TPixelMap& Map) const {
  const auto* argb = dynamic_cast<const TPixelMapARGB*>(&Map);
  if (!argb) return nullptr;
  std::unique_ptr<TPixelMapARGB> copy = TPixelMap::CreateCopy(*argb);
  copy->RecolorTemplate(Color, Down ? LineColor : FaceColor, false);
  return copy;
}

// ---- Content -------------------------------------------------------------------------------------

void TQldVirtualImg::DrawContent(const TRectF& Box, TPixelMap& Map, int32_t Mode, float Opacity, bool Filtered) {
  TPixelMap* target = FContext.Target;
  if (!target || target->IsEmpty() || !(Opacity > 0)) return;
  std::unique_ptr<TPixelMap> filtered;
  if (Filtered && OnFilter) filtered = OnFilter(Map);
  TPixelMap& shown = filtered ? *filtered : Map;
  if (shown.IsEmpty()) return;
  const double s = FContext.Scale;
  const double scale = WidthOf(Box) / shown.Width() * s;
  // DrawRect refuses a scale this close to 0; such a picture covers no pixel.
  if (!(scale > 1e-9) || !std::isfinite(scale)) return;
  const TSmoothScope smooth(shown, SmoothEnlarging);
  target->DrawRect(shown, 0, 0, shown.Width(), shown.Height(), (Box.Left + FContext.OffsetX) * s,
                   (Box.Top + FContext.OffsetY) * s, scale, Opacity, Mode);
}

void TQldVirtualImg::DrawCaption() {
  TPixelMap* target = FContext.Target;
  if (!target || target->IsEmpty() || !CaptionShown || Caption.empty()) return;
  constexpr int32_t Pixels = 12, Band = Pixels * 3 / 2;
  const TRectF v = GetViewBox();
  const double s = FContext.Scale;
  const double left = (v.Left + FContext.OffsetX) * s, right = (v.Right + FContext.OffsetX) * s;
  const double top = (v.Top + FContext.OffsetY) * s, bottom = (v.Bottom + FContext.OffsetY) * s;
  if (!(right - left >= 2 * Pixels) || !(bottom - top >= Band)) return;
  // The band inside the box, cut to the target.
  const double x0 = std::max(left, 0.0), x1 = std::min(right, static_cast<double>(target->Width()));
  const double y0 = std::max(bottom - Band, 0.0), y1 = std::min(bottom, static_cast<double>(target->Height()));
  if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1)) return;
  const int32_t x = Low::Floor32(x0), y = Low::Floor32(y0);
  const int32_t w = Low::Floor32(x1) - x, h = Low::Floor32(y1) - y;
  if (w <= 0 || h <= 0) return;
  // The text's cell 2 pixels in from the box's bottom-left corner.
  const double textX = std::max(left + 2 - x, -1e6), textY = std::max(bottom - Band - y, -1e6);
  const TextRaster::TMask mask = TextRaster::DrawText(w, h, Low::Floor32(textX), Low::Floor32(textY), Caption, Pixels);
  if (mask.Width != w || mask.Height != h) return;
  const TColor was = target->GetColor();
  for (const auto& [shift, colour] : {std::pair{1, TColor{0x000000}}, std::pair{0, TColor{0xFFFFFF}}}) {
    target->SetColor(colour);
    for (int32_t my = 0; my + shift < h; ++my)
      for (int32_t mx = 0; mx + shift < w; ++mx)
        if (const uint8_t c = mask.At(mx, my)) target->BlendPixel(x + mx + shift, y + my + shift, c * 257);
  }
  target->SetColor(was);
}

// ---- Registration ------------------------------------------------------------------------------

namespace QldVirtualImg {

void RegisterClasses() {
  TQuelda::RegisterClass<TQldVView>();
  TQuelda::RegisterClass<TQldVImg>();
  TQuelda::RegisterClass<TQldVCel>();
  TQuelda::RegisterClass<TQldViPack>();
  TQuelda::RegisterClass<TQldControl>();
}

} // namespace QldVirtualImg
