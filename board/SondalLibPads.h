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
// - TQldPalPad ("QldPalPad"), the palette: always 200 x 200, a current
//   colour, a big chip that shows it, a grey row and a grid of colour chips,
//   and a row of density buttons. The folder canvas hooks its colour
//   handler here through IPalettePad.
// - TQldMediumChip ("QldMediumChip"), a button beside the palette that sets
//   or steps the density of the current colour of its tree.
// - TQldComposerPad ("QldComposer"), nine buttons that import meshes and
//   pictures from the boards connected into the pad, and breed them, onto
//   the board the pad is connected to.
// - TQldChunkerPad ("QldChunkerPad"), one button per line of the file
//   "chunknames.txt" in the pad's folder, each inserting the chunk of its
//   name on the board the pad is connected to.
//
// What a pad keeps of its scene it holds weakly (TQueldaRef): SetSize frees
// the scene and takes it again.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/PalettePad.h"
#include "board/SondalLibButtons.h"
#include "board/SondalLibChips.h"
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

class TQldPalPad : public TQldSondalPad, public IPalettePad {
public:
  using TQldSondalPad::TQldSondalPad;
  static constexpr std::string_view StaticKind() { return "QldPalPad"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  static constexpr int32_t Side = 200;
  // The density buttons: caption n stands for density (10 - n) / 10.
  static constexpr std::string_view DensityCaptions = "9;8;7;6;5;4;3;2;1;0";

  // Inherited; exgroup "PalPad"; the stored colour and density 1.0.
  void Create() override;
  // A 200 x 200 pad whatever the size asked: the current colour, the big
  // chip, a grey row of 24 chips from black to white, a grid of 14 rows of
  // 24 colour chips, and the row of density buttons with the "WATER" icon.
  void SetSize(int32_t AW, int32_t AH) override;
  // Inherited statements, then "Color"(R, G, B) and "Density"(D), stored
  // until Loaded; each number clamped to 0..1, what is not a finite number
  // read as 1.
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, then "Color" and "Density" of the current colour.
  std::string GetScript() override;
  // Inherited; the stored colour and density handed to the current colour;
  // the density button of the largest density not above it (within a small
  // tolerance; the smallest one below all of them) shown down.
  void Loaded() override;
  TQldCColor* CurrentColorItem() override;

  // The current colour's OnChange: the big chip takes the colour; then
  // OnColorChange with the pad.
  void CurrentColorChanged();
  // A button named "density" with caption n: the density (10 - n) / 10.
  void DensityButtonClick(TQldBtn* Sender);
  void SetOnColorChange(TColorChange Handler) override { OnColorChange = std::move(Handler); }
  // The current colour, red in the lowest byte; black without one.
  TColor GetColor() const override;
  // The current colour's density; 1 without one.
  float GetDensity() const override;

  // The density button shown down; nil when none.
  TQldBtn* DownDensityButton() const;
  TQuelda* GetBigChip() const { return FRefs ? FRefs->BigChip.Get() : nullptr; }
  TQuelda* GetDensityRow() const { return FRefs ? FRefs->DensityRow.Get() : nullptr; }

  double StoredR = 1.0;
  double StoredG = 1.0;
  double StoredB = 1.0;
  double StoredDensity = 1.0;
  TItemEvent<void(TQuelda* Pad)> OnColorChange;  // a pointer while empty

private:
  TQldCColor* Current() const;
  // Items of the pad's scene, taken again by every SetSize that builds one
  // (a pad past a load's views has none, and no block).
  struct TSceneRefs {
    TQueldaRef CurrentColor;
    TQueldaRef BigChip;
    TQueldaRef DensityRow;
  };
  std::unique_ptr<TSceneRefs> FRefs;
};

class TQldMediumChip : public TQldBtn {
public:
  using TQldBtn::TQldBtn;
  static constexpr std::string_view StaticKind() { return "QldMediumChip"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The media: "W+" thins the colour, "W-" thickens it, "S+" keeps it.
  enum TMedium : uint8_t { WaterPlus = 0, WaterMinus = 1, SolidPlus = 2 };
  static constexpr double Step = 0.05;

  // Inherited; the chip's own pointer handler in place of the button's.
  void Create() override;
  // Grey base, green face, caption at (10, 10), a push button; then sized
  // as a picture.
  void SetSize(int32_t AW, int32_t AH) override;
  // Inherited statements, then "Medium"(W+ | W- | S+, any case); other
  // values leave it. It is not written back.
  void ParseStatement(std::string& Statement) override;
  // The current colour of the chip's tree: the one kept, else the root's
  // descendant named "CurrentColor" when it is a TQldCColor (then kept).
  TQldCColor* GetCurrentColorItem();
  // A primary press sets: W+ 0.05, W- 1.0. A secondary press, or a primary
  // one with Shift, steps by 0.05: W+ down to 0.05, W- up to 1.0. S+ keeps
  // the density. Nothing without a current colour.
  static void HandleMediumPointing(TQuelda* Sender, TPoint Pt, TPointF PtF, TPointingMsg* Msg);

  uint8_t Medium = WaterPlus;

private:
  TQueldaRef FCurrentColor;
};

class TQldComposerPad : public TQldSondalPad {
public:
  using TQldSondalPad::TQldSondalPad;
  static constexpr std::string_view StaticKind() { return "QldComposer"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; exgroup "Composer".
  void Create() override;
  // A 200 x 240 pad: the title "Composer" and a column of nine buttons.
  void SetSize(int32_t AW, int32_t AH) override;
  // On the board the pad is connected to (nothing without one), from the
  // boards connected into the pad, by the sender's name: importmesh,
  // mixmesh, rndmixmesh, adjustmesh, importorg, importcomp, monogenesis,
  // gamogenesis, fullauto. Every button but adjustmesh needs a source
  // board, gamogenesis and fullauto two.
  void ButtonClick(TQldBtn* Sender);
};

class TQldChunkerPad : public TQldSondalPad {
public:
  using TQldSondalPad::TQldSondalPad;
  static constexpr std::string_view StaticKind() { return "QldChunkerPad"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  static constexpr std::string_view NamesFile = "chunknames.txt";
  // Buttons past this many are not made (the pad would pass what a view
  // shows); the lines left are logged.
  static constexpr int32_t MaxButtons = 200;

  // The pad's height: 20 a button + 60, at least 100; 200 wide. A button
  // per line of "chunknames.txt" in the pad's folder: name, then caption
  // after the first comma (the name again when none); the name may be in
  // double quotes. Blank lines are passed over; a line whose name holds a
  // double quote or a control character is skipped with a log line.
  void SetSize(int32_t AW, int32_t AH) override;
  // InsertChunkCel of the sender's name on the board the pad is connected
  // to; nothing without one.
  void ButtonClick(TQldBtn* Sender);
};
