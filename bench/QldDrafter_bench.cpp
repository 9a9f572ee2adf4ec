// The drafters' hot paths beside their bare peers: a filled 1,000-point
// polygon drawn on a 1920 x 1080 screen and rendered into a coverage map,
// beside the bare stroke filling the same maps through its row event (and,
// for scale, through its pixel event); the face mesh's relaxation step at
// the default 10 by 13 cells and at 256 by 256; writing and reading the
// mesh file of a 256 by 256 mesh beside a plain join and write, and a plain
// read and split, of the same bytes.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/FreehandOutline.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"
#include "foundation/pixelmap.h"
#include "foundation/polygons.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/QldPoly.h"
#include "items/Quelda.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 1920, kH = 1080;

const TArrayOfPointF& Outline() {
  static const TArrayOfPointF points = [] {
    TPoly p;
    Bench::FreehandOutline(p, 1000, 0);
    return p.Points;
  }();
  return points;
}

TQueldaPtrOf<TQldPoly> FilledPoly() {
  auto d = TQuelda::New<TQldPoly>();
  d->SetScript("polygon;");
  d->Poly.Points = Outline();
  return d;
}

// The weights FacePixel gives each coverage byte at face opacity 0.4.
const std::array<uint32_t, 256>& Weights() {
  static const std::array<uint32_t, 256> w = [] {
    std::array<uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = TPixelMap::AlphaWeight(TPoly::CoverageOf(uint8_t(c)) * 0.4f);
    return t;
  }();
  return w;
}

std::unique_ptr<TPixelMapRGB> Screen() {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(kW, kH);
  m->FillBytes(0x20);
  return m;
}

// ---- Polygon on the screen ----------------------------------------------------------------------

void BM_PolyDrawnOnScreen(benchmark::State& state) {
  auto d = FilledPoly();
  auto map = Screen();
  for (auto _ : state) {
    d->DrawTransformed(TPointF{0, 0}, TRectF{0, 0, kW, kH}, 1.0, map.get(), 0, 1.0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PolyDrawnOnScreen)->Unit(benchmark::kMillisecond);

// The bare stroke on the same screen: rows through BlendRow.
void BM_BareStrokeRowsOnScreen(benchmark::State& state) {
  auto map = Screen();
  TPoly p;
  p.Points = Outline();
  p.SetClipRect(TRectF{0, 0, kW, kH});
  map->SetColor(0xFF0000);
  p.OnSpan = [&](int32_t Y, int32_t X, int32_t Count, const uint8_t* C) { map->BlendRow(X, Y, Count, C, Weights()); };
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.Fill());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareStrokeRowsOnScreen)->Unit(benchmark::kMillisecond);

// For scale: the bare stroke through its pixel event, one blend a pixel.
void BM_BareStrokePixelsOnScreen(benchmark::State& state) {
  auto map = Screen();
  TPoly p;
  p.Points = Outline();
  p.SetClipRect(TRectF{0, 0, kW, kH});
  map->SetColor(0xFF0000);
  p.OnPixel = [&](const TPoint& P, float C) { map->BlendPixelF(P.X, P.Y, C * 0.4f); };
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.Fill());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareStrokePixelsOnScreen)->Unit(benchmark::kMillisecond);

// ---- Polygon into a coverage map ----------------------------------------------------------------

