/*
 * Warps a picture through a mesh, one small quadrilateral at a time. Node positions from a source
 * and a destination grid become spline controls, and each warp recomputes the dense samples from
 * them before walking the requested cells. For each quadrilateral the copier first gets its
 * mapping, then fills it, and the row spans come back to the map copiers here, which read, average
 * and store pixels directly. SourceSeen links the two halves: the copiers raise it when a sample
 * counts, and a mask-building warp stores it after each fill. Controls must therefore be loaded
 * before a warp, and a grid that does not fit blocks warping until one that does is loaded.
 */
#include "board/TransformQld.h"

#include <algorithm>

namespace {

// A - B without overflow, held to the 32-bit range.
int32_t Offset(int32_t A, int32_t B) { return Low::Round32(int64_t{A} - B); }

// The bytes of a pixel as a little-endian word (memory order: blue first).
// The copiers average byte by byte, so the order of the bytes in the word
// does not change a result.
template <int Bpp>
inline uint32_t LoadPixel(const uint8_t* P) {
  // Each byte is widened to 32 unsigned bits before its shift, so a fourth byte of 128 or more
  // cannot run into a sign bit.
  uint32_t v = uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16;
  if constexpr (Bpp == 4) v |= uint32_t{P[3]} << 24;
  return v;
}
template <int Bpp>
inline void StorePixel(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
  P[2] = static_cast<uint8_t>(V >> 16);
  if constexpr (Bpp == 4) P[3] = static_cast<uint8_t>(V >> 24);
}

} // namespace

// ---- The copiers ------------------------------------------------------------------------

TPersMaps::TPersMaps(const TPixelMap& Source, TPixelMap& Dest) : FSource(&Source), FDest(&Dest) {
  SetClip(0, 0, Dest.MaxX(), Dest.MaxY());
  Supersample = 1;
}

void TPersMaps::Corner(int32_t X, int32_t Y) {
  // The filler works in destination plane coordinates, so the origin is taken off before the event
  // sees the corner.
  if (OnCorner) OnCorner(TPoint{Offset(X, DstOrigin.X), Offset(Y, DstOrigin.Y)});
}

// The flag is kept in a local that starts from SourceSeen and is stored back at the end, so what
// earlier spans of the same quadrilateral found is not lost.
template <int Bpp, bool Skip>
void TPersMaps::CopySpan(int32_t XL, int32_t XR, int32_t Y) {
  const uint64_t sw = static_cast<uint64_t>(FSource->Width()), sh = static_cast<uint64_t>(FSource->Height());
  const uint8_t* sbits = FSource->Bits();
  const size_t srow = FSource->RowBytes();
  const int64_t sox = SrcOrigin.X, soy = SrcOrigin.Y;
  bool seen = SourceSeen;
  auto read = [&](int32_t X, int32_t Y) -> uint32_t {
    // The 64-bit difference is turned unsigned, so one comparison rejects both sides: X = 2 with
    // an origin of 5 gives -3, which becomes a huge number and fails x >= sw.
    const uint64_t x = static_cast<uint64_t>(X - sox), y = static_cast<uint64_t>(Y - soy);
    if (x >= sw || y >= sh) {
      // Without Skip even a sample off the map counts as seen, matching TPersImgImg::ReadSource.
      if constexpr (!Skip) seen = true;
      return 0;
    }
    const uint32_t v = LoadPixel<Bpp>(sbits + y * srow + x * Bpp);
    if (!Skip || (v >> 24) != 0) seen = true;
    return v;
  };
  // Pixels off the destination write nothing; their samples matter only
  // while no sample has counted as seen.
  auto sampleOnly = [&](int64_t A, int64_t B) {
    // Going pixel by pixel lets the loop stop at the first sample that counts. The 64-bit counter
    // keeps ++x from overflowing when the span ends at the largest 32-bit value.
    for (int64_t x = A; x <= B && !seen; ++x)
      PlotSpanWith(static_cast<int32_t>(x), static_cast<int32_t>(x), Y, Skip, read, [](int32_t, int32_t, uint32_t) {});
  };
  const int64_t dy = int64_t{Y} - DstOrigin.Y;
  const int64_t dx0 = DstOrigin.X, dx1 = dx0 + FDest->Width() - 1;
  // Spans can leave the map although there is a clip: the clip does not follow DstOrigin, and
  // FillQuad passes on the span of a flat quadrilateral unclipped.
  if (dy < 0 || dy >= FDest->Height() || XR < dx0 || XL > dx1) {
    sampleOnly(XL, XR);
  } else {
    // For XL = -2, XR = 12 and a map covering 0..9, columns -2..-1 and 10..12 are only sampled and
    // 0..9 are written.
    const int64_t a = std::max<int64_t>(XL, dx0), b = std::min<int64_t>(XR, dx1);
    sampleOnly(XL, a - 1);
    uint8_t* row = FDest->ScanLine(static_cast<int32_t>(dy));
    PlotSpanWith(static_cast<int32_t>(a), static_cast<int32_t>(b), Y, Skip, read,
                 [row, dx0](int32_t X, int32_t, uint32_t V) { StorePixel<Bpp>(row + (X - dx0) * Bpp, V); });
    sampleOnly(b + 1, XR);
  }
  SourceSeen = seen;
}

