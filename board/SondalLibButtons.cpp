/*
 * Draws a caption button into its own picture, turns pointer messages into presses and releases,
 * and adds resource pictures to a pad. A pointer message reaches the button's handler, which
 * starts a walk up the chain of parent buttons; each step changes Down, which repaints the
 * picture, and a release also runs the click handler. Down is what shows, while Latched remembers
 * where a toggle comes to rest. Code that sets a caption or colour field directly must call
 * RenderButton afterwards, since the picture is painted from the fields only then.
 */
#include "board/SondalLibButtons.h"

#include <unordered_map>

#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "platform/Resources.h"

void TQldBtn::Create() {
  TQldImg::Create();
  SetColor(Color::RGB(80, 80, 80));
  SetFaceColor(Color::RGB(80, 180, 170));
  CaptionCol = 0xFFFFFF;
  CaptionPosX = 2;
  CaptionPosY = 2;
  OnPointing = HandleButtonPointing;
  OnClick = nullptr;
  Tag = nullptr;
  Toggle = PushButton;
  Down = false;
  Enabled = true;
}

void TQldBtn::ParseStatement(std::string& Statement) {
  TQldImg::ParseStatement(Statement);
  if (Statement.empty()) return;
  std::string a[3];
  if (QueldeLow::ParseCall("CaptionPos", 2, Statement, a)) {
    CaptionPosX = QueldeLow::StrToIntDef(a[0], 0);
    CaptionPosY = QueldeLow::StrToIntDef(a[1], 0);
  } else if (QueldeLow::ParseCall("CaptionCol", 3, Statement, a)) {
    CaptionCol = Color::RGBClamped(QueldeLow::StrToIntDef(a[0], 255), QueldeLow::StrToIntDef(a[1], 255),
                                   QueldeLow::StrToIntDef(a[2], 255));
  } else if (QueldeLow::ParseCall("Caption", 1, Statement, a)) {
    Caption = Quelda::QuotedValue("Caption", a[0]);
  } else if (QueldeLow::ParseCall("toggle", 1, Statement, a)) {
    SetToggle(QueldeLow::StrToIntDef(a[0], 0));
  } else if (QueldeLow::ParseCall("down", 1, Statement, a)) {
    SetDown(QueldeLow::StrToIntDef(a[0], 0) == 1);
  } else {
    // Leaving Statement as it is tells the caller that nothing here took it; a statement that was
    // taken is emptied below.
    return;
  }
  Statement.clear();
}

std::string TQldBtn::GetScript() {
  std::string s = TQldImg::GetScript();
  s += "wipe;";
  s += QueldeLow::FormatCall("CaptionPos", {CaptionPosX, CaptionPosY}, 3);
  // Written as three decimal parts because the parser reads three: the default 0xFFFFFF gives 255,
  // 255, 255.
  s += QueldeLow::FormatCall("CaptionCol",
                             {static_cast<int32_t>(Color::RedOf(CaptionCol)),
                              static_cast<int32_t>(Color::GreenOf(CaptionCol)),
                              static_cast<int32_t>(Color::BlueOf(CaptionCol))},
                             3);
  s += QueldeLow::FormatCall("toggle", {Toggle}, 3);
  s += Down ? "down(1);" : "down(0);";
  if (!Caption.empty()) s += QueldeLow::FormatCall("caption", {Quelda::QuotedArg("caption", Caption)}, 3);
  return s;
}

void TQldBtn::Loaded() {
  TQldImg::Loaded();
  // The caption statements only store their values, so the finished set is painted here once.
  RenderButton();
}

void TQldBtn::MouseEnter() {
  TQldImg::MouseEnter();
  if (!Enabled) return;
  Hot = true;
  RenderButton();
  Refresh();
}

void TQldBtn::MouseLeave() {
  TQldImg::MouseLeave();
  if (!Enabled) return;
  Hot = false;
  RenderButton();
  Refresh();
}

void TQldBtn::SetDown(bool Value) {
  Down = Value;
  RenderButton();
  Refresh();
}

