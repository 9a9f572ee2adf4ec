// The perspective copiers over real maps (sampling at Supersample 1 and 3
// on a source whose pixels encode their coordinates, origins, transparent
// samples, the span path against the per-pixel hooks) and the mesh copy
// (quadrilaterals visited, masks, a built mask replayed, grids that do not
// fit, far tags).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/TransformQld.h"
#include "tests/foundation/pixelmapTestMaps.h"
#include "tests/support/TestEnv.h"

using namespace PixelMapTest;

namespace {

// Pixel (x, y) holds red x, green y and blue x + 2y (all mod 256), and for
// ARGB the alpha A.
template <class T>
std::unique_ptr<T> CoordMap(int32_t W, int32_t H, uint8_t A = 255) {
  auto m = NewMap<T>(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* p = m->PixelAddr(x, y);
      p[0] = uint8_t(x + 2 * y);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x);
      if (m->BytesPerPixel() == 4) p[3] = A;
    }
  return m;
}

template <class T>
std::unique_ptr<T> Filled(int32_t W, int32_t H, uint8_t B) {
  auto m = NewMap<T>(W, H);
  m->FillBytes(B);
  return m;
}

// The encoded coordinates of a pixel: (red, green).
std::pair<int, int> CoordAt(const TPixelMap& M, int32_t X, int32_t Y) {
  const uint8_t* p = M.PixelAddr(X, Y);
  return {p[2], p[1]};
}

} // namespace

// ---- Copiers ----------------------------------------------------------------------------

// Destination square 0..10 from a source three times as large: at n = 1 a
// pixel takes the source at its top-left corner (3x, 3y); at n = 3 the mean
// of 3x..3x+2 by 3y..3y+2, which is (3x + 1, 3y + 1). Pixels the quad does
// not cover keep their bytes.
TEST(PersCopier, SamplesAtOneAndThree) {
  struct TCase {
    int32_t N;
    int32_t Offset;
  };
  for (TCase c : {TCase{1, 0}, TCase{3, 1}}) {
    SCOPED_TRACE(c.N);
    auto src = CoordMap<TPixelMapRGB>(40, 40);
    auto dst = Filled<TPixelMapRGB>(15, 15, 0x55);
    TPersImgImg rgb(*src, *dst);
    EXPECT_EQ(rgb.Supersample, 1);
    rgb.Supersample = c.N;
    rgb.SetMapping(0, 0, 30, 0, 30, 30, 0, 30, 0, 0, 10, 0, 10, 10, 0, 10);
    rgb.FillQuad(0, 0, 10, 0, 10, 10, 0, 10);
    EXPECT_TRUE(rgb.SourceSeen);

    auto csrc = CoordMap<TPixelMapARGB>(40, 40, 200);
    auto cdst = Filled<TPixelMapARGB>(15, 15, 0x55);
    TPersCelCel argb(*csrc, *cdst);
    argb.Supersample = c.N;
    argb.SetMapping(0, 0, 30, 0, 30, 30, 0, 30, 0, 0, 10, 0, 10, 10, 0, 10);
    argb.FillQuad(0, 0, 10, 0, 10, 10, 0, 10);
    EXPECT_TRUE(argb.SourceSeen);

    for (int32_t y = 0; y < 15; ++y)
      for (int32_t x = 0; x < 15; ++x) {
        if (x <= 10 && y <= 10) {
          const std::pair<int, int> want = {3 * x + c.Offset, 3 * y + c.Offset};
          EXPECT_EQ(CoordAt(*dst, x, y), want) << x << "," << y;
          EXPECT_EQ(dst->PixelAddr(x, y)[0], uint8_t(want.first + 2 * want.second));
          EXPECT_EQ(CoordAt(*cdst, x, y), want) << x << "," << y;
          EXPECT_EQ(cdst->PixelAddr(x, y)[3], 200);
        } else {
          EXPECT_EQ(PixelOf(*dst, x, y), 0x555555u) << x << "," << y;
          EXPECT_EQ(PixelOf(*cdst, x, y), 0x55555555u) << x << "," << y;
        }
      }
  }
}

