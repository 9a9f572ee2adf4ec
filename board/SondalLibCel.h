#pragma once
// Leaves of a painting (unit SondalLib). A painting on the drawing board is a
// stack of transparent ARGB cels over the picture:
//
// - TQldSondalImageLayer ("TQldSndlImg"): a cel that lays itself onto the
//   board with one of four pigment syntheses, and carries the amount by
//   which a develop step jitters its colour. A layer with a label (a chunk
//   cel) shows only while no later sibling is visible.
// - TQldSondalCel ("QldSndlCel"): the leaf itself, which remembers how it
//   was made: its pigment command, its state, its diffusion, the cel it grew
//   from and the one that grew from it, the strokes drawn on it and, for a
//   chunk cel, the chunk's name. Every field goes into the board file
//   through the item script and comes back from it.
//
// Every change a leaf's own handler makes to its pixels sets Modified, so
// that a purge or a save writes the leaf's picture again.

#include <cstdint>
#include <string>
#include <string_view>

#include "board/SondalLibStrokes.h"
#include "board/SondalLibWords.h"
#include "items/SimpleQueldeCel.h"

class ISondalBoard;

class TQldSondalImageLayer : public TQldCel {
public:
  using TQldCel::TQldCel;
  static constexpr std::string_view StaticKind() { return "TQldSndlImg"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The pigment syntheses: the ordinary alpha blend ("gouache"), multiply
  // ("water"), multiply turning into covering paint above half alpha
  // ("mix") and screen ("light").
  static constexpr uint8_t SynthG = 0;
  static constexpr uint8_t SynthW = 1;
  static constexpr uint8_t SynthM = 2;
  static constexpr uint8_t SynthL = 3;

  void Create() override;
  // Inherited statements, then "Synth"(G | W | M | L; any other letter is
  // taken and ignored) and "RndColor"(number). A number that does not read
  // raises EConvertError (a reader of files skips the statement).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, "Synth(letter);", "RndColor(value);".
  std::string GetScript() override;
  void SetSynth(uint8_t Mode) { Synth = Mode; }

  // Nothing without a map, nor while the layer has a label and a later
  // sibling is visible. G: the cel blend. W, M, L with O = the layer's alpha
  // byte (nothing at 0) and, per pixel, a = source alpha x O div 255 (a
  // pixel with a = 0 stays), integer divisions rounding down, per channel d
  // (target) and s (layer):
  //   W: (d (255 - a) + (d s div 255) a) div 255
  //   L: (d (255 - a) + (255 - (255 - d)(255 - s) div 255) a) div 255
  //   M: k = 2 (a - 127) - 1 above a = 128, else 0;
  //      (d (255 - a) + (d s div 255)(a - k) + s k) div 255
  // Any other Synth draws nothing.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;

  // The board showing this layer: the owner of its tree's screen, when that
  // is a board. False, Board nil, when there is none.
  bool GetBoard(ISondalBoard*& Board) const;
  // Turns the layer into a label 300 x 30 at (0, -90): opaque black with
  // Text drawn on it (black alone when the text cannot be drawn). The
  // picture is made when it is first asked for: a label draws only while no
  // later sibling shows, so a stack of many chunk cels makes few.
  void ShowLabel(const std::string& Text);
  // Of the layer and its later siblings, the last one that is visible; nil
  // when none is.
  TQuelda* TopVisibleSibling();

  uint8_t Synth = SynthG;
  std::string LabelText;
  // The colour jitter of a develop step, 0 for none.
  double RndColor = 0;

protected:
  // The label's picture for a layer that is a label; nil for any other.
  std::unique_ptr<TPixelMapARGB> OwnMap() override;

private:
  // Whether the layer draws now: a map, and no visible later sibling over a
  // label.
  const TPixelMapARGB* MapToDraw();
};

class TQldSondalCel : public TQldSondalImageLayer, public SondalLib::TLeafWords {
public:
  using TQldSondalImageLayer::TQldSondalImageLayer;
  static constexpr std::string_view StaticKind() { return "QldSndlCel"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Inherited; HandleCelPointing; hit only where the cel has alpha.
  void Create() override;
  // Inherited statements, then the leaf's words (board/SondalLibWords.h),
  // "Diffusion" also by its old spelling "Diffsion", and "ChunkName" (one
  // pair of double quotes removed).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, the leaf's words, then the chunk name when there
  // is one: in double quotes when it holds a blank, tab, comma, ";" or
  // parenthesis, else bare; bare too when only that form reads back, as
  // for every name the reader took bare.
  std::string GetScript() override;
  // Inherited; then, when the cel has strokes, the stroke file beside the
  // picture (the name with ".strk").
  void SaveToFile(const std::string& AFileName) override;
  // Inherited; a chunk cel draws its label again.
  void Loaded() override;

  // A cel just linked into the board's tree becomes a foundation leaf: a new
  // Id "cel" + five digits whose files are not in the folder yet
  // (SondalLib::FreeLeafId), its picture file in the folder, modified,
  // opacity 1, visible, state "Found", no command, seed or sprout, not
  // undone. Raises, before anything changes, EAssertionFailed for a cel
  // outside a tree and EInOutError when no name is free.
  void MakeFound();
  // A cel just linked into the board's tree becomes the chunk cel of Name: a
  // new Id, state "Script", command "Chunk", no seed or sprout, no picture
  // file of its own (not modified), visible, a label showing the name.
  // Raises EAssertionFailed, before anything changes, for a cel outside a
  // tree and for a name ChunkNameReadsBack refuses.
  void MakeChunk(const std::string& Name);
  // Face opacity and colour, opacity, command, state, synthesis, diffusion,
  // colour jitter and diffuse mode of Source.
  void CopySettings(const TQldSondalCel& Source);

  // The cel's own pointer handler. Primary press: Ctrl raises the opacity by
  // 0.05 (up to 1), Shift lowers it (down to 0), Alt or no modifier does
  // nothing. Move without a modifier: with the primary button the cel
  // follows the pointer; with only the secondary one a soft dab (radius
  // 100, soft width 50, strength 0.5) lowers the alpha under the pointer,
  // and the cel is marked modified.
  static void HandleCelPointing(TQuelda* Sender, TPoint Pt, TPointF PtF, TPointingMsg* Msg);

  // ---- Developing (board/SondalLibDevelop.cpp) ------------------------------------
  // A new leaf grown from this one, linked right after it: this cel's
  // picture with a transparent border of Margin pixels, placed so that the
  // picture stays where it was, with this cel's synthesis, opacities, face
  // colour, command, diffusion and pump rates; a new Id free in the folder
  // and its picture file, modified, state "Sprout", shown. This cel becomes
  // its hidden, purged seed. Raises EAssertionFailed outside a tree,
  // EOutOfMemory for a size a map cannot have and EInOutError when no name
  // is free, before anything changes.
  TQldSondalCel* Sprout(int32_t Margin);
  // The cel cropped to its painted pixels (alpha not 0) plus a border of 2,
  // clipped to the map, and moved so that the picture stays in place; a
  // cel without painted pixels keeps the block from its top-left corner.
  // Modified when the picture changed. Nothing without a map.
  void TrimToContent();
  // Eleven frames, the sprout shown from 40 units off its place in one of
  // four diagonal directions (Random(4)) back to its place, the screen
  // updated after each.
  void SlideIn(TQldSondalCel& ASprout);
  // Runs the pigment command SproutCmd (board/SondalLibDevelop.h). False
  // whenever nothing changed: a command that does not develop, or a step
  // that cannot run (its source, the org picture or the board missing, or
  // the leaf lying off the source) refuses before the leaf is touched.
  bool Develop(bool Animate);
  bool DevelopColor(bool Multiply, bool Animate, double B);
  bool DevelopBlotColor(bool Multiply, bool Animate, double B);
  bool DevelopFrottage(const std::string& Source, bool Multiply, double B);
  bool DevelopDefocus(bool Multiply, double B);
  bool DevelopBlotFilter(bool Multiply, double B);
  bool DevelopOrmConvex(bool Multiply, double B);

  SondalLib::TStrokes Strokes;
  std::string ChunkName;
  bool Undone = false;
  bool Reopenable = false;

protected:
  // The picture, then, once it is written, the stroke file beside it as
  // SaveToFile writes it: a leaf flushed or purged keeps its strokes too.
  bool WriteModified(const std::string& AFileName) override;
};

namespace SondalLib {

// Whether Name can be a chunk's name: the board file must give it back as
// it was, so a double quote, a control character other than the tab, and
// bytes that are not UTF-8 are refused. Whoever names a chunk asks here
// before anything is linked.
bool ChunkNameReadsBack(std::string_view Name);

// The board whose scene holds Item: the owner of its tree's screen, when
// that is a board; nil when there is none.
ISondalBoard* BoardOf(const TQuelda& Item);

} // namespace SondalLib
