// The scene painter's drawing on a 4K pen face (3840 x 2160 cel pixels).
//
//   BM_Stroke         one stroke of 100, 300 or 1,000 cel pixels (points
//                     every 4 pixels, pressure 0.6, as a pen gives them) by
//                     the soft brush (0), the drip painter (1) or the finger
//                     (2): the nib's walk, its dabs and its dirty tracking
//   BM_StrokePlain    the peer: the very dabs of that stroke, recorded once,
//                     drawn by a plain loop (DrawDabSoft in the recorded
//                     colour for the brush and the drip painter; for the
//                     finger a plain two-way blend of face and pick buffer
//                     over the same squares through the same soft disc)
//   BM_PushUndo       an operation's undo step over the whole face, lock
//                     alpha off (0) and on (1)
//   BM_UndoRedo       one undo or redo of that step (they alternate)
//   BM_Memcpy         the peer: memcpy of the face's bytes between two
//                     buffers made beforehand
//   BM_PaintMaskBlurred  a polygon's mask the size of a 1920 x 1080 face
//                     (an ellipse filling it), padded, blurred (a = 0.75)
//                     and painted; 1 thread or the row pool's default
//   BM_Blur           the peer: SondalLow::Blur alone on the same padded
//                     mask (restored outside the timing)
//
// The faces are free-standing cel painters (no scene, no screen). The seed
// is reset before every stroke, so every iteration paints the same dabs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BoardBench.h"
#include "board/SondalLow.h"
#include "canvas/Sondal2LibCel.h"
#include "canvas/Sondal2LibNibs.h"
#include "foundation/Low.h"
#include "foundation/RowPool.h"
#include "items/Quelda.h"

namespace {

constexpr int32_t k4KW = 3840, k4KH = 2160;
constexpr int32_t kHdW = 1920, kHdH = 1080;
constexpr double kPointStep = 4.0;
constexpr double kPressure = 0.6;

// ---- Strokes ----------------------------------------------------------------------------------

// A working image that keeps every dab drawn into it, with its colour.
class TDabLog : public TPixelMapARGB {
public:
  struct TDab {
    uint32_t Color;
    float X, Y, R, S, Alpha;
  };
  void DrawDab(int32_t Mode, float CX, float CY, float R, float S, float Alpha) override {
    Dabs.push_back({GetColorRGB() | uint32_t{GetColorAlpha()} << 24, CX, CY, R, S, Alpha});
    TPixelMapARGB::DrawDab(Mode, CX, CY, R, S, Alpha);
  }
  std::vector<TDab> Dabs;
};

// The finger, keeping the centres of its smudges.
class TFingerLog : public TQldVNibFinger {
public:
  using TQldVNibFinger::TQldVNibFinger;
  void BeginStroke(TQldCelPainter& Face, double AX, double AY, double Pressure) override {
    Centres.push_back({Low::Round32(AX), Low::Round32(AY)});
    TQldVNibFinger::BeginStroke(Face, AX, AY, Pressure);
  }
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override {
    Centres.push_back({Low::Round32(AX), Low::Round32(AY)});
    return TQldVNibFinger::DabNext(AX, AY, ASpeed, Pressure);
  }
  std::vector<TPoint> Centres;
};

// The points of a stroke of Length cel pixels: a gentle wave across the
// middle of the face, a point every kPointStep pixels of its path.
std::vector<TPointF> StrokePoints(double Length) {
  std::vector<TPointF> pts;
  double x = 1200, y = 1000, walked = 0;
  pts.push_back({x, y});
  while (walked < Length) {
    const double step = std::min(kPointStep, Length - walked);
    const double dir = 0.3 * std::sin(walked / 60.0);
    x += step * std::cos(dir);
    y += step * std::sin(dir);
    walked += step;
    pts.push_back({x, y});
  }
  return pts;
}

enum TNibKind { kBrush = 0, kDrip = 1, kFinger = 2 };

template <class N>
TQueldaPtrOf<TQldVNib> MakeNib(TNibKind Kind) {
  auto nib = TQuelda::New<N>();
  nib->SetLineColor(0x3060C0);
  nib->SetLineOpacity(0.8f);
  nib->RndColor = Kind == kDrip ? 0.1 : 0.0;
  nib->PenSize = Kind == kBrush ? 4.0 : 2.0;
  nib->PenDiffusion = 3.0;
  return TQueldaPtrOf<TQldVNib>(nib.release());
}

TQueldaPtrOf<TQldVNib> NewNib(TNibKind Kind) {
  switch (Kind) {
    case kBrush: return MakeNib<TQldVNibBrush1>(Kind);
    case kDrip: return MakeNib<TQldVNibSplotter>(Kind);
    default: return MakeNib<TQldVNibFinger>(Kind);
  }
}

// A 4K face: a painted picture under a third of transparent pixels, so
// the finger has paint and holes to move.
TQueldaPtrOf<TQldCelPainter> NewFace(int32_t W, int32_t H, std::unique_ptr<TPixelMapARGB> Cel = nullptr) {
  auto face = TQuelda::New<TQldCelPainter>();
  face->SetSize(W, H);
  if (Cel) {
    Cel->SetSize(W, H);
    face->TakeCel(std::move(Cel));
  }
  TPixelMapARGB& cel = *face->Cel();
  BoardBench::Paint(cel);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* row = cel.ScanLine(y);
    for (int32_t x = 0; x < W; ++x)
      if ((x / 64 + y / 64) % 3 == 0) row[x * 4 + 3] = 0;
  }
  face->Backup()->CopyBitsFrom(cel);
  face->SetOrgBoxXYWH(0, 0, W, H);
  return face;
}