void TQldBtn::RenderButton() {
  if (!Map) return;
  SetOpacity(Hot ? 0.9f : 0.7f);
  TPixelMapRGB& map = *Map;
  map.SetColor(Down ? FaceColor : Color);
  map.Clear();
  // Both lines are views into Caption, not copies, so Caption must not change before the text is
  // drawn. "Save\As" gives "Save" and "As"; in "a\b\c" the second line is "b\c".
  std::string_view line1 = Caption, line2;
  if (const size_t p = line1.find('\\'); p != std::string_view::npos) {
    line2 = line1.substr(p + 1);
    line1 = line1.substr(0, p);
  }
  map.SetColor(CaptionCol);
  Font.OnPixel = [&map](int32_t X, int32_t Y) { map.SetPixel(X, Y); };
  PenX = CaptionPosX;
  PenY = CaptionPosY;
  Font.TextOut(line1, PenX, PenY);
  if (!line2.empty()) {
    PenY = CaptionPosY + 10;
    Font.TextOut(line2, PenX, PenY);
  }
  // The callback refers to the current map, so it is dropped before that map could be replaced.
  Font.OnPixel = nullptr;
}

void TQldBtn::SetCaption(const std::string& Text) {
  Caption = Text;
  RenderButton();
  Refresh();
}

void TQldBtn::SetToggle(int32_t N) {
  Toggle = N;
  if (N == ToggleButton) Latched = false;
}

void TQldBtn::PressSelf() {
  switch (Toggle) {
    case PushButton:
      SetDown(true);
      break;
    case ToggleButton:
      SetDown(true);
      // From unlatched, the first press sets Latched and the release leaves the button down; the
      // second press clears it and the release lets the button up.
      Latched = !Latched;
      break;
    case RadioButton:
      // The loop starts at the first sibling and so lifts this button as well; it has to go down
      // after the loop, not before.
      for (TQuelda* q = FirstSibling(); q; q = q->NextSibling())
        if (auto* b = dynamic_cast<TQldBtn*>(q); b && b->Toggle == RadioButton && b->Name == Name) b->SetDown(false);
      SetDown(true);
      break;
    default:
      break;
  }
}

void TQldBtn::ReleaseSelf() {
  switch (Toggle) {
    case PushButton:
      SetDown(false);
      break;
    case ToggleButton:
      SetDown(Latched);
      break;
    case RadioButton:
      SetDown(true);
      break;
    default:
      break;
  }
}

// The walk ends at the first parent that is disabled or no button; the buttons below it stay
// pressed.
void TQldBtn::Press() {
  // Up the chain of buttons without recursion: the depth is the file's.
  for (TQldBtn* b = this; b && b->Enabled; b = dynamic_cast<TQldBtn*>(b->Parent())) b->PressSelf();
}

void TQldBtn::Release() {
  TQueldaRef next(this);
  while (auto* b = dynamic_cast<TQldBtn*>(next.Get())) {
    if (!b->Enabled) return;
    // The state settles before the handler runs, so a handler that reads Down sees the toggle's or
    // radio button's final value.
    b->ReleaseSelf();
    if (b->OnClick) {
      // The handler may free the button, and its own copy with it.
      const TClickEvent handler = b->OnClick;
      const TQueldaRef self(b);
      handler(b, b->Tag);
      if (!self) return;
    }
    // The parent is read after the handler, while the button is known to exist, and is held by a
    // reference that can be tested, not a bare pointer.
    next = TQueldaRef(dynamic_cast<TQldBtn*>(b->Parent()));
  }
}

void TQldBtn::HandleButtonPointing(TQuelda* Sender, TPoint, TPointF, TPointingMsg* Msg) {
  auto* b = dynamic_cast<TQldBtn*>(Sender);
  if (!b || !Msg || !b->Enabled) return;
  if (Msg->Kind == 0 && Msg->PrimaryDown)
    b->Press();
  else if (Msg->Kind == 2)
    b->Release();
}

