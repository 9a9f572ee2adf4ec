// The viewport on a scene of 5,000 plain items, 1920 x 1080 pixels: a full
// Paint at zoom 1, 0.25, 0.05 and 0.036 with the heap it takes meanwhile
// (counter PeakMiB), Scroll by 10 pixels, and the draw-list build after a
// change of the scene.
//
// Peers: the plain way of painting, one world buffer behind the whole screen
// scaled down afterwards (at 0.05 and 0.036 that buffer passes the pixel-map
// limit and cannot be made, so only zoom 1 and 0.25 have a peer), and the
// draw list built by inserting the items one by one by z.
//
// Heap: malloc, calloc, realloc and free of this program are counted
// (through glibc's own entry points), so the peak covers the pixel maps and
// every vector.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "foundation/Low.h"
#include "foundation/pixelmap.h"
#include "bench/SceneBench.h"
#include "items/Quelda.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void Count(int64_t Delta) {
  const int64_t now = gLive.fetch_add(Delta, std::memory_order_relaxed) + Delta;
  int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

} // namespace

extern "C" {
void* malloc(size_t N) {
  void* p = __libc_malloc(N);
  if (p) Count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* calloc(size_t N, size_t S) {
  void* p = __libc_calloc(N, S);
  if (p) Count(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* realloc(void* P, size_t N) {
  const int64_t before = P ? static_cast<int64_t>(malloc_usable_size(P)) : 0;
  void* p = __libc_realloc(P, N);
  if (p) Count(static_cast<int64_t>(malloc_usable_size(p)) - before);
  else if (N == 0) Count(-before);
  return p;
}
void free(void* P) {
  if (P) Count(-static_cast<int64_t>(malloc_usable_size(P)));
  __libc_free(P);
}
}

namespace {

using SceneBench::kScreenH;
using SceneBench::kScreenW;

// The shared grid scene: every seventh item is translucent, every eleventh
// lies higher in z.
TQueldaPtr BuildScene() {
  return SceneBench::GridScene([](TQuelda* q, int i) {
    q->SetColor(static_cast<TColor>(0x203040 + 0x010307 * (i % 97)));
    if (i % 7 == 0) q->SetOpacity(0.5f);
    if (i % 11 == 0) q->SetZOrder(0.5);
  });
}

class TBenchScreen : public TOnScreen {
public:
  TBenchScreen() { FitMode = 0; }
  void Present(TPixelMapRGB& Buffer, const TRect&) override { benchmark::DoNotOptimize(Buffer.Bits()); }
};

struct TFixture {
  TQueldaPtr Root = BuildScene();
  TBenchScreen Screen;
  TFixture() {
    Screen.SetSize(kScreenW, kScreenH);
    Screen.SetRoot(Root.get());
  }
  ~TFixture() { Screen.SetRoot(nullptr); }
};

TFixture& Scene() {
  static TFixture f;
  return f;
}

void ReportPeak(benchmark::State& State, int64_t Before) {
  State.counters["PeakMiB"] = static_cast<double>(gPeak.load() - Before) / (1024.0 * 1024.0);
}

void BM_Paint(benchmark::State& State) {
  TFixture& f = Scene();
  f.Screen.Zoom = static_cast<double>(State.range(0)) / 1000.0;
  const TRect all = f.Screen.GetClientRect();
  f.Screen.Paint(all);  // warm
  const int64_t before = gLive.load();
  gPeak.store(before);
  for (auto _ : State) f.Screen.Paint(all);
  ReportPeak(State, before);
}
BENCHMARK(BM_Paint)->Arg(1000)->Arg(250)->Arg(50)->Arg(36)->Unit(benchmark::kMillisecond);

// The peer: the world area behind the screen in one buffer, then the 2 x 2
// average (or the block copy at zoom 1) onto the screen buffer.
void BM_PaintWholeBuffer(benchmark::State& State) {
  TFixture& f = Scene();
  const double z = static_cast<double>(State.range(0)) / 1000.0;
  const TRect s = f.Screen.GetClientRect();
  const TRect wr{Low::Floor32(s.Left / z - 1), Low::Floor32(s.Top / z - 1), Low::Ceil32(s.Right / z + 1),
                 Low::Ceil32(s.Bottom / z + 1)};
  const double ox = s.Left / z - wr.Left, oy = s.Top / z - wr.Top;
  const int64_t before = gLive.load();
  gPeak.store(before);
  for (auto _ : State) {
    TPixelMapRGB b, a;
    b.SetColor(0xFFFFFF);
    f.Root->PaintDrawList(wr, b);
    a.SetBoundsRect(s);
    if (z == 1)
      a.CopyRect(Low::Round32(ox), Low::Round32(oy), 0, 0, a.Width(), a.Height(), b);
    else
      a.DrawScaledSmooth(0, 0, ox, oy, a.Width(), a.Height(), z, b, 2, 1.0f);
    f.Root->PaintTransformedList(TRectF{s.Left / z, s.Top / z, s.Right / z, s.Bottom / z}, a, z, 0);
    benchmark::DoNotOptimize(a.Bits());
  }
  ReportPeak(State, before);
}
BENCHMARK(BM_PaintWholeBuffer)->Arg(1000)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_Scroll10(benchmark::State& State) {
  TFixture& f = Scene();
  f.Screen.Zoom = static_cast<double>(State.range(0)) / 1000.0;
  f.Screen.Paint(f.Screen.GetClientRect());
  int32_t step = 10;
  for (auto _ : State) {
    f.Screen.Scroll(step, step);
    step = -step;
  }
}
BENCHMARK(BM_Scroll10)->Arg(1000)->Arg(36)->Unit(benchmark::kMillisecond);

// The list built anew, as after any change of the scene (an item moved):
// with nothing changed, BuildDrawList keeps the list it has and costs
// nothing.
void BM_DrawList(benchmark::State& State) {
  TFixture& f = Scene();
  for (auto _ : State) {
    TQuelda::SceneChanged();
    f.Root->BuildDrawList(TRectF{});
    benchmark::DoNotOptimize(f.Root->DrawPrev);
  }
}
BENCHMARK(BM_DrawList)->Unit(benchmark::kMicrosecond);

// The peer: every visible item inserted on its own, walking the ring by z.
void BM_DrawListByInsertion(benchmark::State& State) {
  TFixture& f = Scene();
  const TQlds items = f.Root->GetTreeItems();
  for (auto _ : State) {
    f.Root->ResetDrawList();
    for (TQuelda* q : items)
      if (q != f.Root.get()) f.Root->InsertByZOrder(q);
    benchmark::DoNotOptimize(f.Root->DrawPrev);
  }
}
BENCHMARK(BM_DrawListByInsertion)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
