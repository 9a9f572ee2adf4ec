#pragma once
// The painting pads of the drawing board (unit SondalLib): the tool pads
// with which the user paints on the board they are connected to. All three
// belong to the exclusive group "SondalNib", so one of them is active per
// board, and the board asks the active one which face to show on a press.
//
// - TQldCutterPad ("QldCutterPad", title "Leaf"): cuts leaves with the
//   polygon face. Radio groups choose the leaf's pigment synthesis, its
//   diffuse mode, diffusion, colour jitter and pigment command; buttons
//   drive undo and redo, the back paper and the base mesh.
// - TQldStrokePad ("QldStrokePad", title "Stroke"): chooses the nib with
//   which the pen face paints, its synthesis, size, diffusion and jitter.
// - TQldDorvanePad ("QldDorvanePad"): both in one compact pad, by tool type:
//   the leaf tools cut with the polygon face, the pen tools paint with the
//   pen face, and SLIDER shows neither, so presses reach the leaves.
//
// A palette connected into a pad (its active current colour item) gives
// the colour and its density; without one, leaves keep their own colours
// and nibs paint black at full opacity.
//
// Every layout is fixed: SetSize builds it whatever size is asked, freeing
// the old scene first. What a pad keeps of its scene it holds weakly and
// takes again on every SetSize. The button handlers act on the board the
// pad is connected to and do nothing without one.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/SondalLibPads.h"

class TQldSondal;

namespace SondalLib {

// The diffusion of level N (1 to 5) of the cutter and the Dorvane pad; 0
// for any other N.
double DiffusionLevel(int32_t N);

} // namespace SondalLib

class TQldCutterPad : public TQldSondalPad {
public:
  using TQldSondalPad::TQldSondalPad;
  static constexpr std::string_view StaticKind() { return "QldCutterPad"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The radio buttons the pad keeps, in this order: 4 synthesis, 3 air,
  // 5 diffusion, 4 colour jitter, 10 pigment.
  static constexpr int32_t RadioCount = 26;

  // Inherited; exgroup "SondalNib".
  void Create() override;
  // The cutter's layout, 200 x 600, whatever size is asked.
  void SetSize(int32_t AW, int32_t AH) override;
  // "polyface".
  std::string GetFaceName() override;
  // The leaf script of the down buttons: facecol and FaceOpacity (from a
  // connected palette only), Synth, Diffusion, RndColor, DiffuseMode and
  // SproutCmd, each as a leaf writes it.
  std::string BuildLeafScript() override;

  // ---- Button handlers ----------------------------------------------------------------
  void UndoClick(TQldBtn* Sender);
  void RedoClick(TQldBtn* Sender);
  void DeleteTopLeafClick(TQldBtn* Sender);
  // Asks "REDOのための記憶を消しますか?" first; only Yes clears the redo steps.
  void CleanupRedoClick(TQldBtn* Sender);
  void AutoAlphaWhiteClick(TQldBtn* Sender);
  void AutoAlphaBlackClick(TQldBtn* Sender);
  // By the sender's name: the back paper's opacity, wipes and papers, and
  // the base mesh shown, hidden or edited.
  void PaperClick(TQldBtn* Sender);

  // The kept radio button I (see RadioCount); nil once it is gone.
  TQldBtn* Radio(int32_t I) const;

private:
  // Made with the pad's scene: a pad without one (past a load's views) does
  // not carry the references.
  std::unique_ptr<std::array<TQueldaRef, RadioCount>> FRadios;
};

class TQldStrokePad : public TQldSondalPad {
public:
  using TQldSondalPad::TQldSondalPad;
  static constexpr std::string_view StaticKind() { return "QldStrokePad"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; exgroup "SondalNib".
  void Create() override;
  // The stroke pad's layout, 200 x 400, whatever size is asked.
  void SetSize(int32_t AW, int32_t AH) override;
  // "penface".
  std::string GetFaceName() override;
  // The tree line of the nib the down buttons choose (PenType, synth,
  // PenSize, PenSize2, rndcolor), in the palette's colour at its density,
  // else black at 1.0; empty before the pad is built.
  std::string MakeNibLine() override;

  void UndoClick(TQldBtn* Sender);
  void RedoClick(TQldBtn* Sender);

private:
  // The REDO button, from which the down buttons are found.
  TQueldaRef FRef;
};

class TQldDorvanePad : public TQldSondalPad {
public:
  using TQldSondalPad::TQldSondalPad;
  static constexpr std::string_view StaticKind() { return "QldDorvanePad"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; exgroup "SondalNib".
  void Create() override;
  // The Dorvane pad's layout, 200 x 800, whatever size is asked.
  void SetSize(int32_t AW, int32_t AH) override;
  // By the down tool type: "penface" for the pen tools, "polyface" for the
  // leaf tools, empty for SLIDER (and before the pad is built).
  std::string GetFaceName() override;
  // For a pen tool, the tree line of its nib at the size of the tool's row;
  // empty for any other tool.
  std::string MakeNibLine() override;
  // For a leaf tool, the script of its leaf (in the cutter's order of
  // statements); empty for any other tool.
  std::string BuildLeafScript() override;

  void UndoClick(TQldBtn* Sender);
  void RedoClick(TQldBtn* Sender);
  // For the paper row only, by the sender's caption: WHT and BLK wipe the
  // back paper, COL with the palette's colour; BG copies the pad's stored
  // picture, which is never set.
  void PaperTypeClick(TQldBtn* Sender);

private:
  // The caption of the down ToolType button; empty when none is down.
  std::string ToolType() const;

  // The RANDOMCOL button, from which the down buttons are found.
  TQueldaRef FRef;
  // The picture of the BG paper button: empty, never set.
  TQueldaRef FBgPicture;
};
