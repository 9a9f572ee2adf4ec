#pragma once
// TQldSondal ("QldSondal", unit SondalLib): the drawing board. An item of an
// outer scene that shows one picture and the layers painted over it: a
// virtual view whose own scene holds the painting, shown through an
// off-screen that keeps the whole board, one pixel per picture pixel
// (snapshots and develop steps read it; the picture decoders bound its
// size). The tool pads connected to it through the node graph call its
// operations, and it asks the active pad which face to show.
//
// The board folder. Everything the board makes for a picture P lives in
// P's board folder (P with ".sndl", board/SondalLibFolder.h): a byte copy
// of P made once (never over an existing copy), the board file (the copy's
// name with ".qld": the item-tree text of the scene), one PNG per leaf,
// "backpaper.jpg", "BaseMesh.msh" and the leaves' stroke files.
//
// The scene. Its root holds the floating mat "floatingmat" (at Margin,
// Margin); under it, in this order after Open: "org" (the picture),
// "polyface", "penface", "basemesh" and "backpaper" when present,
// "startingmark", then the leaves ("cel" + five digits) in painting order.
// The two faces paint above everything (z order 10) and are remade by each
// Open; a save removes them.
//
// Safety. Open decides everything before the board changes: a picture that
// does not decode, a board folder that cannot be made or holds the copy of
// another picture of the same name (rose.jpg beside rose.png), a copy that
// cannot be made, or a board file without org are refused, with a line in
// the daily log and a message for the user, and the board keeps what it
// showed. A board file is read into a scene of its own, swapped in only
// when whole enough to paint on; a file that did not read cleanly is first
// kept under a free numbered name beside it before the first save writes
// over it. Every file goes through the safe writers (a temporary file
// renamed over the old one); a failed write raises to the caller with the
// old file whole.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/SondalBoard.h"
#include "board/SondalLibControl.h"
#include "board/SondalLibLeaves.h"

class TQldSondal : public TQldSondalControl, public ISondalBoard {
public:
  using TQldSondalControl::TQldSondalControl;
  static constexpr std::string_view StaticKind() { return "QldSondal"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The exclusive group of the pads that paint on the board.
  static constexpr std::string_view NibGroup = "SondalNib";

  // ---- Slots ---------------------------------------------------------------------------
  // Inherited; black; the nib-face switch as the off-screen's OnPressed.
  void Create() override;
  // Inherited statements, then "orgunderlay"(n): on for 1 and for what is
  // not a number, else off.
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, then "orgunderlay(1);" or "orgunderlay(0);".
  std::string GetScript() override;
  // SaveBoard.
  void Flush(const std::string& AFileName) override;
  // Open.
  void LoadFromFile(const std::string& AFileName) override;
  // One step of the automatic run; true.
  bool Step() override;

  // ---- Board -----------------------------------------------------------------------------
  // Opens the picture P on the board (see the header); false, the board as
  // it was, when P is refused.
  bool Open(const std::string& P);
  // Unless in batch mode: the base mesh hidden, a pen stroke under way
  // ended, the faces removed, the undone leaves deleted, and the scene
  // written to BoardFile with every modified leaf picture. Raises when a
  // file cannot be written; the old board file then stays whole.
  void SaveBoard();
  // Every polygon item of the scene, then the pen faces and polygon faces
  // among the siblings of "penface" and "polyface".
  void RemoveFaces();
  // True when no item of the scene has an Id beginning with "cel".
  bool HasNoCels();
  // The last active control of the exclusive group ExGroup among the
  // controls connected into the board; false, Control nil, when none.
  bool FindActiveControl(std::string_view ExGroup, TQldSondalControl*& Control) override;
  // The off-screen's OnPressed: with an active nib pad, both faces hidden
  // and the one the pad names ("penface" or "polyface") shown.
  void SwitchNibFace();
  // A new RGB map of the inclusive rectangle R of the floating mat, the
  // whole board repainted first; nil without the floating mat.
  std::unique_ptr<TPixelMapRGB> SnapshotMatRect(const TRect& R);
  // The same of the off-screen's own pixels, as they are shown (in batch
  // mode, when the screen does not update, R is painted first).
  std::unique_ptr<TPixelMapRGB> SnapshotScreenRect(const TRect& R) override;
  // Every leaf purged: its picture written when modified, its map freed.
  void PurgeCels();
  // On: the off-screen stops updating and the leaves are purged; off: it
  // updates again. The board is not saved while on.
  void SetBatchMode(bool Value);
  void SetMargin(int32_t Value) { Margin = Value; }
  void SetBoardFile(const std::string& Value) { BoardFile = Value; }

  // ---- Leaves (board/SondalLibLeaves.h, on this board's scene) ------------------------
  TQldSondalCel* TopCel() override;
  TQldSondalCel* PlaceLeaf(TQueldaPtrOf<TQldSondalCel> Leaf) override;
  void Undo();
  void Redo();
  void DeleteTopLeaf();
  void CleanupRedo();
  void AutoAlpha(bool White);
  TQldSondalCel* InsertChunkCel(const std::string& Name);
  TQldSondalCel* AppendChunkCel(const std::string& Name);
  void PrepareChunks();
  void HideSproutedSeeds();
  int32_t CollectChunk(const TQlds& Items, int32_t& Index, SondalLib::TChunk& Chunk);
  SondalLib::TChunks GetChunks();

  // The scene's root and its item of that name (nil when none).
  TQuelda* Scene() const { return Mat.get(); }
  TQuelda* SceneItem(std::string_view Name) const;

  // ---- Fields ------------------------------------------------------------------------------
  int32_t Margin = 100;
  std::string BoardFile;
  bool BatchMode = false;
  // The automatic replay's state.
  bool AutoRunning = false;
  SondalLib::TChunks Chunks;
  int32_t ChunkIndex = 0;
  int32_t CelIndex = 0;
  bool InStep = false;
  bool OrgUnderlay = true;

protected:
  // The picture's own bounds: the decoders refuse what a map cannot hold.
  int64_t MaxContentSide() const override { return TOnScreen::MaxSide; }
  // Every board pixel kept, however small the board is shown.
  double BufferScale(double) const override { return 1.0; }

private:
  // The off-screen's buffer made, the whole board at one pixel per unit;
  // false when there is none.
  bool EnsureBuffer();
  // The faces and the startingmark remade under the floating mat, W x H.
  void MakeFaces(TQuelda& Mat, int32_t W, int32_t H);
  // The board file did not read cleanly: its bytes are kept beside it once
  // before the first save writes over it.
  bool FUnreadBoardFile = false;
};