// Samples off the source read 0: black for RGB, left out for ARGB (the
// destination keeps its pixel, and SourceSeen stays false).
TEST(PersCopier, SamplesOffTheSource) {
  auto src = CoordMap<TPixelMapRGB>(4, 4);
  auto dst = Filled<TPixelMapRGB>(8, 8, 0x55);
  TPersImgImg rgb(*src, *dst);
  rgb.SetMapping(0, 0, 8, 0, 8, 8, 0, 8, 0, 0, 8, 0, 8, 8, 0, 8);  // identity
  rgb.FillQuad(0, 0, 7, 0, 7, 7, 0, 7);
  EXPECT_EQ(CoordAt(*dst, 3, 3), std::make_pair(3, 3));
  EXPECT_EQ(PixelOf(*dst, 4, 3), 0u);
  EXPECT_EQ(PixelOf(*dst, 7, 7), 0u);

  auto csrc = CoordMap<TPixelMapARGB>(4, 4);
  auto cdst = Filled<TPixelMapARGB>(8, 8, 0x55);
  TPersCelCel argb(*csrc, *cdst);
  argb.SetMapping(0, 0, 8, 0, 8, 8, 0, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  argb.FillQuad(4, 4, 7, 4, 7, 7, 4, 7);  // wholly off the source
  EXPECT_FALSE(argb.SourceSeen);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelOf(*cdst, x, y), 0x55555555u);
  // A transparent source is not seen either.
  auto clear = Filled<TPixelMapARGB>(8, 8, 0);
  TPersCelCel none(*clear, *cdst);
  none.SetMapping(0, 0, 8, 0, 8, 8, 0, 8, 0, 0, 8, 0, 8, 8, 0, 8);
  none.FillQuad(0, 0, 7, 0, 7, 7, 0, 7);
  EXPECT_FALSE(none.SourceSeen);
  EXPECT_EQ(PixelOf(*cdst, 2, 2), 0x55555555u);
}

TEST(PersCopier, OriginsClipAndCorners) {
  auto src = CoordMap<TPixelMapRGB>(20, 20);
  auto dst = Filled<TPixelMapRGB>(6, 5, 0x55);
  TPersImgImg c(*src, *dst);
  EXPECT_EQ(c.ClipRight, 5);
  EXPECT_EQ(c.ClipBottom, 4);
  c.SrcOrigin = {5, 7};   // source pixel (0, 0) lies at (5, 7) of the source plane
  c.DstOrigin = {-2, 1};  // destination pixel (0, 0) at (-2, 1)
  std::vector<TPoint> corners;
  c.OnCorner = [&corners](TPoint P) { corners.push_back(P); };
  // Identity between the planes over (0, 0)-(3, 3).
  c.SetMapping(0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10);
  c.FillQuad(0, 0, 3, 0, 3, 3, 0, 3);
  EXPECT_EQ(corners, (std::vector<TPoint>{{2, -1}, {5, -1}, {5, 2}, {2, 2}}));
  // Plane point (X, Y) is read from source pixel (X - 5, Y - 7) (black when
  // that is off the source) and written to destination pixel (X + 2, Y - 1).
  // The clip stays that of creation: plane columns 0..5, rows 0..4.
  for (int32_t y = 0; y <= 3; ++y)
    for (int32_t x = 0; x <= 3; ++x) {
      const int32_t dx = x + 2, dy = y - 1;
      if (dx > 5 || dy < 0) continue;
      if (x >= 5 && y >= 7)
        EXPECT_EQ(CoordAt(*dst, dx, dy), std::make_pair(x - 5, y - 7));
      else
        EXPECT_EQ(PixelOf(*dst, dx, dy), 0u) << x << "," << y;
    }
  EXPECT_EQ(PixelOf(*dst, 0, 0), 0x555555u);
  c.SetMapping(0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10);
  auto big = Filled<TPixelMapRGB>(4, 4, 0x55);
  TPersImgImg d(*src, *big);
  d.SrcOrigin = {-10, -10};
  d.SetMapping(0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 0, 10, 10, 0, 10);
  d.FillQuad(0, 0, 3, 0, 3, 3, 0, 3);
  EXPECT_EQ(CoordAt(*big, 1, 2), std::make_pair(11, 12));
}

