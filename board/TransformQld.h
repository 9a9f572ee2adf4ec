#pragma once
// The board's picture warps: two perspective copiers that bind TPers to pixel
// maps (RGB to RGB, and ARGB to ARGB leaving transparent samples out), and
// TMeshCopy, which smooths a source and a destination mesh into fine grids
// of quadrilaterals with a mesh spline and fills each destination
// quadrilateral through a copier from its source quadrilateral. A mask of
// the quadrilaterals that received content can be built during a warp and
// handed back later, so that a replay of the same leaf touches only those.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "board/Spline.h"
#include "board/perspect.h"
#include "foundation/QueldeGeometry.h"
#include "foundation/QueldeText.h"
#include "foundation/TagNet.h"
#include "foundation/pixelmap.h"
#include "items/QldMeshDraft.h"

// What the two copiers share: the maps, their origins in the planes of the
// mapping and the corner event. The clip is the destination's pixels, worked
// out at creation (later changes of DstOrigin do not move it).
//
// The copiers fill whole row spans from the maps directly; ReadSource and
// WritePixel stay for single pixels (PlotPixel). A subclass that changes how
// pixels are read or written overrides PlotSpan as well.
class TPersMaps : public TPers {
public:
  TPoint SrcOrigin;  // where the source's pixel (0, 0) lies in the source plane
  TPoint DstOrigin;  // where the destination's pixel (0, 0) lies
  // Each quadrilateral corner, in the destination's pixel coordinates.
  std::function<void(TPoint P)> OnCorner;

  void Corner(int32_t X, int32_t Y) override;

protected:
  TPersMaps(const TPixelMap& Source, TPixelMap& Dest);
  // The span through the maps: Bpp bytes per pixel, Skip leaving out
  // samples whose alpha is 0 (and then SourceSeen only for alpha above 0).
  template <int Bpp, bool Skip>
  void CopySpan(int32_t XL, int32_t XR, int32_t Y);

  const TPixelMap* FSource = nullptr;  // not owned
  TPixelMap* FDest = nullptr;          // not owned
};

// RGB picture to RGB picture; samples off the source read black.
class TPersImgImg : public TPersMaps {
public:
  TPersImgImg(const TPixelMapRGB& Source, TPixelMapRGB& Dest);
  const TPixelMapRGB& Source() const { return static_cast<const TPixelMapRGB&>(*FSource); }
  TPixelMapRGB& Dest() { return static_cast<TPixelMapRGB&>(*FDest); }

  void Plot(int32_t X, int32_t Y) override { PlotPixel(X, Y, false); }
  void PlotSpan(int32_t XL, int32_t XR, int32_t Y) override;
  // The source pixel as a colour (0 off the map); SourceSeen := true.
  uint32_t ReadSource(int32_t X, int32_t Y) override;
  void WritePixel(int32_t X, int32_t Y, uint32_t Pixel) override;
};

// ARGB cel to ARGB cel; transparent samples (and those off the source) are
// left out, and a pixel none of whose samples counts keeps its value.
class TPersCelCel : public TPersMaps {
public:
  TPersCelCel(const TPixelMapARGB& Source, TPixelMapARGB& Dest);
  const TPixelMapARGB& Source() const { return static_cast<const TPixelMapARGB&>(*FSource); }
  TPixelMapARGB& Dest() { return static_cast<TPixelMapARGB&>(*FDest); }

  void Plot(int32_t X, int32_t Y) override { PlotPixel(X, Y, true); }
  void PlotSpan(int32_t XL, int32_t XR, int32_t Y) override;
  // The source pixel as ARGB (0 off the map); SourceSeen := true when its
  // alpha is above 0.
  uint32_t ReadSource(int32_t X, int32_t Y) override;
  void WritePixel(int32_t X, int32_t Y, uint32_t Pixel) override;
};

class TMeshCopy {
public:
  // Meshes of more cells a side than this warp nothing.
  static constexpr int32_t MaxCells = 256;

