// Warps on one core. A 4000 x 3000 picture through one perspective
// quadrilateral (Supersample 1 and 3, RGB and ARGB), beside a plain loop of
// our own through the same homography (the nearest pixel at 1, the n x n
// average at 3) and ImageMagick's "convert -distort Perspective" on the same
// four point pairs (a whole process; "convert in out" measures its start-up
// and file handling, to be taken away). The same picture through a 10 by 13
// mesh, beside the one quadrilateral and "convert -distort Shepards" on the
// mesh nodes; and a 300 x 300 leaf through that mesh, building its mask and
// replaying with the mask loaded.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/BoardBench.h"
#include "board/TransformQld.h"

namespace {

constexpr int32_t kW = 4000, kH = 3000;
// Destination corners (the whole picture) and where they come from.
constexpr float kDst[8] = {0, 0, kW - 1, 0, kW - 1, kH - 1, 0, kH - 1};
constexpr float kSrc[8] = {210, 140, 3890, 60, 3720, 2930, 90, 2790};

template <class T>
const T& Picture() {
  return BoardBench::Picture<T, kW, kH>();
}

template <class T>
struct TCopierOf;
template <>
struct TCopierOf<TPixelMapRGB> {
  using Type = TPersImgImg;
};
template <>
struct TCopierOf<TPixelMapARGB> {
  using Type = TPersCelCel;
};

// A destination the size of the picture and a copier into it from the
// picture, with the Supersample of the benchmark's argument.
template <class T>
struct TWarp {
  T Dst;
  std::unique_ptr<typename TCopierOf<T>::Type> Copier;
  explicit TWarp(const benchmark::State& State) {
    Dst.SetSize(kW, kH);
    Copier = std::make_unique<typename TCopierOf<T>::Type>(Picture<T>(), Dst);
    Copier->Supersample = static_cast<int32_t>(State.range(0));
  }
};

template <class T>
void BM_OneQuad(benchmark::State& State) {
  TWarp<T> w(State);
  w.Copier->SetMapping(kSrc[0], kSrc[1], kSrc[2], kSrc[3], kSrc[4], kSrc[5], kSrc[6], kSrc[7], kDst[0], kDst[1],
                       kDst[2], kDst[3], kDst[4], kDst[5], kDst[6], kDst[7]);
  for (auto _ : State) {
    w.Copier->FillQuad(0, 0, kW - 1, 0, kW - 1, kH - 1, 0, kH - 1);
    benchmark::DoNotOptimize(w.Dst.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kW} * kH);
}

// The plain loop: every destination pixel, its n x n samples worked out
// directly from the homography, nearest source pixels, byte averages.
template <class T>
void BM_PlainLoop(benchmark::State& State) {
  const T& src = Picture<T>();
  T dst;
  dst.SetSize(kW, kH);
  TPers p;
  p.SetMapping(kSrc[0], kSrc[1], kSrc[2], kSrc[3], kSrc[4], kSrc[5], kSrc[6], kSrc[7], kDst[0], kDst[1], kDst[2],
               kDst[3], kDst[4], kDst[5], kDst[6], kDst[7]);
  const auto h = p.H;
  const int32_t n = static_cast<int32_t>(State.range(0));
  constexpr int32_t bpp = std::is_same_v<T, TPixelMapARGB> ? 4 : 3;
  for (auto _ : State) {
    for (int32_t y = 0; y < kH; ++y) {
      uint8_t* out = dst.ScanLine(y);
      for (int32_t x = 0; x < kW; ++x, out += bpp) {
        uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
        for (int32_t j = 0; j < n; ++j)
          for (int32_t i = 0; i < n; ++i) {
            const float fx = x + float(i) / n, fy = y + float(j) / n;
            const float w = h[6] * fx + h[7] * fy + h[8];
            const int32_t sx = static_cast<int32_t>(std::rint((h[0] * fx + h[1] * fy + h[2]) / w));
            const int32_t sy = static_cast<int32_t>(std::rint((h[3] * fx + h[4] * fy + h[5]) / w));
            if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) {
              if (bpp == 3) ++count;
              continue;
            }
            const uint8_t* s = src.PixelAddr(sx, sy);
            if (bpp == 4 && s[3] == 0) continue;
            for (int32_t c = 0; c < bpp; ++c) sum[c] += s[c];
            ++count;
          }
        if (count == 0) continue;
        for (int32_t c = 0; c < bpp; ++c) out[c] = static_cast<uint8_t>(sum[c] / count);
      }
    }
    benchmark::DoNotOptimize(dst.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kW} * kH);
}

BENCHMARK(BM_OneQuad<TPixelMapRGB>)->Name("OneQuad/RGB")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop<TPixelMapRGB>)->Name("PlainLoop/RGB")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneQuad<TPixelMapARGB>)->Name("OneQuad/ARGB")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop<TPixelMapARGB>)->Name("PlainLoop/ARGB")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// ---- The mesh ------------------------------------------------------------------------------

constexpr int32_t kCellsX = 10, kCellsY = 13;

// Source nodes evenly over the picture; destination nodes moved inside by
// a smooth swirl, the rim kept in place.
TPointF SrcNode(int32_t I, int32_t J) { return TPointF{I * (kW - 1.0) / kCellsX, J * (kH - 1.0) / kCellsY}; }
TPointF DstNode(int32_t I, int32_t J) {
  TPointF p = SrcNode(I, J);
  if (I > 0 && I < kCellsX && J > 0 && J < kCellsY) {
    p.X += 60 * std::sin(J * 0.7);
    p.Y += 45 * std::cos(I * 0.9);
  }
  return p;
}