namespace {

// The same copiers, filling pixel by pixel through Plot, PlotPixel and the
// virtual ReadSource and WritePixel.
class TSlowImg : public TPersImgImg {
public:
  using TPersImgImg::TPersImgImg;
  void PlotSpan(int32_t XL, int32_t XR, int32_t Y) override { TFillSq::PlotSpan(XL, XR, Y); }
};
class TSlowCel : public TPersCelCel {
public:
  using TPersCelCel::TPersCelCel;
  void PlotSpan(int32_t XL, int32_t XR, int32_t Y) override { TFillSq::PlotSpan(XL, XR, Y); }
};

struct TQuadCase {
  std::array<float, 8> Src;
  std::array<int32_t, 8> Dst;
  TPoint SrcOrigin, DstOrigin;
};

// Perspective quads, some partly or wholly off the destination or the
// source, one on a single row, with origins.
std::vector<TQuadCase> QuadCases() {
  return {
      {{3, 2, 40, 5, 37, 33, 1, 30}, {0, 0, 20, 1, 22, 18, 2, 20}, {0, 0}, {0, 0}},
      {{-5, -3, 30, 0, 50, 45, 0, 25}, {-6, 3, 30, -4, 35, 27, -3, 29}, {2, -3}, {1, 2}},
      {{10, 10, 12, 11, 13, 14, 9, 13}, {5, 5, 28, 7, 25, 26, 4, 24}, {0, 0}, {0, 0}},
      {{0, 0, 48, 0, 48, 1, 0, 1}, {-9, 12, 40, 12, 12, 12, 3, 12}, {0, 0}, {0, 0}},
      {{0, 0, 5, 0, 5, 5, 0, 5}, {40, 40, 50, 40, 50, 50, 40, 50}, {0, 0}, {0, 0}},
      {{20, 0, 47, 20, 27, 47, 0, 27}, {0, 0, 31, 0, 31, 31, 0, 31}, {-4, 3}, {0, 0}},
  };
}

template <class TFast, class TSlow, class TMap>
void CompareSpanWithPixels(uint8_t Alpha) {
  auto src = CoordMap<TMap>(48, 48, Alpha);
  if (src->BytesPerPixel() == 4)  // a patchwork of transparent pixels
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 48; ++x)
        if ((x / 3 + y / 5) % 3 == 0) src->PixelAddr(x, y)[3] = 0;
  for (const TQuadCase& q : QuadCases())
    for (int32_t n = 1; n <= 3; ++n) {
      auto fastDst = Filled<TMap>(30, 30, 0x31);
      auto slowDst = Filled<TMap>(30, 30, 0x31);
      TFast fast(*src, *fastDst);
      TSlow slow(*src, *slowDst);
      for (TPers* p : {static_cast<TPers*>(&fast), static_cast<TPers*>(&slow)}) {
        p->Supersample = n;
        const auto& s = q.Src;
        const auto& d = q.Dst;
        p->SetMapping(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], float(d[0]), float(d[1]), float(d[2]),
                      float(d[3]), float(d[4]), float(d[5]), float(d[6]), float(d[7]));
      }
      fast.SrcOrigin = slow.SrcOrigin = q.SrcOrigin;
      fast.DstOrigin = slow.DstOrigin = q.DstOrigin;
      const auto& d = q.Dst;
      fast.FillQuad(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
      slow.FillQuad(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
      EXPECT_TRUE(SameBytes(*fastDst, *slowDst)) << "quad " << (&q - &QuadCases()[0]) << " n " << n;
      EXPECT_EQ(fast.SourceSeen, slow.SourceSeen) << "n " << n;
    }
}

} // namespace

TEST(PersCopier, SpansMatchThePixelHooks) {
  CompareSpanWithPixels<TPersImgImg, TSlowImg, TPixelMapRGB>(255);
  CompareSpanWithPixels<TPersCelCel, TSlowCel, TPixelMapARGB>(180);
}

// ---- Mesh copy ----------------------------------------------------------------------------

namespace {

// Tags for a mesh of Cx by Cy cells, node (i, j) at Place (i, j).
struct TMesh {
  std::vector<std::unique_ptr<TTag>> Tags;
  TTagGrid Grid;