// RenderToMap empties the stroke: each round hands it the points again.
void BM_PolyRenderToMap(benchmark::State& state) {
  auto d = FilledPoly();
  TPixelMapGray m;
  for (auto _ : state) {
    d->Poly.Points = Outline();
    benchmark::DoNotOptimize(d->RenderToMap(m, 1.0));
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = double(m.Width()) * m.Height();
}
BENCHMARK(BM_PolyRenderToMap)->Unit(benchmark::kMillisecond);

// The bare stroke into a grey map of the same size, cleared each round as
// the render clears its map.
void BM_BareStrokeRowsToMap(benchmark::State& state) {
  TPoly p;
  TRectF r;
  p.Points = Outline();
  p.GetPointBoundsF(r);
  r = QueldeLow::InflateRectF(r, 5.0);
  const TRect ir = QueldeLow::RectFToRect(r);
  TPixelMapGray m;
  m.SetSize(ir.Right - ir.Left + 1, ir.Bottom - ir.Top + 1);
  m.SetColorGray(102);
  p.OnMap = [&](const TPointF& P, TPointF& Q) { Q = TPointF{P.X - r.Left, P.Y - r.Top}; };
  p.SetClipRect(r);
  p.OnSpan = [&](int32_t Y, int32_t X, int32_t Count, const uint8_t* C) { m.BlendRow(X, Y, Count, C, Weights()); };
  for (auto _ : state) {
    m.FillBytes(0);
    p.Points = Outline();
    benchmark::DoNotOptimize(p.Fill());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = double(m.Width()) * m.Height();
}
BENCHMARK(BM_BareStrokeRowsToMap)->Unit(benchmark::kMillisecond);

// ---- Mesh steps -------------------------------------------------------------------------------------

TQueldaPtrOf<TQldMeshDraft> Mesh(int32_t X, int32_t Y) {
  auto m = TQuelda::New<TQldMeshDraft>();
  m->SetScript("foundmesh(" + std::to_string(X) + "," + std::to_string(Y) + ");openbox(0,0,1000,1000);");
  return m;
}

void BM_MeshStep(benchmark::State& state) {
  auto m = Mesh(int32_t(state.range(0)), int32_t(state.range(1)));
  // Off its rest, so that every round moves the tags.
  m->Grid[size_t(state.range(0) / 2)][size_t(state.range(1) / 2)]->Pos = TPointF{-500, 2000};
  for (auto _ : state) benchmark::DoNotOptimize(m->Step());
  state.counters["tags"] = double((state.range(0) + 1) * (state.range(1) + 1));
}
BENCHMARK(BM_MeshStep)->Args({10, 13})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshStep)->Args({256, 256})->Unit(benchmark::kMillisecond);

// ---- Mesh file --------------------------------------------------------------------------------------

// A folder of its own for the files, gone at the end.
struct TBenchFolder {
  std::string Path;
  TBenchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "quelda-mesh-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    Path = tmpl + "/";
  }
  ~TBenchFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

TBenchFolder& Folder() {
  static TBenchFolder f;
  return f;
}

// A 256 by 256 mesh after a few steps (positions of full precision), and
// its file.
TQldMeshDraft& BigMesh() {
  static TQueldaPtrOf<TQldMeshDraft> m = [] {
    auto mesh = Mesh(256, 256);
    mesh->Name = "basemesh";
    mesh->Grid[128][128]->Pos = TPointF{-500, 2000};
    for (int k = 0; k < 3; ++k) mesh->Step();
    mesh->SaveMeshFile(Folder().Path + "big.msh");
    return mesh;
  }();
  return *m;
}

// Each round changes one tag, so that the file is written every time: the
// text built, the old file read and checked, the new one renamed over it.
void BM_MeshFileWrite256(benchmark::State& state) {
  TQldMeshDraft& m = BigMesh();
  const std::string file = Folder().Path + "write.msh";
  int k = 0;
  for (auto _ : state) {
    m.Grid[3][3]->Pos.X = 100 + (k++ & 1);
    m.SaveMeshFile(file);
    state.PauseTiming();
    m.UndoList.Snapshots.clear();  // the list keeps every save; not part of the write
    m.UndoList.Current = -1;
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(QldIo::FileSizeOf(file));
}
BENCHMARK(BM_MeshFileWrite256)->Unit(benchmark::kMillisecond);

// The peer: the same lines joined and written through the same safe write.
void BM_PlainJoinWrite256(benchmark::State& state) {
  BigMesh();
  TsText lines;
  QueldeLow::LoadLinesFromFile(Folder().Path + "big.msh", lines);
  const std::string file = Folder().Path + "plain.msh";
  for (auto _ : state) {
    if (Low::SafeWriteFile(file, QueldeLow::JoinLines(lines)) != 0) std::abort();
  }
}
BENCHMARK(BM_PlainJoinWrite256)->Unit(benchmark::kMillisecond);

// A new mesh loads the file: read, decoded, parsed, the grid made and set.
void BM_MeshFileRead256(benchmark::State& state) {
  BigMesh();
  const std::string file = Folder().Path + "big.msh";
  for (auto _ : state) {
    auto m = TQuelda::New<TQldMeshDraft>();
    if (!m->LoadMeshFile(file)) std::abort();
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_MeshFileRead256)->Unit(benchmark::kMillisecond);

// The peer: the same file read and split into lines.
void BM_PlainReadSplit256(benchmark::State& state) {
  BigMesh();
  const std::string file = Folder().Path + "big.msh";
  for (auto _ : state) {
    TsText lines;
    if (!QueldeLow::LoadLinesFromFile(file, lines)) std::abort();
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_PlainReadSplit256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