struct TMeshTags {
  std::vector<std::unique_ptr<TTag>> Tags;
  TTagGrid Grid;
  explicit TMeshTags(TPointF (*Place)(int32_t, int32_t)) {
    Grid.assign(kCellsX + 1, std::vector<TTag*>(kCellsY + 1));
    for (int32_t i = 0; i <= kCellsX; ++i)
      for (int32_t j = 0; j <= kCellsY; ++j) {
        Tags.push_back(std::make_unique<TTag>());
        Tags.back()->Pos = Place(i, j);
        Grid[size_t(i)][size_t(j)] = Tags.back().get();
      }
  }
};

const TMeshTags& SrcMesh() {
  static const TMeshTags m(&SrcNode);
  return m;
}
const TMeshTags& DstMesh() {
  static const TMeshTags m(&DstNode);
  return m;
}

template <class T>
void BM_MeshWarp(benchmark::State& State) {
  TWarp<T> w(State);
  TMeshCopy m(kCellsX, kCellsY);
  m.Copier = w.Copier.get();
  m.LoadControls(SrcMesh().Grid, DstMesh().Grid);
  for (auto _ : State) {
    m.WarpAll();
    benchmark::DoNotOptimize(w.Dst.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kW} * kH);
}
BENCHMARK(BM_MeshWarp<TPixelMapRGB>)->Name("MeshWarp/RGB")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshWarp<TPixelMapARGB>)->Name("MeshWarp/ARGB")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// A 300 x 300 leaf (a painted disc, transparent elsewhere) lying at (1700,
// 1300) of the source plane, warped through the mesh onto a whole-picture
// cel at Supersample 2: building the mask visits every quadrilateral;
// replaying with the mask loaded visits only those that met paint.
const TPixelMapARGB& Leaf() {
  static const auto leaf = [] {
    auto m = std::make_unique<TPixelMapARGB>();
    m->SetSize(300, 300);
    for (int32_t y = 0; y < 300; ++y)
      for (int32_t x = 0; x < 300; ++x)
        if ((x - 150) * (x - 150) + (y - 150) * (y - 150) < 140 * 140)
          m->SetPixelARGB(x, y, Color::ARGB(200, uint8_t(x), uint8_t(y), 90));
    return m;
  }();
  return *leaf;
}

void LeafWarp(benchmark::State& State, bool Build) {
  TPixelMapARGB dst;
  dst.SetSize(kW, kH);
  TPersCelCel c(Leaf(), dst);
  c.Supersample = 2;
  c.SrcOrigin = {1700, 1300};
  TsText mask;
  {
    TMeshCopy b(kCellsX, kCellsY);
    b.Copier = &c;
    b.LoadControls(SrcMesh().Grid, DstMesh().Grid);
    b.BuildMask = true;
    b.WarpAll();
    b.SaveMask(mask);
  }
  int64_t quads = 0;
  for (const auto& l : mask) quads += std::count(l.begin(), l.end(), '1');
  for (auto _ : State) {
    TMeshCopy m(kCellsX, kCellsY);
    m.Copier = &c;
    m.LoadControls(SrcMesh().Grid, DstMesh().Grid);
    if (Build) {
      m.BuildMask = true;
      m.WarpAll();
      m.SaveMask(mask);
    } else {
      m.LoadMask(mask);
      m.WarpAll();
    }
    benchmark::DoNotOptimize(dst.Bits());
  }
  State.counters["quads"] = static_cast<double>(quads);
  State.counters["of"] = 4.0 * kCellsX * 4 * kCellsY;
}
void BM_LeafBuildMask(benchmark::State& State) { LeafWarp(State, true); }
void BM_LeafLoadedMask(benchmark::State& State) { LeafWarp(State, false); }
BENCHMARK(BM_LeafBuildMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeafLoadedMask)->Unit(benchmark::kMillisecond);

// ---- ImageMagick as a whole process ----------------------------------------------------

const std::string& PictureFile() {
  static const std::string file = BoardBench::WritePnm(Picture<TPixelMapRGB>(), "quelda-bench-warp.ppm");
  return file;
}

void RunConvert(benchmark::State& State, const std::vector<std::string>& Ops) {
  BoardBench::RunConvert(State, PictureFile(), Ops);
}

std::string PerspectivePairs() {
  std::string s;
  for (int k = 0; k < 4; ++k) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%g,%g %g,%g", k ? " " : "", kSrc[2 * k], kSrc[2 * k + 1], kDst[2 * k], kDst[2 * k + 1]);
    s += buf;
  }
  return s;
}

std::string ShepardsPairs() {
  std::string s;
  for (int32_t j = 0; j <= kCellsY; ++j)
    for (int32_t i = 0; i <= kCellsX; ++i) {
      char buf[96];
      const TPointF a = SrcNode(i, j), b = DstNode(i, j);
      std::snprintf(buf, sizeof buf, "%s%.2f,%.2f %.2f,%.2f", s.empty() ? "" : " ", a.X, a.Y, b.X, b.Y);
      s += buf;
    }
  return s;
}

void BM_ConvertPerspectivePoint(benchmark::State& State) {
  RunConvert(State, {"-virtual-pixel", "black", "-filter", "point", "-distort", "Perspective", PerspectivePairs()});
}
void BM_ConvertPerspective(benchmark::State& State) {
  RunConvert(State, {"-virtual-pixel", "black", "-distort", "Perspective", PerspectivePairs()});
}
void BM_ConvertShepards(benchmark::State& State) { RunConvert(State, {"-distort", "Shepards", ShepardsPairs()}); }
void BM_ConvertStartup(benchmark::State& State) { RunConvert(State, {}); }
BENCHMARK(BM_ConvertPerspectivePoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertPerspective)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertShepards)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ConvertStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