  template <class F>
  TMesh(int32_t Cx, int32_t Cy, F&& Place) {
    Grid.assign(static_cast<size_t>(Cx + 1), std::vector<TTag*>(static_cast<size_t>(Cy + 1), nullptr));
    for (int32_t i = 0; i <= Cx; ++i)
      for (int32_t j = 0; j <= Cy; ++j) {
        Tags.push_back(std::make_unique<TTag>());
        Tags.back()->Pos = Place(i, j);
        Grid[static_cast<size_t>(i)][static_cast<size_t>(j)] = Tags.back().get();
      }
  }
  TTag& At(int32_t I, int32_t J) { return *Grid[static_cast<size_t>(I)][static_cast<size_t>(J)]; }
};

TPointF Square40(int32_t I, int32_t J) { return TPointF{I * 40.0, J * 40.0}; }

// A copier that only notes the quadrilaterals it is asked to fill.
class TQuadCounter : public TPers {
public:
  std::vector<std::array<TPoint, 4>> Quads;
  void Corner(int32_t X, int32_t Y) override {
    if (Quads.empty() || Quads.back()[3].X != kUnset) Quads.push_back({TPoint{kUnset, 0}, {kUnset, 0}, {kUnset, 0}, {kUnset, 0}});
    auto& q = Quads.back();
    for (auto& p : q)
      if (p.X == kUnset) {
        p = {X, Y};
        break;
      }
  }
  static constexpr int32_t kUnset = -999999;
};

} // namespace

TEST(MeshCopy, VisitsEveryQuadrilateralOfTheCellsAsked) {
  TMesh src(3, 2, Square40), dst(3, 2, Square40);
  TMeshCopy m(3, 2);
  TQuadCounter counter;
  m.WarpAll();  // no copier: nothing
  m.Copier = &counter;
  m.LoadControls(src.Grid, dst.Grid);
  m.WarpAll();
  ASSERT_EQ(counter.Quads.size(), 3u * 2u * 16u);
  // The nodes lie on a plane, so the fine grid is exact: quadrilateral
  // (x, y) has corners (10x, 10y), (10x + 10, 10y), ... in row-major order.
  for (size_t k = 0; k < counter.Quads.size(); ++k) {
    const int32_t x = int32_t(k % 12), y = int32_t(k / 12);
    EXPECT_EQ(counter.Quads[k], (std::array<TPoint, 4>{TPoint{10 * x, 10 * y}, {10 * x + 10, 10 * y},
                                                       {10 * x + 10, 10 * y + 10}, {10 * x, 10 * y + 10}}))
        << k;
  }
  struct TRange {
    int32_t X0, Y0, W, H;
    size_t Quads;
  };
  for (TRange r : {TRange{2, 0, 1, 1, 16}, TRange{1, 1, 2, 5, 32}, TRange{-5, -5, 100, 100, 96}, TRange{3, 0, 5, 5, 0},
                   TRange{0, 2, 3, 1, 0}, TRange{1, 0, 0, 2, 0}, TRange{1, 1, 2147483647, 2147483647, 32}}) {
    counter.Quads.clear();
    m.WarpCells(r.X0, r.Y0, r.W, r.H);
    EXPECT_EQ(counter.Quads.size(), r.Quads) << r.X0 << "," << r.Y0 << " " << r.W << "x" << r.H;
  }
  // Cell (2, 0) alone stays inside x 80..120, y 0..40.
  counter.Quads.clear();
  m.WarpCells(2, 0, 1, 1);
  for (const auto& q : counter.Quads)
    for (const TPoint& p : q) {
      EXPECT_GE(p.X, 80);
      EXPECT_LE(p.X, 120);
      EXPECT_GE(p.Y, 0);
      EXPECT_LE(p.Y, 40);
    }
}

TEST(MeshCopy, CellMaskFromTheFirstOwnerFlagAndQuadMask) {
  TMesh src(3, 2, Square40), dst(3, 2, Square40);
  src.At(1, 0).OwnerFlag1 = false;  // cell (1, 0) is off
  dst.At(2, 0).OwnerFlag1 = false;  // the destination's flags do not count
  TMeshCopy m(3, 2);
  TQuadCounter counter;
  m.Copier = &counter;
  m.LoadControls(src.Grid, dst.Grid);
  EXPECT_FALSE(m.CellMask(1, 0));
  EXPECT_TRUE(m.CellMask(2, 0));
  EXPECT_EQ(m.Spline()->GetControl(0, 1, 0), 40.0f);
  m.SetQuadMask(0, 0, false);  // first quadrilateral of cell (0, 0)
  m.SetQuadMask(5, 1, false);  // in cell (1, 0), which is off anyway
  m.WarpAll();
  EXPECT_EQ(counter.Quads.size(), 96u - 16u - 1u);

  // Building a mask visits every quadrilateral of the enabled cells and
  // records what each saw; the skipped cell keeps its entries.
  counter.Quads.clear();
  m.BuildMask = true;
  m.WarpAll();
  EXPECT_EQ(counter.Quads.size(), 96u - 16u);
  EXPECT_TRUE(m.QuadMask(0, 0));   // the base reader sees every sample
  EXPECT_FALSE(m.QuadMask(5, 1));  // untouched
  EXPECT_TRUE(m.QuadMask(4, 1));
}

