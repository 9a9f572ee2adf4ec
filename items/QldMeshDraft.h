#pragma once
// TQldMeshDraft ("QldMeshDr", unit QldDrafter): the face mesh. Its tag net
// is a regular grid of XDiv by YDiv cells, (XDiv + 1) x (YDiv + 1) tags
// [column][row], joined along every row and column and by both diagonals of
// every cell; the connectors along the border weigh BorderWeight (500), the
// others 1. On every step the tags that are not selected relax toward the
// weighted average of their neighbours, so the mesh behaves like an elastic
// sheet with a stiff rim. The drawing board keeps one per board as its base
// mesh, in a mesh file (items/QldMeshFile.h).
//
// Grid: a new mesh has none. FoundMesh makes one (a 100 x 100 square at
// (10, 10), the four corners selected), replacing any earlier grid in the
// tag net; while a load runs, its tags are spent from the load's budget
// (items/QueldaLoadBudget.h), and past it the mesh has no grid. A mesh without a grid draws nothing, takes no pointer, does not
// step, writes no file and clones to a mesh without a grid.
//
// Pointer (MeshPointing, over a tag only, at the zoom of the message's
// screen; without a screen nothing is found):
//   - a primary drag on a tag drops it where it is released and pins it
//     there (selected); a secondary drag moves it while the button is held
//     and lets it relax again (unless KeepSelected or a fixed tag, Id 7);
//   - a primary drag on handle 1 (Id 5) moves every selected tag but the
//     fixed ones from where it was at the press; on handle 2 (Id 6) it turns
//     and scales them about handle 1 (handle 2 without a handle 1 moves
//     alone, like any tag);
//   - hovering a tag shows the hand cursor, elsewhere the default one;
//   - every finished drag sets Modified and pushes an undo snapshot.
//
// Mesh file (LoadMeshFile, SaveMeshFile; Flush when the tree is written):
//   - A missing file gives the default 10 by 10 grid and False.
//   - A file that is not a mesh file ("drafter" is not "FaceMesh", or one
//     too large to be one) reads nothing, gives a mesh without a grid the
//     default 10 by 10 grid, answers False and is never written over:
//     SaveMeshFile raises EInOutError, Flush logs it.
//   - A file that cannot be read (no permission, a name too long) is never
//     written over either; read through a tree it gives the default grid.
//   - A damaged mesh file (divisions outside 1..256, bad or missing lines)
//     reads what is sound (nothing at all for bad divisions, where a mesh
//     without a grid gets the default one) and answers False with a log
//     line; before it is first written over it is copied to a free numbered
//     name beside it, named in the daily log.
//   - Writing happens only when the bytes change, through a temporary file
//     renamed over the original.
//
// Undo: every finished drag, clone and SaveMeshFile pushes a snapshot of the
// tag lines (MeshDataToText) onto UndoList; nothing reads them back yet.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/QueldeText.h"
#include "foundation/TagNet.h"
#include "items/QldDrafter.h"

namespace QldDrafter {
struct TMeshText;
}

// The undo history of a mesh: text snapshots, the newest at Current.
class TUndoList {
public:
  // Current := Current + 1, the snapshots from there on freed, then the
  // snapshot appended.
  void Push(std::unique_ptr<TsText> Snapshot);
  // Frees every snapshot from Current on.
  void TrimAbove();

  std::vector<std::unique_ptr<TsText>> Snapshots;
  int32_t Current = -1;
};