  // A mesh copy of CellsX by CellsY cells, 4 by 4 quadrilaterals each, both
  // masks all true. Outside 1..MaxCells cells a side it is empty: it holds
  // no spline and warps nothing.
  TMeshCopy(int32_t CellsX, int32_t CellsY);
  TMeshCopy(const TMeshCopy&) = delete;
  TMeshCopy& operator=(const TMeshCopy&) = delete;
  virtual ~TMeshCopy() = default;

  TPers* Copier = nullptr;  // fills the quadrilaterals; not owned
  bool BuildMask = false;   // visit every enabled quadrilateral and record QuadMask

  int32_t CellsX() const { return FCellsX; }
  int32_t CellsY() const { return FCellsY; }
  bool IsEmpty() const { return !FSpline; }
  // Channels 0, 1: source x, y; 2, 3: destination x, y. Nil when empty.
  TMeshSpline* Spline() { return FSpline.get(); }

  // The cell whose top-left node is (CX, CY) is warped only while this is
  // true; out of range reads false and is not written.
  bool CellMask(int32_t CX, int32_t CY) const;
  void SetCellMask(int32_t CX, int32_t CY, bool V);
  // Quadrilateral (X, Y) of the fine grid (4 CellsX by 4 CellsY).
  bool QuadMask(int32_t X, int32_t Y) const;
  void SetQuadMask(int32_t X, int32_t Y, bool V);

  // Warps the cells X0..X0+W-1 across and Y0..Y0+H-1 down, clipped to the
  // grid; nothing without a copier, when empty or after controls from grids
  // that do not fit.
  void WarpCells(int32_t X0, int32_t Y0, int32_t W, int32_t H);
  void WarpAll() { WarpCells(0, 0, FCellsX, FCellsY); }

  // One line per QuadMask row, top first, "1" or "0" per quadrilateral.
  void SaveMask(TsText& Lines) const;
  // With exactly as many lines as QuadMask rows: each line of its row's
  // length sets the row ("1" true, anything else false); others leave their
  // row. A different number of lines changes nothing.
  void LoadMask(const TsText& Lines);

  // The controls from two meshes' tags, node by node: CellMask := the
  // source tag's first owner flag, channels 0, 1 := its position, 2, 3 :=
  // the destination tag's. Both grids must be (CellsX + 1) by (CellsY + 1)
  // tags; otherwise nothing is set and warps do nothing until grids that
  // fit are loaded.
  void LoadControls(const TTagGrid& Src, const TTagGrid& Dst);

private:
  bool GridFits(const TTagGrid& G) const;

  int32_t FCellsX = 0;
  int32_t FCellsY = 0;
  std::vector<uint8_t> FCellMask;  // [column][row]: column * (CellsY + 1) + row
  std::vector<uint8_t> FQuadMask;  // [row][column]: row * 4 CellsX + column
  std::unique_ptr<TMeshSpline> FSpline;
  bool FGridsFit = true;
};

// A mesh copy between two face meshes: the source mesh's picture onto the
// destination mesh's. Both meshes are the caller's and are not kept alive
// by it; one freed meanwhile reads nil and the copy then warps nothing.
class TMeshCopyQld : public TMeshCopy {
public:
  // A copy of the source mesh's divisions (empty for a nil source).
  TMeshCopyQld(TQldMeshDraft* ASrcMesh, TQldMeshDraft* ADstMesh);

  TQldMeshDraft* SrcMesh() const { return static_cast<TQldMeshDraft*>(FSrcMesh.Get()); }
  TQldMeshDraft* DstMesh() const { return static_cast<TQldMeshDraft*>(FDstMesh.Get()); }

  // TMeshCopy::LoadControls from the two meshes' grids: the cell mask from
  // the source tags' first owner flags, the spline from both meshes' tag
  // positions. A mesh without a grid, of other divisions or gone disables
  // the warp.
  void LoadControls();

private:
  TQueldaRef FSrcMesh;
  TQueldaRef FDstMesh;
};