TPersImgImg::TPersImgImg(const TPixelMapRGB& Source, TPixelMapRGB& Dest) : TPersMaps(Source, Dest) {}

void TPersImgImg::PlotSpan(int32_t XL, int32_t XR, int32_t Y) { CopySpan<3, false>(XL, XR, Y); }

uint32_t TPersImgImg::ReadSource(int32_t X, int32_t Y) {
  SourceSeen = true;
  return Source().GetPixelRGB(Offset(X, SrcOrigin.X), Offset(Y, SrcOrigin.Y));
}

void TPersImgImg::WritePixel(int32_t X, int32_t Y, uint32_t Pixel) {
  Dest().SetPixelRGB(Offset(X, DstOrigin.X), Offset(Y, DstOrigin.Y), Pixel);
}

TPersCelCel::TPersCelCel(const TPixelMapARGB& Source, TPixelMapARGB& Dest) : TPersMaps(Source, Dest) {}

void TPersCelCel::PlotSpan(int32_t XL, int32_t XR, int32_t Y) { CopySpan<4, true>(XL, XR, Y); }

uint32_t TPersCelCel::ReadSource(int32_t X, int32_t Y) {
  const uint32_t p = Source().GetPixelARGB(Offset(X, SrcOrigin.X), Offset(Y, SrcOrigin.Y));
  if (Color::AlphaOf(p) > 0) SourceSeen = true;
  return p;
}

void TPersCelCel::WritePixel(int32_t X, int32_t Y, uint32_t Pixel) {
  Dest().SetPixelARGB(Offset(X, DstOrigin.X), Offset(Y, DstOrigin.Y), Pixel);
}

// ---- TMeshCopy -------------------------------------------------------------------------

TMeshCopy::TMeshCopy(int32_t CellsX, int32_t CellsY) {
  // Leaving here keeps both cell counts at 0, the masks empty and the spline nil, which the other
  // methods test for.
  if (CellsX < 1 || CellsY < 1 || CellsX > MaxCells || CellsY > MaxCells) return;
  FCellsX = CellsX;
  FCellsY = CellsY;
  FSpline = std::make_unique<TMeshSpline>(4, CellsX, CellsY, 4, 4);
  // One entry per node rather than per cell; WarpCells does not read the last column and row.
  FCellMask.assign(static_cast<size_t>(CellsX + 1) * static_cast<size_t>(CellsY + 1), 1);
  FQuadMask.assign(static_cast<size_t>(4 * CellsX) * static_cast<size_t>(4 * CellsY), 1);
}