class TQldMeshDraft : public TQldDrafter {
public:
  using TQldDrafter::TQldDrafter;
  static constexpr std::string_view StaticKind() { return "QldMeshDr"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // 10 by 13 divisions, no grid; white, line colour $FF3344 at 0.3, face
  // colour $FF0000 at 0.4; hit over its tags only; Bounds mode 3.
  void Create() override;
  // Inherited statements, then "foundmesh"(x, y) (10 for a value that is
  // not a whole number in 1..256) and "openbox"(L, T, R, B).
  void ParseStatement(std::string& Statement) override;
  // Inherited statements, then, unless they hold a file statement (the
  // file holds the geometry then), foundmesh(XDiv,YDiv); and visible(0);
  // after it for a hidden mesh, which the new grid would show.
  std::string GetScript() override;
  // SaveMeshFile; what it raises (a file that is not a mesh file, one that
  // cannot be read or written) goes to the daily log instead, so the tree
  // is written all the same and the file is left as it is.
  void Flush(const std::string& AFileName) override;
  // Width and height only.
  void SetSize(int32_t AW, int32_t AH) override;
  // LoadMeshFile, keeping the name the tree gave (a mesh without one takes
  // the file's); a file that cannot be read is logged and gives a mesh
  // without a grid the default one.
  void LoadFromFile(const std::string& AFileName) override;
  // One relaxation step (ten rounds); answers True.
  bool Step() override;
  // The tag net's bounds grown by 5.
  TRectF GetDraftBounds() const override;

  bool HasGrid() const { return !Grid.empty(); }
  // A new grid of X by Y cells (see above; a value outside 1..256 counts as
  // 10), replacing the old one. Visible.
  void FoundMesh(int32_t X, int32_t Y);
  // Lays the grid out evenly over R; the four corners selected.
  void PlaceGrid(const TRectF& R);

  // Appends the whole mesh file text to Lines (MeshFileText's lines).
  // Nothing without a grid.
  void WriteMeshText(TsText& Lines);
  // Reads a mesh file text into the mesh (see above); true when it read
  // whole.
  bool ReadMeshText(const TsText& Lines);
  // Appends "MeshData" and the tag lines.
  void MeshDataToText(TsText& Lines) const;
  // Reads the file into the mesh (see above); true when it read whole.
  // Raises EFileError when the file exists but cannot be read.
  bool LoadMeshFile(const std::string& AFileName);
  // Writes the mesh file when its bytes differ from the file's (see
  // above). Raises EInOutError for a file that is not a mesh file or whose
  // damaged bytes cannot be kept, and EFileError when the file cannot be
  // read or written.
  void SaveMeshFile(const std::string& AFileName);
  void PushUndo();

  // A new mesh owned by the caller, linked nowhere: this mesh's size,
  // position (whole units), divisions, Bounds mode and bounds, and each
  // tag's position, snapshot position, selection, KeepSelected, radius,
  // second owner flag and Id, each connector's width, weight and kind. Name,
  // file name, colours and opacities are not copied.
  TQueldaPtrOf<TQldMeshDraft> Clone();
  // Every tag := B's x P / 100 + A's x (100 - P) / 100 at its place (P
  // outside 0..100 extrapolates). Nothing unless this mesh, A and B all
  // have grids of the same divisions.
  void Interpolate(const TQldMeshDraft* A, const TQldMeshDraft* B, int32_t P);
  // The OnPointing handler (see above); P item-local.
  void MeshPointing(TPointF P, TPointingMsg* Msg);

  bool Modified = false;
  int32_t XDiv = 10;
  int32_t YDiv = 13;
  TTagGrid Grid;                                // [column][row]; owned by the tag net
  std::vector<TTagConnector*> MeshConnectors;  // owned by their tags
  float BorderWeight = 500.0f;
  TUndoList UndoList;
  TPointF DragStart;
  TPointF Pivot;

protected:
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;

private:
  // A file's name, length and hash of its bytes.
  struct TFileMark {
    std::string Name;
    size_t Bytes = 0;
    size_t Hash = 0;
    bool operator==(const TFileMark&) const = default;
  };
  static TFileMark MarkOf(const std::string& FileName, std::string_view Bytes);
  // The file this mesh last read whole or wrote, as it was then (Bytes 0:
  // none): a save that finds it so needs not read it again to know that it
  // is a sound mesh file.
  TFileMark FSoundFile;

  // The whole mesh file text, CR LF after every line; pushes the snapshot
  // of its tag lines (MeshDataToText) onto UndoList. A grid is needed.
  std::string MeshFileText();
  // Takes the grid out of the tag net (its tags and connectors freed).
  void ClearGrid();
  // A new grid of X by Y cells in place of the old one, without showing it:
  // its tags and connectors as FoundMesh makes them, or, where M (of the
  // same divisions) has a line that read, as that line says. Past the
  // load's budget no grid.
  void BuildGrid(int32_t X, int32_t Y, const QldDrafter::TMeshText* M);
  // A text as read into the mesh: the grid of its divisions, its name and
  // each line that read. Nothing without divisions; no grid past the
  // load's budget.
  void ApplyMeshText(const QldDrafter::TMeshText& M);
  void InvalidateAround(const TTag* Tag);
  void InvalidateBounds();
  // After a drag: the tag selected or let go, Modified, a snapshot.
  void EndDrag(bool Select);
};