namespace SondalLib {

namespace {

// The last button of Item's tree, from its root in pre-order, that Match
// takes.
template <class FMatch>
TQldBtn* LastButton(TQuelda* Item, FMatch Match) {
  if (!Item) return nullptr;
  // Starting at the root lets a caller pass any item of the pad, not just its top.
  TQuelda* root = Item->Root();
  TQldBtn* found = nullptr;
  for (TQuelda* q = root; q; q = root->NextInTree(q))
    if (auto* b = dynamic_cast<TQldBtn*>(q); b && Match(*b)) found = b;
  return found;
}

// The picture of the resource Name, decoded once for each content it has:
// every pad built adds the same few icons again. Nil when there is no such
// resource or it is no picture. Main thread only, as the items are.
const TPixelMapRGB* ResourcePicture(const std::string& Name) {
  struct TDecoded {
    std::string Bytes;
    std::unique_ptr<TPixelMapRGB> Map;
  };
  static std::unordered_map<std::string, TDecoded> decoded;
  std::string bytes;
  if (Name.empty() || !Resources::Find(Name, bytes)) return nullptr;
  // The map's entries do not move when others are added, so a returned picture stays valid until
  // the same name is decoded again with other bytes.
  TDecoded& d = decoded[Name];
  // A name whose last decoding gave no picture is tried again on each call.
  if (d.Bytes != bytes || !d.Map) {
    d.Map = QldIo::MapAs<TPixelMapRGB>(QldIo::ResourceToPixelMap(&TPixelMapRGB::Make, Name));
    d.Bytes = std::move(bytes);
  }
  return d.Map && !d.Map->IsEmpty() ? d.Map.get() : nullptr;
}

} // namespace

TQldImg* AddResourceImage(TQuelda* Parent, const std::string& ResourceName, int32_t X, int32_t Y) {
  if (!Parent) return nullptr;
  const TPixelMapRGB* m = ResourcePicture(ResourceName);
  // Looked up before the child is made, so a failure leaves Parent unchanged.
  if (!m) return nullptr;
  auto* img = Parent->NewChild<TQldImg>("name(img)");
  img->SetSize(m->Width(), m->Height());
  // Past a load's budget the picture has its size without a map.
  if (img->Map) img->Map->CopyBitsFrom(*m);
  img->SetPosF(X, Y);
  img->SetOpacity(1.0f);
  return img;
}

TQldCel* AddResourceCel(TQuelda* Parent, const std::string& ResourceName, int32_t X, int32_t Y) {
  if (!Parent) return nullptr;
  const TPixelMapRGB* m = ResourcePicture(ResourceName);
  if (!m) return nullptr;
  auto* cel = Parent->NewChild<TQldCel>("name(btncel)");
  cel->SetSize(m->Width(), m->Height());
  if (TPixelMapARGB* map = cel->GetPixelMap()) {
    map->ColorFromRGB(*m);
    // Must follow the copy, because the colour to key out is read from the copied corner pixel.
    map->KeyOutCornerColor();
  }
  cel->SetPosF(X, Y);
  cel->SetOpacity(1.0f);
  return cel;
}

TQldBtn* FindDownButton(TQuelda* Item, std::string_view Name) {
  TQldBtn* b = LastButton(Item, [&](const TQldBtn& B) { return B.Down && B.Name == Name; });
  if (!b) throw EAssertionFailed("SondalLib: FindDownButton: no button \"" + std::string(Name) + "\" is down");
  return b;
}

TQldBtn* FindButton(TQuelda* Item, std::string_view Name, std::string_view Caption) {
  // The caption is compared whole, including a backslash that splits it into two lines.
  TQldBtn* b = LastButton(Item, [&](const TQldBtn& B) { return B.Name == Name && B.Caption == Caption; });
  if (!b)
    throw EAssertionFailed("SondalLib: FindButton: no button \"" + std::string(Name) + "\" with the caption \"" +
                           std::string(Caption) + "\"");
  return b;
}

} // namespace SondalLib
