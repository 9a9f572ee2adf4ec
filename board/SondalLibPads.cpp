#include "board/SondalLibPads.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Color.h"
#include "foundation/pixelmap.h"

// ---- TQldSondalPad ----------------------------------------------------------------------------

void TQldSondalPad::DoPress() {
  TQldSondalControl::DoPress();
  SetActive(true);
}

void TQldSondalPad::SetActive(bool Value) {
  const TQueldaRef self(this);
  TQldSondalControl::SetActive(Value);
  // Deactivating the peers runs their handlers, which may free this pad.
  if (!self) return;
  DrawBackground();
  RefreshScene();
}

void TQldSondalPad::SetSize(int32_t AW, int32_t AH) {
  TQldSondalControl::SetSize(AW, AH);
  if (!Mat) return;
  Mat->DeleteChildren();
  auto* title = Mat->NewChild<TQldImg>("name(title);pos(0,0)");
  FTitle = TQueldaRef(title);
  // The title fills what the view shows: the content, which the view keeps
  // to its largest side.
  title->SetSize(std::max(0, ContentWidth()), std::max(0, ContentHeight()));
  DrawBackground();
  EnsureId();
}

std::string TQldSondalPad::GetId() const {
  std::string id = TQldSondalControl::GetId();
  return id.empty() ? Id : id;
}

void TQldSondalPad::DrawBackground() {
  TQldImg* title = GetTitle();
  if (!title || !title->Map || title->Map->IsEmpty()) return;
  TPixelMapRGB& map = *title->Map;
  const int32_t w = map.Width(), h = map.Height();
  if (!IsActive()) {
    map.SetColor(Inactive);
    map.Clear();
    return;
  }
  // One row of the gradient, copied down.
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int32_t x = 0; x < w; ++x) {
    const TColor c = Color::GradientColor(ActiveLeft, Inactive, x, w);
    uint8_t* p = row.data() + 3 * static_cast<size_t>(x);
    p[0] = Color::BlueOf(c);
    p[1] = Color::GreenOf(c);
    p[2] = Color::RedOf(c);
  }
  for (int32_t y = 0; y < h; ++y) std::memcpy(map.ScanLine(y), row.data(), row.size());
}

void TQldSondalPad::EnsureId() {
  if (!Id.empty()) return;
  int32_t counter = 0;
  SetId(Root()->MakeUniqueId("pad", 5, counter));
}

TQldBtn* TQldSondalPad::AddButton(const std::string& AName, const std::string& ACaption, int32_t AX, int32_t AY,
                                  int32_t AW, int32_t AH, int32_t AToggle, bool ADown,
                                  const TButtonClick& OnClick) {
  if (!Mat) return nullptr;
  auto* b = Mat->NewChild<TQldBtn>();
  b->Name = AName;
  b->SetSize(AW, AH);
  b->SetPosF(AX, AY);
  b->SetCaption(ACaption);
  b->SetToggle(AToggle);
  b->SetDown(ADown);
  if (OnClick) b->SetOnClick(OnClick);
  return b;
}

void TQldSondalPad::AddButtonRow(TQuelda* AParent, const std::string& AName, std::string_view Captions,
                                 std::string_view Current, int32_t AX, int32_t AY, int32_t AW, int32_t AH,
                                 int32_t DX, int32_t DY, int32_t AToggle, const TButtonClick& OnClick, int32_t CapX,
                                 int32_t CapY, TColor Face) {
  if (!AParent || Captions.empty()) return;
  int32_t x = AX, y = AY;
  size_t from = 0;
  while (from <= Captions.size()) {
    size_t to = Captions.find(';', from);
    if (to == std::string_view::npos) to = Captions.size();
    const std::string_view caption = Captions.substr(from, to - from);
    auto* b = AParent->NewChild<TQldBtn>();
    b->Name = AName;
    b->SetSize(AW, AH);
    b->SetPosF(x, y);
    b->SetCaptionPosX(CapX);
    b->SetCaptionPosY(CapY);
    b->SetToggle(AToggle);
    b->SetFaceColor(Face);
    b->Down = caption == Current;
    b->SetCaption(std::string(caption));
    if (OnClick) b->SetOnClick(OnClick);
    x += DX;
    y += DY;
    from = to + 1;
  }
}

TQldImg* TQldSondalPad::AddTitleText(std::string_view Script, const std::string& Text, int32_t AW, int32_t AH) {
  if (!Mat) return nullptr;
  auto* t = Mat->NewChild<TQldImg>(Script);
  t->RenderText(AW, AH, Text);
  return t;
}

TQldImg* TQldSondalPad::GetTitle() const { return dynamic_cast<TQldImg*>(FTitle.Get()); }

void TQldSondalPad::RefreshScene() {
  if (Mat) Mat->Refresh();
}
