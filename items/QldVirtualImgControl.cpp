// TQldControl (description, view box, texts and frame) and the control-group
// queries of TQldVirtualImg.

#include "items/QldVirtualImgControl.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "foundation/QueldeText.h"
#include "foundation/pixelmap.h"
#include "items/QldLink.h"
#include "items/QldVirtualImgPack.h"

namespace {

// A size of the description: an integer, 100 when missing or not a number.
int32_t SizeValue(const std::string& Text) { return QueldeLow::StrToIntDef(Text, 100); }

} // namespace

// ---- TQldControl ---------------------------------------------------------------------------------

void TQldControl::Create() {
  TQldVirtualImg::Create();
  OnFilter = [this](const TPixelMap& Map) { return TintFilter(Map); };
}

std::string TQldControl::GetId() const { return FileId(); }

void TQldControl::LoadFromFile(const std::string& AFileName) {
  SetFileName(AFileName);
  LoadDescription();
}

void TQldControl::ApplyDescription() {
  TQldVirtualImg::ApplyDescription();
  const std::string section = GetDescriptionTag("quelde");
  Label = QueldeLow::ValueOf(section, "caption");
  Hint = QueldeLow::ValueOf(section, "hint");
  SetSize(SizeValue(QueldeLow::ValueOf(section, "width")), SizeValue(QueldeLow::ValueOf(section, "height")));
}

TRectF TQldControl::GetViewBox() const { return OrgBox; }

void TQldControl::SetViewBox(const TRectF& R) {
  if (!std::isfinite(R.Left) || !std::isfinite(R.Top) || !std::isfinite(R.Right) || !std::isfinite(R.Bottom) ||
      R == OrgBox)
    return;
  OrgBox = R;
  SceneChanged();
}

TControlTextLayout TQldControl::TextLayout(int32_t AW, int32_t AH) {
  TControlTextLayout t;
  const int32_t tw = AW - 2, th = AH - 2;
  if (tw < 2 || th < 2) return t;
  t.LabelW = tw;
  t.LabelH = th >= 44 ? th - 13 : th <= 30 ? th : 30;
  if (th >= 44) {
    t.HintW = tw;
    t.HintH = 13;
  }
  return t;
}

namespace {

// Text rendered W x H (black on white) laid over Target at (X, Y) at opacity
// 0.6. The text starts at the map's left edge, so the map is cut where it
// would pass the target's right edge: a control seen very close renders no
// more than shows.
void LayText(TPixelMap& Target, double X, double Y, int32_t W, int32_t H, const std::string& Text) {
  if (W <= 0 || H <= 0 || X >= Target.Width() || Y >= Target.Height() || X + W <= 0 || Y + H <= 0) return;
  const int32_t shown = static_cast<int32_t>(std::min<double>(W, std::ceil(Target.Width() - X)));
  std::unique_ptr<TPixelMapRGB> m = QldIo::TextToPixelMap(shown, H, Text);
  if (!m || m->IsEmpty()) return;
  Target.DrawRect(*m, 0, 0, m->Width(), m->Height(), X, Y, 1.0, 0.6f, -1);
}

} // namespace

void TQldControl::DrawDraftTransformed(TPointF, TRectF, double, int32_t, double) {
  TPixelMap* target = FContext.Target;
  if (!target) return;
  const TRectF v = GetViewBox();
  const TPointF p = MapPoint(TPointF{v.Left, v.Top});
  const double s = FContext.Scale;
  const TControlTextLayout t = TextLayout(Low::Round32((v.Right - v.Left) * s), Low::Round32((v.Bottom - v.Top) * s));
  LayText(*target, p.X + 1, p.Y + 1, t.LabelW, t.LabelH, Label);
  if (t.HintH > 0) LayText(*target, p.X + 1, p.Y + t.LabelH, t.HintW, t.HintH, Hint);
  SetDrawColor(Down ? Color::RGB(0, 255, 0) : Color::RGB(60, 60, 60));
  FContext.LineAlpha = 0.6f;
  FrameRectF(TPointF{v.Left, v.Top}, TPointF{v.Right, v.Bottom});
}

// ---- Control groups ---------------------------------------------------------------------------

namespace {

// Every virtual image of Root's tree whose ControlName is Name, appended to
// Group in pre-order.
template <class List>
void CollectControlGroup(TQuelda* Root, const std::string& Name, List& Group) {
  for (TQuelda* q = Root; q; q = Root->NextInTree(q)) {
    // Pictures and links, most of a scene, by their exact type without a
    // cast.
    const std::type_info& type = typeid(*q);
    if (type == typeid(TQldLink)) continue;
    auto* v = type == typeid(TQldViPack) ? static_cast<TQldViPack*>(q) : dynamic_cast<TQldVirtualImg*>(q);
    if (v && v->ControlName == Name) Group.push_back(v);
  }
}

} // namespace

TQlds TQldVirtualImg::GetControlGroup() {
  TQlds group;
  if (!ControlName.empty()) CollectControlGroup(Root(), ControlName.str(), group);
  return group;
}

void TQldVirtualImg::GetControlGroup(std::vector<TQldVirtualImg*>& Group) {
  Group.clear();
  if (!ControlName.empty()) CollectControlGroup(Root(), ControlName.str(), Group);
}

TQldControl* TQldVirtualImg::FindControl() {
  if (ControlName.empty()) return nullptr;
  TQuelda* root = Root();
  for (TQuelda* q = root; q; q = root->NextInTree(q))
    if (auto* c = dynamic_cast<TQldControl*>(q); c && c->GetId() == ControlName) return c;
  return nullptr;
}
