#pragma once
// TQldSondal ("QldSondal", unit SondalLib): the drawing board. An item of an
// outer scene that shows one picture and the layers painted over it: a
// virtual view whose own scene holds the painting, shown through an
// off-screen that keeps the whole board, one pixel per picture pixel
// (snapshots and develop steps read it; the picture decoders bound its
// size). Within a load the picture counts on the load's budget of picture
// pixels, and so do the maps opening makes at the picture's size (org, the
// faces, the first leaf, what its board file sizes: not the smaller budget
// of blank maps), and the off-screen only for what it holds beyond the
// picture, so a layout may hold several boards of full-size photos. The
// tool pads connected to it through the node graph call its operations,
// and it asks the active pad which face to show.
//
// The board folder. Everything the board makes for a picture P lives in
// P's board folder (P with ".sndl", board/SondalLibFolder.h): a byte copy
// of P made once (never over an existing copy), the board file (the copy's
// name with ".qld": the item-tree text of the scene), one PNG per leaf,
// "backpaper.jpg", "BaseMesh.msh", the leaves' stroke files and the mask
// files (".hit") of replayed leaves (board/SondalLibBreed.h).
//
// The scene. Its root holds the floating mat "floatingmat" (at Margin,
// Margin); under it, in this order after Open: "org" (the picture),
// "polyface", "penface", "basemesh" and "backpaper" when present,
// "startingmark", then the leaves ("cel" + five digits) in painting order.
// The two faces paint above everything (z order 10) and are remade by each
// Open; a save removes them.
//
// Safety. Open decides everything before the board changes. Refused, with
// a line in the daily log and a message for the user, the board keeping
// what it showed: a picture that does not decode; a board folder that
// cannot be made or holds the copy of another picture of the same name
// (rose.jpg beside rose.png); a copy that cannot be made; a board file of
// more than MaxBoardItems items, or without org, or with two items of a
// name the board finds its parts by or of one file, or whose org is no
// picture or lies inside a polygon (a save removes polygons), or whose
// floating mat is not a child of its root, or whose org is not a child of
// the floating mat (nor, without a mat, inside an item that opening remakes
// or moves). A board file is read into a scene of its own, swapped in only
// when whole enough to paint on; a file that did not read cleanly (a
// statement skipped, org of another size than the picture, or the file
// ending inside a line, as a cut file does) is first kept under a free
// numbered name beside it before the first save writes over it. While a
// board file is read no board opens: a board item in it stays closed (the
// read does not count as clean). The faces and the startingmarks that Open
// remakes go alone: whatever the file put inside them moves out first.
// A board file is read on the load budget of tree text (views, pixels,
// mesh tags; items/QueldaLoadBudget.h) with room for the tags of one mesh
// (MaxBoardMeshTags), the base mesh a board paints with: past it a mesh
// keeps its divisions without tags.
// Every file goes through the safe writers (a temporary file renamed over
// the old one); a failed write raises to the caller with the old file
// whole.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/SondalBoard.h"
#include "board/SondalLibControl.h"
#include "board/SondalLibLeaves.h"
#include "items/QldMeshFile.h"

class TQldImg;
class TQldMeshDraft;
namespace SondalLib {
struct TPaperDecoration;
}

