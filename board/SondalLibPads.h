#pragma once
// The tool pads of the drawing board (unit SondalLib): small views of their
// own scene, holding a title picture and caption buttons, that act on the
// board they are connected to through the node graph.
//
// - TQldSondalPad ("QldSondalPad"), the base of every pad: a press activates
//   the pad, the title shows whether it is active, and SetSize rebuilds the
//   pad's whole scene, so every pad builds its items after the base's
//   SetSize. The routines that add buttons set names and captions through
//   setters: they never run the text they are given as a script.
//
// What a pad keeps of its scene it holds weakly (TQueldaRef): SetSize frees
// the scene and takes it again.

#include <cstdint>
#include <string>
#include <string_view>

#include "board/SondalLibButtons.h"
#include "board/SondalLibControl.h"
#include "foundation/Color.h"
#include "items/SimpleQueldeImg.h"

class TQldSondalPad : public TQldSondalControl {
public:
  using TQldSondalControl::TQldSondalControl;
  static constexpr std::string_view StaticKind() { return "QldSondalPad"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  using TButtonClick = TQldBtn::TClickEvent;

  // The title's colours: graded from white to grey while the pad is active,
  // grey while it is not.
  static constexpr TColor ActiveLeft = 0xFFFFFF;
  static constexpr TColor Inactive = Color::RGB(160, 160, 160);

  // The inherited press, then SetActive(true): pressing anywhere on a pad
  // activates it.
  void DoPress() override;
  // Inherited, then DrawBackground and the pad's scene refreshed.
  void SetActive(bool Value) override;
  // The view's SetSize; every item of the pad's scene freed; Title ("title",
  // at (0, 0)) made at the pad's size (as much of it as the view shows);
  // DrawBackground; EnsureId.
  void SetSize(int32_t AW, int32_t AH) override;
  // The pad's file name relative to its folder, as for every view; a pad
  // made without a file answers its Id, so that links to it read back.
  std::string GetId() const override;

  // Every pixel of Title: while active, column x graded from white at 0 to
  // grey at the last column (Color::GradientColor over the title's width),
  // else grey. Nothing without a title.
  void DrawBackground();
  // A pad whose Id is empty takes the first of pad00000, pad00001, ... that
  // no item of the whole tree uses.
  void EnsureId();
  // A new button of the pad's scene named AName, W x H at (X, Y), with the
  // caption, toggle kind and down state given, and OnClick when given.
  TQldBtn* AddButton(const std::string& AName, const std::string& ACaption, int32_t AX, int32_t AY, int32_t AW,
                     int32_t AH, int32_t AToggle, bool ADown, const TButtonClick& OnClick);
  // For each caption of the ";"-separated Captions, in order: a button child
  // of AParent named AName, W x H at the running position (from (X, Y),
  // stepped by (DX, DY)), its caption at (CapX, CapY), the toggle kind, the
  // face colour, down exactly when its caption is Current, and OnClick when
  // given. Nothing without a parent.
  void AddButtonRow(TQuelda* AParent, const std::string& AName, std::string_view Captions,
                    std::string_view Current, int32_t AX, int32_t AY, int32_t AW, int32_t AH, int32_t DX, int32_t DY,
                    int32_t AToggle, const TButtonClick& OnClick, int32_t CapX, int32_t CapY, TColor Face);
  // A picture item of the pad's scene made by Script (the pad's own text),
  // its picture replaced by Text rendered W x H (the item takes that size).
  TQldImg* AddTitleText(std::string_view Script, const std::string& Text, int32_t AW, int32_t AH);

  // The title picture; nil before the first SetSize.
  TQldImg* GetTitle() const;
  // The root of the pad's scene (the view's mat).
  TQuelda* Scene() const { return Mat.get(); }
  // The pad's scene repainted where it shows.
  void RefreshScene();

private:
  TQueldaRef FTitle;
};
