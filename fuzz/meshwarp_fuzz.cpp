// The mesh warp on meshes and mask texts as files may hold them: tag
// positions anywhere (far off, infinite, not a number), grids that do not
// fit, masks of any shape. The warp must end in bounded time and write only
// inside its destination; a built mask must load back unchanged.
//
// Input: cells across and down, a flag byte (ARGB or RGB copier,
// Supersample 0..3, build the mask, a destination grid of other divisions,
// a missing tag), the two origins, then two bytes per coordinate of every
// source and destination tag (a small shift from an even grid, a far
// value, or infinity / NaN / 1e30), then mask lines.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/TransformQld.h"
#include "foundation/QueldeText.h"

namespace {

struct TReader {
  const uint8_t* P;
  size_t N;
  uint8_t Byte() {
    if (N == 0) return 0;
    --N;
    return *P++;
  }
};

double Coordinate(TReader& R, int32_t Grid) {
  const uint8_t mode = R.Byte(), v = R.Byte();
  if (mode < 200) return Grid * 8.0 + static_cast<int8_t>(v) * 0.5;
  if (mode < 250) return (v - 128) * 1000.0;
  switch (v % 4) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    default: return 1e30;
  }
}

struct TTags {
  std::vector<std::unique_ptr<TTag>> Tags;
  TTagGrid Grid;
  TTags(TReader& R, int32_t Cx, int32_t Cy) {
    Grid.assign(static_cast<size_t>(Cx + 1), std::vector<TTag*>(static_cast<size_t>(Cy + 1)));
    for (int32_t i = 0; i <= Cx; ++i)
      for (int32_t j = 0; j <= Cy; ++j) {
        Tags.push_back(std::make_unique<TTag>());
        const double x = Coordinate(R, i), y = Coordinate(R, j);
        Tags.back()->Pos = TPointF{x, y};
        Tags.back()->OwnerFlag1 = (i + j) % 5 != 4 || x < 0;
        Grid[static_cast<size_t>(i)][static_cast<size_t>(j)] = Tags.back().get();
      }
  }
};

template <class TMap, class TCopier>
void Warp(TReader& R, int32_t Cx, int32_t Cy, uint8_t Flags) {
  TMap src, dst;
  src.SetSize(40, 40);
  dst.SetSize(32, 32);
  for (int64_t i = 0; i < src.Size(); ++i) src.Bits()[i] = static_cast<uint8_t>(i * 37 + 11);
  dst.FillBytes(0x5A);
  TCopier c(src, dst);
  c.Supersample = (Flags >> 1) & 3;
  c.SrcOrigin = {static_cast<int8_t>(R.Byte()), static_cast<int8_t>(R.Byte())};
  c.DstOrigin = {static_cast<int8_t>(R.Byte()), static_cast<int8_t>(R.Byte())};
  c.OnCorner = [](TPoint P) {
    if (std::abs(P.X) > 30000 + 128 || std::abs(P.Y) > 30000 + 128) std::abort();
  };
  TTags s(R, Cx, Cy);
  const int32_t dcy = (Flags & 16) ? Cy + 1 : Cy;
  TTags d(R, Cx, dcy);
  if (Flags & 32) s.Grid[0][0] = nullptr;
  TMeshCopy m(Cx, Cy);
  m.Copier = &c;
  m.LoadControls(s.Grid, d.Grid);
  std::string rest;
  while (R.N) rest.push_back(static_cast<char>(R.Byte()));
  m.LoadMask(QueldeLow::SplitLines(rest));
  m.BuildMask = (Flags & 8) != 0;
  m.WarpAll();
  TsText mask;
  m.SaveMask(mask);
  if (mask.size() != static_cast<size_t>(4 * Cy)) std::abort();
  TMeshCopy again(Cx, Cy);
  again.LoadMask(mask);
  TsText back;
  again.SaveMask(back);
  if (back != mask) std::abort();
  m.WarpCells(Cx / 2, Cy / 2, Cx, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TReader r{Data, Size};
  const int32_t cx = 1 + r.Byte() % 6, cy = 1 + r.Byte() % 6;
  const uint8_t flags = r.Byte();
  if (flags & 1)
    Warp<TPixelMapARGB, TPersCelCel>(r, cx, cy, flags);
  else
    Warp<TPixelMapRGB, TPersImgImg>(r, cx, cy, flags);
  return 0;
}