TEST(MeshCopy, MaskText) {
  TMeshCopy m(10, 13);
  TsText lines;
  m.SaveMask(lines);
  ASSERT_EQ(lines.size(), 52u);
  for (const auto& l : lines) EXPECT_EQ(l, std::string(40, '1'));

  TsText short51(51, std::string(40, '0'));
  m.LoadMask(short51);
  EXPECT_TRUE(m.QuadMask(7, 7));

  TsText edit(52, std::string(40, '1'));
  edit[0] = std::string(40, '0');
  edit[1] = std::string(39, '0');  // wrong length: row 1 stays
  edit[2][5] = 'x';                // anything but "1" reads false
  edit[3] = "0101" + std::string(36, '1');
  m.LoadMask(edit);
  EXPECT_FALSE(m.QuadMask(0, 0));
  EXPECT_FALSE(m.QuadMask(39, 0));
  EXPECT_TRUE(m.QuadMask(0, 1));
  EXPECT_FALSE(m.QuadMask(5, 2));
  EXPECT_TRUE(m.QuadMask(4, 2));
  TsText back;
  m.SaveMask(back);
  EXPECT_EQ(back[0], std::string(40, '0'));
  EXPECT_EQ(back[1], std::string(40, '1'));
  std::string row2(40, '1');
  row2[5] = '0';
  EXPECT_EQ(back[2], row2);
  EXPECT_EQ(back[3], edit[3]);
}

// A leaf painted on part of the mesh: a built mask marks exactly the
// quadrilaterals that read paint, and a warp with that mask loaded gives
// the same picture while filling only those.
TEST(MeshCopy, BuiltMaskReplaysToTheSamePicture) {
  auto leaf = Filled<TPixelMapARGB>(300, 300, 0);
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      const int32_t dx = x - 90, dy = y - 200;
      if (dx * dx + dy * dy < 45 * 45) leaf->SetPixelARGB(x, y, Color::ARGB(uint8_t(100 + x % 100), uint8_t(x), uint8_t(y), 77));
    }
  auto place = [](int32_t I, int32_t J) { return TPointF{I * 30.0, J * 300.0 / 13}; };
  auto bent = [](int32_t I, int32_t J) {
    return TPointF{I * 29.0 + 6 + (J % 3) * 1.5, J * 22.0 + 4 + (I % 4) * 1.25};
  };
  TMesh src(10, 13, place), dst(10, 13, bent);
  auto before = Filled<TPixelMapARGB>(300, 300, 0x40);
  // Warps the leaf onto a copy of Before, building the mask (Load nil) or
  // with Load loaded; gives the quadrilaterals filled.
  auto warp = [&](TPixelMapARGB& Out, TsText& Mask, const TsText* Load) {
    TPersCelCel c(*leaf, Out);
    int32_t corners = 0;
    c.OnCorner = [&corners](TPoint) { ++corners; };
    c.Supersample = 2;
    TMeshCopy m(10, 13);
    m.Copier = &c;
    m.LoadControls(src.Grid, dst.Grid);
    if (Load)
      m.LoadMask(*Load);
    else
      m.BuildMask = true;
    m.WarpAll();
    m.SaveMask(Mask);
    return corners / 4;
  };

  auto built = TPixelMap::CreateCopy(*before);
  TsText mask;
  EXPECT_EQ(warp(*built, mask, nullptr), 40 * 52);
  size_t ones = 0;
  for (const auto& l : mask) ones += size_t(std::count(l.begin(), l.end(), '1'));
  EXPECT_GT(ones, 10u);
  EXPECT_LT(ones, 200u);
  // The paint lies within x 45..135, y 155..245 of the leaf: columns 6..18
  // and rows 26..42 of the fine grid (quadrilaterals of 7.5 by 5.77 leaf
  // pixels), give or take one where samples fall on an edge.
  for (size_t y = 0; y < mask.size(); ++y)
    for (size_t x = 0; x < mask[y].size(); ++x)
      if (mask[y][x] == '1') {
        EXPECT_GE(x, 5u);
        EXPECT_LE(x, 19u);
        EXPECT_GE(y, 25u);
        EXPECT_LE(y, 43u);
      }
  EXPECT_FALSE(SameBytes(*before, *built));

  // The mask goes through a file, as the board keeps it.
  TestEnv::TempDir dir;
  ASSERT_TRUE(QueldeLow::SaveLinesToFile(mask, dir / "leaf.hit"));
  TsText loaded;
  ASSERT_TRUE(QueldeLow::LoadLinesFromFile(dir / "leaf.hit", loaded));
  auto replayed = TPixelMap::CreateCopy(*before);
  TsText after;
  EXPECT_EQ(warp(*replayed, after, &loaded), int32_t(ones));
  EXPECT_EQ(after, mask);
  EXPECT_TRUE(SameBytes(*built, *replayed));
}

