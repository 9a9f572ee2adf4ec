// A leaf laid onto the board: a 1920 x 1080 layer with soft alpha at
// opacity 0.8 drawn onto a 1920 x 1080 RGB map in the syntheses water (W),
// mix (M) and light (L), beside gouache (G, the cel blend) and beside Qt's
// QPainter::drawImage of the same pixels (premultiplied ARGB32 onto RGB32,
// Qt's fastest pair) with the composition modes Multiply (W's peer) and
// Screen (L's peer) at the same opacity. One thread: Qt's loop runs as one
// task of its own thread pool, so that it does not split the work.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <vector>

#include "board/SondalLibCel.h"
#include "bench/BoardBench.h"
#include "bench/QtBenchMain.h"

namespace {

constexpr int32_t kW = 1920, kH = 1080;

// The layer's pixels: colour slopes with grain, and an alpha that rises and
// falls smoothly across the picture (soft edges everywhere, some clear and
// some solid parts).
const TPixelMapARGB& LeafPixels() {
  static const auto map = [] {
    auto m = std::make_unique<TPixelMapARGB>();
    m->SetSize(kW, kH);
    BoardBench::Paint(*m);
    for (int32_t y = 0; y < kH; ++y) {
      uint8_t* row = m->ScanLine(y);
      for (int32_t x = 0; x < kW; ++x) {
        const int32_t v = (x % 512 < 256 ? x % 256 : 255 - x % 256) + (y % 300) - 150;
        row[4 * x + 3] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    return m;
  }();
  return *map;
}

void Target(TPixelMapRGB& T) {
  T.SetSize(kW, kH);
  BoardBench::Paint(T);
}

void Ours(benchmark::State& State, uint8_t Synth) {
  TQueldaPtr root = TQuelda::New();
  auto* layer = root->NewChild<TQldSondalImageLayer>("");
  layer->SetSize(kW, kH);
  layer->GetPixelMap()->CopyBitsFrom(LeafPixels());
  layer->SetSynth(Synth);
  layer->SetOpacity(0.8f);
  TPixelMapRGB target;
  Target(target);
  for (auto _ : State) {
    layer->DrawTo(0, 0, 0, 0, kW, kH, &target);
    benchmark::DoNotOptimize(target.Bits());
  }
  State.SetItemsProcessed(State.iterations() * int64_t{kW} * kH);
}
void BM_DrawTo_G(benchmark::State& State) { Ours(State, TQldSondalImageLayer::SynthG); }
void BM_DrawTo_W(benchmark::State& State) { Ours(State, TQldSondalImageLayer::SynthW); }
void BM_DrawTo_M(benchmark::State& State) { Ours(State, TQldSondalImageLayer::SynthM); }
void BM_DrawTo_L(benchmark::State& State) { Ours(State, TQldSondalImageLayer::SynthL); }

void Qt(benchmark::State& State, QPainter::CompositionMode Mode) {
  const TPixelMapARGB& leaf = LeafPixels();
  QImage src(kW, kH, QImage::Format_ARGB32_Premultiplied);
  for (int32_t y = 0; y < kH; ++y) {
    auto* p = reinterpret_cast<QRgb*>(src.scanLine(y));
    const uint8_t* q = leaf.ScanLine(y);
    for (int32_t x = 0; x < kW; ++x, q += 4) p[x] = qPremultiply(qRgba(q[2], q[1], q[0], q[3]));
  }
  TPixelMapRGB t;
  Target(t);
  QImage dst(kW, kH, QImage::Format_RGB32);
  for (int32_t y = 0; y < kH; ++y) {
    auto* p = reinterpret_cast<QRgb*>(dst.scanLine(y));
    const uint8_t* q = t.ScanLine(y);
    for (int32_t x = 0; x < kW; ++x, q += 3) p[x] = qRgb(q[2], q[1], q[0]);
  }
  QThreadPool::globalInstance()->start([&] {
    for (auto _ : State) {
      QPainter painter(&dst);
      painter.setCompositionMode(Mode);
      painter.setOpacity(0.8);
      painter.drawImage(0, 0, src);
      painter.end();
      benchmark::DoNotOptimize(dst.constBits());
    }
  });
  QThreadPool::globalInstance()->waitForDone();
  State.SetItemsProcessed(State.iterations() * int64_t{kW} * kH);
}
void BM_QPainter_Multiply(benchmark::State& State) { Qt(State, QPainter::CompositionMode_Multiply); }
void BM_QPainter_Screen(benchmark::State& State) { Qt(State, QPainter::CompositionMode_Screen); }

} // namespace

// The machine is shared: the fastest of the repetitions is the figure to
// compare (--benchmark_repetitions=10), beside the median.
void Setup(benchmark::internal::Benchmark* B) {
  B->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", [](const std::vector<double>& V) {
    return V.empty() ? 0.0 : *std::min_element(V.begin(), V.end());
  });
}

BENCHMARK(BM_DrawTo_W)->Apply(Setup);
BENCHMARK(BM_QPainter_Multiply)->Apply(Setup);
BENCHMARK(BM_DrawTo_M)->Apply(Setup);
BENCHMARK(BM_DrawTo_L)->Apply(Setup);
BENCHMARK(BM_QPainter_Screen)->Apply(Setup);
BENCHMARK(BM_DrawTo_G)->Apply(Setup);

int main(int argc, char** argv) { return QtBenchMain::Run(argc, argv); }