bool TMeshCopy::CellMask(int32_t CX, int32_t CY) const {
  // In an empty copy both counts are 0, so node (0, 0) passes the range tests and only the empty()
  // test stops the read.
  if (CX < 0 || CY < 0 || CX > FCellsX || CY > FCellsY || FCellMask.empty()) return false;
  // Columns come first, unlike in FQuadMask: with 3 cells down, node (2, 1) is entry 2 * 4 + 1 =
  // 9.
  return FCellMask[static_cast<size_t>(CX) * static_cast<size_t>(FCellsY + 1) + static_cast<size_t>(CY)] != 0;
}

void TMeshCopy::SetCellMask(int32_t CX, int32_t CY, bool V) {
  if (CX < 0 || CY < 0 || CX > FCellsX || CY > FCellsY || FCellMask.empty()) return;
  FCellMask[static_cast<size_t>(CX) * static_cast<size_t>(FCellsY + 1) + static_cast<size_t>(CY)] = V;
}

bool TMeshCopy::QuadMask(int32_t X, int32_t Y) const {
  if (X < 0 || Y < 0 || X >= 4 * FCellsX || Y >= 4 * FCellsY) return false;
  return FQuadMask[static_cast<size_t>(Y) * static_cast<size_t>(4 * FCellsX) + static_cast<size_t>(X)] != 0;
}

void TMeshCopy::SetQuadMask(int32_t X, int32_t Y, bool V) {
  if (X < 0 || Y < 0 || X >= 4 * FCellsX || Y >= 4 * FCellsY) return;
  FQuadMask[static_cast<size_t>(Y) * static_cast<size_t>(4 * FCellsX) + static_cast<size_t>(X)] = V;
}

void TMeshCopy::WarpCells(int32_t X0, int32_t Y0, int32_t W, int32_t H) {
  if (!Copier || !FSpline || !FGridsFit) return;
  // The whole dense grid is recomputed on every call, however few cells are asked for, so changed
  // controls take effect and samples set by hand are overwritten.
  FSpline->ComputeDense();
  // The sum is taken in 64 bits so that a large W cannot overflow; X0 = -1 and W = 3 leave cells 0
  // and 1.
  const int64_t cx0 = std::max<int64_t>(X0, 0), cx1 = std::min<int64_t>(int64_t{X0} + W, FCellsX);
  const int64_t cy0 = std::max<int64_t>(Y0, 0), cy1 = std::min<int64_t>(int64_t{Y0} + H, FCellsY);
  if (cx0 >= cx1 || cy0 >= cy1) return;
  const TMeshSpline& sp = *FSpline;
  const float* sx = sp.DenseChannel(0);
  const float* sy = sp.DenseChannel(1);
  const float* dx = sp.DenseChannel(2);
  const float* dy = sp.DenseChannel(3);
  const size_t dw = static_cast<size_t>(sp.DenseW());
  const int32_t qw = 4 * FCellsX;
  auto r = [](float V) { return Low::Round32(V); };
  for (int32_t y = static_cast<int32_t>(4 * cy0); y < 4 * cy1; ++y)
    for (int32_t x = static_cast<int32_t>(4 * cx0); x < 4 * cx1; ++x) {
      if (!CellMask(x / 4, y / 4)) continue;
      uint8_t& quad = FQuadMask[static_cast<size_t>(y) * static_cast<size_t>(qw) + static_cast<size_t>(x)];
      // While building, quadrilaterals already masked out are visited too, otherwise a 0 could not
      // become 1 again.
      if (!BuildMask && !quad) continue;
      // Corners (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1).
      const size_t c0 = static_cast<size_t>(y) * dw + static_cast<size_t>(x), c1 = c0 + 1, c2 = c1 + dw,
                   c3 = c0 + dw;
      // The mapping takes the exact float corners, while the fill below takes rounded ones.
      // Neighbours share dense samples, so their rounded corners agree.
      Copier->SetMapping(sx[c0], sy[c0], sx[c1], sy[c1], sx[c2], sy[c2], sx[c3], sy[c3], dx[c0], dy[c0], dx[c1], dy[c1],
                         dx[c2], dy[c2], dx[c3], dy[c3]);
      Copier->FillQuad(r(dx[c0]), r(dy[c0]), r(dx[c1]), r(dy[c1]), r(dx[c2]), r(dy[c2]), r(dx[c3]), r(dy[c3]));
      // FillQuad clears SourceSeen at its start, so this is the result of this quadrilateral
      // alone. Those skipped above keep their old mask value.
      if (BuildMask) quad = Copier->SourceSeen;
    }
}

