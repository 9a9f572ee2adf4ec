#pragma once
// Buttons of the tool pads (unit SondalLib): TQldBtn ("QldBtn"), a caption
// button drawn with the 8 x 7 glyph font that behaves as a push button, a
// toggle or a radio button and calls OnClick with a tag; and the free
// routines that add resource pictures to a pad and look buttons up by name.
//
// A radio group is the set of sibling radio buttons that share one Name. A
// button whose parent is a button presses and releases its parent too, so a
// click reaches every button of the chain, the innermost first.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/ANK88qld.h"
#include "items/SimpleQueldeCel.h"
#include "items/SimpleQueldeImg.h"

class TQldBtn : public TQldImg {
public:
  using TQldImg::TQldImg;
  static constexpr std::string_view StaticKind() { return "QldBtn"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  using TClickEvent = std::function<void(TQldBtn* Sender, void* Tag)>;

  // What a button does when pressed and released.
  static constexpr int32_t PushButton = 0;    // down while held
  static constexpr int32_t ToggleButton = 1;  // each click flips it
  static constexpr int32_t RadioButton = 2;   // stays down, releases its group

  // Inherited; grey face (80, 80, 80), teal while down (80, 180, 170), white
  // caption at (2, 2); a push button, up, enabled, no OnClick.
  void Create() override;
  // Inherited statements, then "CaptionPos"(X, Y) (0 for what is not a
  // number), "CaptionCol"(R, G, B) (255 for what is not a number, each
  // clamped), "Caption"(text, one pair of quotes removed), "toggle"(N) (0
  // for what is not a number) and "down"(N) (down for 1 only).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, "wipe;", "CaptionPos", "CaptionCol", "toggle",
  // "down" and, with a caption, "caption" with the text in double quotes.
  std::string GetScript() override;
  // Inherited; RenderButton.
  void Loaded() override;
  // When enabled: Hot follows the pointer, RenderButton, Refresh.
  void MouseEnter() override;
  void MouseLeave() override;
  // Down := Value, RenderButton, Refresh.
  void SetDown(bool Value) override;

  // The face (FaceColor while down, else Color) and the caption into the
  // button's map, at opacity 0.9 while hot, else 0.7; a backslash in the
  // caption starts a second line 10 pixels lower (only the first one does).
  // Nothing without a map.
  void RenderButton();
  void SetCaption(const std::string& Text);
  void SetCaptionPosX(int32_t X) { CaptionPosX = X; }
  void SetCaptionPosY(int32_t Y) { CaptionPosY = Y; }
  // Toggle := N; a toggle button starts unlatched.
  void SetToggle(int32_t N);
  void SetOnClick(TClickEvent Handler) { OnClick = std::move(Handler); }
  void SetTag(void* P) { Tag = P; }
  void SetEnabled(bool Value) { Enabled = Value; }

  // Press: a push button goes down, a toggle goes down and flips its latch,
  // a radio button releases the radio buttons of its Name among its
  // siblings and goes down. Then the parent button, when there is one.
  // Nothing for a disabled button (nor for its parents).
  void Press();
  // Release: a push button goes up, a toggle to its latch, a radio button
  // stays down; then OnClick(button, Tag); then the parent button, while
  // the button still exists. Nothing for a disabled button.
  void Release();
  // The button's own pointer handler: Press on a primary press, Release on
  // a primary release, when enabled.
  static void HandleButtonPointing(TQuelda* Sender, TPoint Pt, TPointF PtF, TPointingMsg* Msg);

  int32_t PenX = 0;
  int32_t PenY = 0;
  TColor CaptionCol = 0xFFFFFF;
  std::string Caption;
  int32_t CaptionPosX = 2;
  int32_t CaptionPosY = 2;
  bool Hot = false;
  int32_t Toggle = PushButton;
  bool Latched = false;
  TClickEvent OnClick;
  void* Tag = nullptr;
  bool Enabled = true;
  TAnk88 Font;

private:
  // The button's own part of Press and Release.
  void PressSelf();
  void ReleaseSelf();
};

namespace SondalLib {

// A new picture child of Parent ("name(img)") showing the picture resource
// ResourceName at (X, Y), opacity 1 (within a load past its budget of blank
// pixels: its size without the picture); nil, nothing added, when there is
// no such resource.
TQldImg* AddResourceImage(TQuelda* Parent, const std::string& ResourceName, int32_t X, int32_t Y);
// The same as a cel ("name(btncel)") whose pixels of the top-left pixel's
// colour are transparent.
TQldCel* AddResourceCel(TQuelda* Parent, const std::string& ResourceName, int32_t X, int32_t Y);
// Over the whole tree of Item, from its root in pre-order: the last button
// named Name (exactly) that is down. Raises EAssertionFailed, naming the
// check, when there is none.
TQldBtn* FindDownButton(TQuelda* Item, std::string_view Name);
// The last button of Item's tree named Name whose caption is Caption.
// Raises EAssertionFailed, naming the check, when there is none.
TQldBtn* FindButton(TQuelda* Item, std::string_view Name, std::string_view Caption);

} // namespace SondalLib