void RunStroke(TQldVNib& Nib, TQldCelPainter& Face, const std::vector<TPointF>& Pts) {
  Low::ResetRandomForTests();
  Face.ResetDirty();
  Nib.BeginStroke(Face, Pts.front().X, Pts.front().Y, kPressure);
  for (size_t i = 1; i + 1 < Pts.size(); ++i) Nib.StrokeTo(Pts[i].X, Pts[i].Y, kPressure);
  Nib.FinishStroke(Pts.back().X, Pts.back().Y, kPressure);
}

void BM_Stroke(benchmark::State& State) {
  const auto kind = static_cast<TNibKind>(State.range(0));
  const std::vector<TPointF> pts = StrokePoints(static_cast<double>(State.range(1)));
  auto face = NewFace(k4KW, k4KH);
  auto nib = NewNib(kind);
  for (auto _ : State) {
    RunStroke(*nib, *face, pts);
    benchmark::ClobberMemory();
  }
  State.counters["dabs"] = nib->DabCount;
}

// The finger's plain blend: face and buffer mixed through the soft disc at
// the nib's opacity, over every pixel of the square inside the face.
void PlainSmudge(TPixelMapARGB& T, TPixelMapARGB& Buffer, const TPixelMapGray& Mask, TPoint C, int32_t R,
                 uint32_t Opacity) {
  const int32_t x0 = std::max(-R, -C.X), x1 = std::min(R, T.MaxX() - C.X);
  const int32_t y0 = std::max(-R, -C.Y), y1 = std::min(R, T.MaxY() - C.Y);
  for (int32_t dy = y0; dy <= y1; ++dy) {
    uint8_t* row = T.PixelAddr(C.X, C.Y + dy);
    uint8_t* brow = Buffer.PixelAddr(TQldVNibFinger::PickCenter, TQldVNibFinger::PickCenter + dy);
    const uint8_t* mrow = Mask.PixelAddr(TQldVNibFinger::PickCenter, TQldVNibFinger::PickCenter + dy);
    for (int32_t dx = x0; dx <= x1; ++dx) {
      const uint32_t w = mrow[dx] * Opacity / 255;
      if (w == 0) continue;
      uint8_t* c = row + dx * 4;
      uint8_t* b = brow + dx * 4;
      for (int k = 0; k < 4; ++k) {
        const uint32_t cv = c[k], bv = b[k];
        c[k] = static_cast<uint8_t>((cv * (255 - w) + bv * w) / 255);
        b[k] = static_cast<uint8_t>((bv * (255 - w) + cv * w) / 255);
      }
    }
  }
}

void BM_StrokePlain(benchmark::State& State) {
  const auto kind = static_cast<TNibKind>(State.range(0));
  const std::vector<TPointF> pts = StrokePoints(static_cast<double>(State.range(1)));
  auto face = NewFace(k4KW, k4KH);
  TPixelMapARGB& plain = *face->Cel();
  if (kind != kFinger) {
    // The dabs, recorded once on a face of their own.
    auto log = NewFace(k4KW, k4KH, std::make_unique<TDabLog>());
    auto nib = NewNib(kind);
    RunStroke(*nib, *log, pts);
    const std::vector<TDabLog::TDab> dabs = static_cast<TDabLog&>(*log->Cel()).Dabs;
    for (auto _ : State) {
      for (const TDabLog::TDab& d : dabs) {
        plain.SetColorARGB(d.Color);
        plain.DrawDabSoft(d.X, d.Y, d.R, d.S, d.Alpha);
      }
      benchmark::ClobberMemory();
    }
    State.counters["dabs"] = static_cast<double>(dabs.size());
    return;
  }
  auto log = NewFace(k4KW, k4KH);
  auto finger = TQuelda::New<TFingerLog>();
  finger->SetLineOpacity(0.8f);
  finger->PenSize = 2.0;
  RunStroke(*finger, *log, pts);
  const int32_t r = finger->PickRadius;
  const std::vector<TPoint> centres = finger->Centres;
  const TPixelMapGray& mask = finger->PickMask;
  TPixelMapARGB buffer;
  buffer.SetSize(TQldVNibFinger::PickSize, TQldVNibFinger::PickSize);
  const uint32_t opacity = 204;  // 0.8
  for (auto _ : State) {
    buffer.FillBytes(0);
    for (const TPoint& c : centres) PlainSmudge(plain, buffer, mask, c, r, opacity);
    benchmark::ClobberMemory();
  }
  State.counters["dabs"] = static_cast<double>(centres.size());
}