void TMeshCopy::SaveMask(TsText& Lines) const {
  Lines.clear();
  const size_t qw = static_cast<size_t>(4 * FCellsX);
  for (int32_t y = 0; y < 4 * FCellsY; ++y) {
    std::string line(qw, '0');
    for (size_t x = 0; x < qw; ++x)
      if (FQuadMask[static_cast<size_t>(y) * qw + x]) line[x] = '1';
    Lines.push_back(std::move(line));
  }
}

void TMeshCopy::LoadMask(const TsText& Lines) {
  const size_t qw = static_cast<size_t>(4 * FCellsX);
  if (Lines.size() != static_cast<size_t>(4 * FCellsY)) return;
  for (size_t y = 0; y < Lines.size(); ++y) {
    const std::string& line = Lines[y];
    if (line.size() != qw) continue;
    for (size_t x = 0; x < qw; ++x) FQuadMask[y * qw + x] = line[x] == '1';
  }
}

bool TMeshCopy::GridFits(const TTagGrid& G) const {
  // The outer index is the column, so there must be one more column than cells across.
  if (G.size() != static_cast<size_t>(FCellsX) + 1) return false;
  for (const auto& column : G) {
    if (column.size() != static_cast<size_t>(FCellsY) + 1) return false;
    for (const TTag* t : column)
      if (!t) return false;
  }
  return true;
}

void TMeshCopy::LoadControls(const TTagGrid& Src, const TTagGrid& Dst) {
  if (!FSpline) return;
  // Meshes come from separate files: grids of other divisions than this
  // copy's would be read out of bounds, so they disable the warp instead.
  FGridsFit = GridFits(Src) && GridFits(Dst);
  // Controls and cell mask keep their former values here; the flag alone stops WarpCells.
  if (!FGridsFit) return;
  for (int32_t cx = 0; cx <= FCellsX; ++cx)
    for (int32_t cy = 0; cy <= FCellsY; ++cy) {
      const TTag& s = *Src[static_cast<size_t>(cx)][static_cast<size_t>(cy)];
      const TTag& d = *Dst[static_cast<size_t>(cx)][static_cast<size_t>(cy)];
      SetCellMask(cx, cy, s.OwnerFlag1);
      // Only the nodes 0..CellsX by 0..CellsY are set; the outer ring is derived from them in
      // ComputeDense.
      FSpline->SetControl(0, cx, cy, static_cast<float>(s.Pos.X));
      FSpline->SetControl(1, cx, cy, static_cast<float>(s.Pos.Y));
      FSpline->SetControl(2, cx, cy, static_cast<float>(d.Pos.X));
      FSpline->SetControl(3, cx, cy, static_cast<float>(d.Pos.Y));
    }
}

// ---- TMeshCopyQld -------------------------------------------------------------------------

TMeshCopyQld::TMeshCopyQld(TQldMeshDraft* ASrcMesh, TQldMeshDraft* ADstMesh)
    : TMeshCopy(ASrcMesh ? ASrcMesh->XDiv : 0, ASrcMesh ? ASrcMesh->YDiv : 0), FSrcMesh(ASrcMesh),
      FDstMesh(ADstMesh) {}

void TMeshCopyQld::LoadControls() {
  // Stands in for a mesh that is gone: its 0 columns cannot equal FCellsX + 1, so GridFits turns
  // the warp off.
  static const TTagGrid none;
  const TQldMeshDraft* src = SrcMesh();
  const TQldMeshDraft* dst = DstMesh();
  TMeshCopy::LoadControls(src ? src->Grid : none, dst ? dst->Grid : none);
}