class TQldSondal : public TQldSondalControl, public ISondalBoard {
public:
  using TQldSondalControl::TQldSondalControl;
  static constexpr std::string_view StaticKind() { return "QldSondal"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The exclusive group of the pads that paint on the board.
  static constexpr std::string_view NibGroup = "SondalNib";
  // The most items a board file may hold (a board of some eight thousand
  // leaves, each with its nib); a file of more is refused before anything
  // is made of it. Items cost a kilobyte or more each however short their
  // lines, so this is what bounds the memory a board file of any size costs.
  static constexpr int64_t MaxBoardItems = 16384;
  // The mesh tags a board file may make: one mesh of the most divisions.
  static constexpr int64_t MaxBoardMeshTags = int64_t{QldDrafter::MaxDivisions + 1} * (QldDrafter::MaxDivisions + 1);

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
  // Open; raises EQuelde, opening nothing and dropping the file name,
  // while a board file is being read (a board named inside a board file
  // stays closed).
  void LoadFromFile(const std::string& AFileName) override;
  // One step of the automatic run; true.
  bool Step() override;

  // ---- Board -----------------------------------------------------------------------------
  // Opens the picture P on the board (see the header); false, the board as
  // it was, when P is refused.
  bool Open(const std::string& P);
  // Unless in batch mode: a mesh under edit committed, the base mesh
  // hidden, a pen stroke under way ended, the faces removed, the undone
  // leaves deleted, and the scene written to BoardFile with every modified
  // leaf picture, the back paper and the mesh file. Raises when a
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

  // ---- Back paper and base mesh (board/SondalLibPaper.cpp) ---------------------------
  // The back paper ("backpaper", a picture right after org, written to the
  // board folder's "backpaper.jpg") and the base mesh ("basemesh", a face
  // mesh over org, written to the board folder's "BaseMesh.msh"). Board
  // arguments: only the first one or two are used; nil entries count as
  // missing boards.
  //
  // A white paper of org's size at opacity 0, right after org; nothing when
  // there is one or org is missing.
  void EnsureBackPaper();
  // The paper (ensured) filled with Colour; opacity 1.
  void WipeBackPaper(TColor Colour);
  // Colour blended over the existing paper at Opacity; the paper's own
  // opacity 1. Nothing without a paper.
  void FillBackPaper(TColor Colour, float Opacity);
  // The paper (ensured) made from the board's view: 0 a copy of the view, 1
  // a relief of it, 2 a softer relief, 3 an inverted relief; opacity 1.
  // Worked over the part of the paper that org covers. False, the paper
  // unchanged, when no snapshot can be had or Kind is outside 0..3.
  bool MakeBackPaper(int32_t Kind);
  // The paper (ensured) takes Map's top-left block of its size; nothing
  // when the paper is larger than Map either way.
  void SetBackPaperFrom(const TPixelMapRGB& Map);
  // The paper's opacity (ensured first); 0 hides it, 1 covers org.
  void SetBackPaperOpacity(float Opacity);
  // The template "BaseMesh.msh" beside the picture (read only) becomes the
  // scene's mesh, kept in the board folder; nothing when the scene has one.
  void LoadBaseMesh();
  // 0 hide, 1 show, 2 toggle; without a mesh, modes 1 and 2 LoadBaseMesh.
  // Nothing while the mesh is being edited.
  void ShowBaseMesh(int32_t Mode);
  // A copy of the mesh on the board item itself, over the same places of
  // the shown picture, edited there; the scene's mesh hidden meanwhile.
  // Nothing while the view box has no area (a log line says so).
  void BeginMeshEdit();
  // The edited copy back into the scene as its mesh (the board's save
  // calls this first). When the view box has no area by then, the copy is
  // dropped and the scene's mesh shown again as it was.
  void EndMeshEdit();
  // Only without leaves: the mesh moved and scaled so that its bounds,
  // shrunk about a focal point of the kind (0, 1, other), cover org; the
  // mesh file written when it changed.
  void AdjustMesh(int32_t Kind);
  // Only without leaves: the mesh from other boards' meshes: 1 a copy of
  // the first's, 2 halfway between the first two, 3 a random mix of them
  // (Amount 1 gives -50..50 percent toward the second). Meshes that cannot
  // be mixed change nothing (a log line says why). True when the mesh was
  // replaced.
  bool ImportMesh(const std::vector<TQldSondal*>& Boards, int32_t Mode, double Amount);
  // Org remade from the first board's org warped through its mesh onto
  // this board's mesh, and kept for the next save (in a file of its own in
  // the board folder when org had none). Meshes that cannot warp change
  // nothing (a log line says why). True when org was remade.
  bool ImportOrg(const std::vector<TQldSondal*>& Boards);
  // The same from the first board's view of its org (org, paper and
  // leaves together).
  bool ImportComposite(const std::vector<TQldSondal*>& Boards);
  // The scene's items of these names, of their kinds; nil when none.
  TQldImg* Org() const;
  TQldImg* BackPaper() const;
  TQldMeshDraft* BaseMesh() const;
  // The copy being edited (a child of the board item); nil when none.
  TQldMeshDraft* EditMesh() const;

  // The scene's root and its item of that name (nil when none).
  TQuelda* Scene() const { return Mat.get(); }
  TQuelda* SceneItem(std::string_view Name) const;

  // ---- Breeding and replay (board/SondalLibBreed.h) -----------------------------------
  // A run paints this board (the child) from the chunks of one or two other
  // boards (the parents), one leaf per Step. A run starts only with enough
  // boards and while this board has org and basemesh; it writes the
  // parents' Ids as the attributes "parent1" and "parent2" ("non" for
  // monogenesis) on the board and on its scene's root.
  //
  // The parents of RandomBreed are in batch mode for the run only: each
  // gets back the mode it had when the run ends in any way (its last step,
  // an exception, a new run, this board freed). A parent held by two runs
  // at once leaves batch mode when the last of them ends.
  void Monogenesis(const std::vector<TQldSondal*>& Boards);
  void Gamogenesis(const std::vector<TQldSondal*>& Boards);
  // A random mix of the first two boards' meshes fitted to the picture, a
  // white paper and the mesh shown; then, as Gamogenesis, a run of the
  // crossed chunks. A failure while crossing raises EQuelde "RandomBreed
  // err" and starts nothing.
  void RandomBreed(const std::vector<TQldSondal*>& Boards);
  // SondalLib::Breed.
  void Breed(const SondalLib::TChunks& C1, const SondalLib::TChunks& C2, SondalLib::TChunks& R);
  // A new chunk list: indexes 0, not running, not in a step; the parents of
  // an earlier run released.
  void SetChunks(SondalLib::TChunks AChunks);
  // One step of the run: the next leaf replayed, or a chunk finished (the
  // mesh shown, the paper decorated), or the run ended (the mesh hidden).
  // Raises EQuelde "null chunkstack" for an empty chunk list and "nil
  // chunk" for a leaf or parent board that is gone; any exception ends the
  // run and reaches the caller.
  void FullAutoStep();
  // Replays the parent leaf Leaf, warped from ParentMesh onto OwnMesh, as a
  // new leaf on top of this board's stack, developed again; a chunk cel
  // becomes a chunk cel of the same name. Answers the new leaf (nil when
  // none was kept: a leaf the decision table skips, meshes that cannot
  // warp, a leaf without picture, a develop step that failed). An exception
  // removes the new leaf and passes on.
  TQldSondalCel* ReplayLeaf(TQldSondalCel* Leaf, TQldMeshDraft* ParentMesh, TQldMeshDraft* OwnMesh);
  // The parents of a run released before the board goes.
  void BeforeDestruction() override;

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
  // The pixels of org's map, which the off-screen shows one for one: the
  // load that made the map counted them (or none was running).
  int64_t MirroredPixels() const override;

private:
  // The off-screen's buffer made, the whole board at one pixel per unit;
  // false when there is none.
  bool EnsureBuffer();
  // The faces and the startingmark remade under the floating mat, W x H.
  void MakeFaces(TQuelda& Mat, int32_t W, int32_t H);
  // The board file did not read cleanly: its bytes are kept beside it once
  // before the first save writes over it.
  bool FUnreadBoardFile = false;

  // Breeding: the parents this board's run holds in batch mode, and, on a
  // parent, how many runs hold it and the mode it had before the first.
  void HoldParents(const std::vector<TQldSondal*>& Parents);
  void ReleaseParents() noexcept;
  void SetParents(const std::string& Parent1, const std::string& Parent2);
  // The start of a run from the first two boards: false unless there are
  // two and this board has org and basemesh; else both parents' chunks
  // prepared and collected, and the parents' Ids written.
  bool TwoParents(const std::vector<TQldSondal*>& Boards, SondalLib::TChunks& C1, SondalLib::TChunks& C2);
  void DecoratePaper(const SondalLib::TPaperDecoration& D);
  std::vector<TQueldaRef> FHeldParents;
  int32_t FBreedHolds = 0;
  bool FBatchBeforeBreed = false;
};