void StrokeArgs(benchmark::internal::Benchmark* B) {
  for (int kind : {kBrush, kDrip, kFinger})
    for (int length : {100, 300, 1000}) B->Args({kind, length});
  B->ArgNames({"nib", "px"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Stroke)->Apply(StrokeArgs);
BENCHMARK(BM_StrokePlain)->Apply(StrokeArgs);

// ---- Undo ---------------------------------------------------------------------------------------

void DirtyWhole(TQldCelPainter& Face) {
  Face.ResetDirty();
  Face.AddDirtyRect(TRect{0, 0, k4KW - 1, k4KH - 1});
}

void BM_PushUndo(benchmark::State& State) {
  auto face = NewFace(k4KW, k4KH);
  face->LockAlpha = State.range(0) != 0;
  for (auto _ : State) {
    DirtyWhole(*face);
    face->PushUndo();
    State.PauseTiming();
    face->UndoStack().Clear();  // the chain's maps freed out of the timing
    State.ResumeTiming();
  }
  State.SetBytesProcessed(int64_t{k4KW} * k4KH * 4 * State.iterations());
}
BENCHMARK(BM_PushUndo)->Arg(0)->Arg(1)->ArgName("lockalpha")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoRedo(benchmark::State& State) {
  auto face = NewFace(k4KW, k4KH);
  DirtyWhole(*face);
  face->PushUndo();
  bool undone = false;
  for (auto _ : State) {
    if (undone)
      face->Redo();
    else
      face->Undo();
    undone = !undone;
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t{k4KW} * k4KH * 4 * State.iterations());
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy(benchmark::State& State) {
  const size_t n = size_t{k4KW} * k4KH * 4;
  std::vector<uint8_t> from(n, 7), to(n, 0);
  for (auto _ : State) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(n) * State.iterations());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Blurred masks --------------------------------------------------------------------------------

// An ellipse filling a W x H grey map.
const TPixelMapGray& FaceMask() {
  static const auto mask = [] {
    auto m = std::make_unique<TPixelMapGray>();
    m->SetSize(kHdW, kHdH);
    const double cx = kHdW / 2.0, cy = kHdH / 2.0;
    for (int32_t y = 0; y < kHdH; ++y) {
      uint8_t* row = m->ScanLine(y);
      for (int32_t x = 0; x < kHdW; ++x) {
        const double u = (x + 0.5 - cx) / cx, v = (y + 0.5 - cy) / cy;
        row[x] = u * u + v * v <= 1.0 ? 255 : 0;
      }
    }
    return m;
  }();
  return *mask;
}

void BM_PaintMaskBlurred(benchmark::State& State) {
  RowPool::SetMaxThreads(static_cast<int32_t>(State.range(0)));
  auto face = NewFace(kHdW, kHdH);
  const TPixelMapGray& mask = FaceMask();
  for (auto _ : State) {
    face->ResetDirty();
    face->PaintMaskBlurred(0, 0, mask, 0.75, 0.8f, 0x3060C0);
    benchmark::ClobberMemory();
  }
  RowPool::SetMaxThreads(0);
}
BENCHMARK(BM_PaintMaskBlurred)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Blur(benchmark::State& State) {
  RowPool::SetMaxThreads(static_cast<int32_t>(State.range(0)));
  const std::unique_ptr<TPixelMapGray> padded = TQldCelPainter::PadMask(TQldCelPainter::BlurMargin, FaceMask());
  TPixelMapGray work;
  work.SetSize(padded->Width(), padded->Height());
  for (auto _ : State) {
    State.PauseTiming();
    work.CopyBitsFrom(*padded);
    State.ResumeTiming();
    SondalLow::Blur(work, 0, 0.75f);
    benchmark::ClobberMemory();
  }
  RowPool::SetMaxThreads(0);
}
BENCHMARK(BM_Blur)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