// Meshes from separate files may disagree: a grid of other divisions, or
// with a missing tag, warps nothing (it would be read out of bounds);
// grids that fit make the copy warp again.
TEST(MeshCopy, GridsThatDoNotFitWarpNothing) {
  TMesh src(3, 2, Square40), dst(3, 2, Square40), wide(4, 2, Square40), tall(3, 3, Square40);
  TMesh holed(3, 2, Square40);
  holed.Grid[1][2] = nullptr;
  TMeshCopy m(3, 2);
  TQuadCounter counter;
  m.Copier = &counter;
  for (auto pair : {std::make_pair(&src, &wide), std::make_pair(&wide, &src), std::make_pair(&src, &tall),
                    std::make_pair(&holed, &dst), std::make_pair(&src, &holed)}) {
    m.LoadControls(pair.first->Grid, pair.second->Grid);
    m.WarpAll();
    EXPECT_TRUE(counter.Quads.empty());
  }
  m.LoadControls(src.Grid, dst.Grid);
  m.WarpAll();
  EXPECT_EQ(counter.Quads.size(), 96u);
}

TEST(MeshCopy, CellCountsOutsideTheRangeMakeAnEmptyCopy) {
  TQuadCounter counter;
  for (auto cells : std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {5, 0}, {-1, -1}, {257, 1}, {1, 1000000}}) {
    TMeshCopy m(cells.first, cells.second);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.Spline(), nullptr);
    m.Copier = &counter;
    m.WarpAll();
    m.WarpCells(0, 0, 5, 5);
    TsText lines = {"stale"};
    m.SaveMask(lines);
    EXPECT_TRUE(lines.empty());
    m.LoadMask(TsText(4, "1111"));
    TMesh one(1, 1, Square40);
    m.LoadControls(one.Grid, one.Grid);
    m.WarpAll();
  }
  EXPECT_TRUE(counter.Quads.empty());
  TMeshCopy largest(256, 256);
  EXPECT_FALSE(largest.IsEmpty());
  EXPECT_EQ(largest.Spline()->DenseW(), 1025);
}

// A tag dragged or read far away: the warp still ends, its corners held to
// +-30000.
TEST(MeshCopy, FarTagsAreHeld) {
  TMesh src(2, 2, Square40), dst(2, 2, Square40);
  dst.At(2, 2).Pos = TPointF{4e9, 3e9};
  dst.At(0, 2).Pos = TPointF{-1e12, 5};
  auto leaf = CoordMap<TPixelMapRGB>(80, 80);
  auto out = Filled<TPixelMapRGB>(100, 100, 0x55);
  TPersImgImg c(*leaf, *out);
  int32_t farCorners = 0;
  c.OnCorner = [&farCorners](TPoint P) {
    EXPECT_LE(std::abs(P.X), 30000);
    EXPECT_LE(std::abs(P.Y), 30000);
    if (std::abs(P.X) == 30000 || std::abs(P.Y) == 30000) ++farCorners;
  };
  TMeshCopy m(2, 2);
  m.Copier = &c;
  m.LoadControls(src.Grid, dst.Grid);
  m.WarpAll();
  EXPECT_GT(farCorners, 0);
}
