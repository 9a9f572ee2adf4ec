// Pointer input over a scene of 5,000 items in a 4000 x 3000 world, all of
// them accepting the pointer, with z orders on a few levels:
//
// - HitTest at random points: the still scene answered from the hit index,
//   and (for reference) the tree walked at every point, as a scene that
//   changes between two points is. Peer: QGraphicsScene::items(QPointF)
//   with its BSP index over the same rectangles and z values (the topmost
//   item taken).
// - A pointer move through TOnScreen::DispatchPointing to an operation's
//   DragOp: with the item captured (no hit test), with a hit test at every
//   move (an item that does not grab the pointer), and a pan
//   (TSlideFloaterOp) that scrolls a 1280 x 720 screen and paints the two
//   uncovered strips.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "items/Quelda.h"
#include "items/SimpleQuelde.h"

namespace {

constexpr int kItems = 5000;
constexpr double kWorldW = 4000, kWorldH = 3000;

struct TRectZ {
  double X, Y, W, H, Z;
};

const std::vector<TRectZ>& Rects() {
  static const std::vector<TRectZ> rects = [] {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> x(0, kWorldW - 200), y(0, kWorldH - 200), side(20, 200);
    std::uniform_int_distribution<int> level(0, 6);
    std::vector<TRectZ> out;
    for (int i = 0; i < kItems; ++i) out.push_back(TRectZ{x(rng), y(rng), side(rng), side(rng), double(level(rng))});
    return out;
  }();
  return rects;
}

const std::vector<TPointF>& Points() {
  static const std::vector<TPointF> points = [] {
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> x(0, kWorldW), y(0, kWorldH);
    std::vector<TPointF> out;
    for (int i = 0; i < 4096; ++i) out.push_back(TPointF{x(rng), y(rng)});
    return out;
  }();
  return points;
}

// The scene: root, a mat (the view target), the items on the mat in the
// order of Rects; each has Op as its primary operation, or takes the
// pointer through AcceptAlways, or (Accept false) is passed over.
struct TScene {
  TQueldaPtr root = TQuelda::New();
  TQldMat* mat = nullptr;
  std::vector<TQuelda*> items;
  explicit TScene(TPointingOp* Op = nullptr, bool Grab = false, bool Accept = true) {
    root->SetSize(static_cast<int32_t>(kWorldW), static_cast<int32_t>(kWorldH));
    root->SetColor(0xFFFFFF);
    root->SetOpacity(1.0f);
    mat = root->NewChild<TQldMat>("visible(1);");
    for (const TRectZ& r : Rects()) {
      TQuelda* q = mat->NewChild<TQuelda>("");
      q->SetPosF(r.X, r.Y);
      q->SetSizeF(r.W, r.H);
      q->SetZOrder(r.Z);
      q->GrabsPointer = Grab;
      if (Op)
        q->SetPrimaryOp(Op);
      else if (Accept)
        q->OnAcceptPointing = TQuelda::AcceptAlways;
      items.push_back(q);
    }
  }
};

void BM_HitTest_Index(benchmark::State& State) {
  TScene s;
  TMouseMsg msg;
  const auto& pts = Points();
  for (int i = 0; i < 3; ++i) s.root->HitTest(pts[0], &msg);  // the scene stands still: indexed
  size_t k = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(s.root->HitTest(pts[k], &msg));
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_HitTest_Index);

void BM_HitTest_Walk(benchmark::State& State) {
  TScene s;
  TMouseMsg msg;
  const auto& pts = Points();
  size_t k = 0;
  for (auto _ : State) {
    TQuelda::SceneChanged();  // as if something had moved since the last point
    benchmark::DoNotOptimize(s.root->HitTest(pts[k], &msg));
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_HitTest_Walk);

void BM_QGraphicsScene_ItemsAt(benchmark::State& State) {
  QGraphicsScene scene(0, 0, kWorldW, kWorldH);
  for (const TRectZ& r : Rects()) {
    auto* item = scene.addRect(QRectF(r.X, r.Y, r.W, r.H), QPen(Qt::NoPen));
    item->setZValue(r.Z);
  }
  const auto& pts = Points();
  scene.items(QPointF(pts[0].X, pts[0].Y));  // the BSP tree is built
  size_t k = 0;
  for (auto _ : State) {
    const QList<QGraphicsItem*> hit = scene.items(QPointF(pts[k].X, pts[k].Y));
    benchmark::DoNotOptimize(hit.isEmpty() ? nullptr : hit.first());
    k = (k + 1) & 4095;
  }
}
BENCHMARK(BM_QGraphicsScene_ItemsAt);

// An operation whose drag step counts.
class TCountingOp : public TPointingOpEx {
public:
  void DragOp(TPoint, TPointF) override { ++Drags; }
  int64_t Drags = 0;
};

// A W x H screen showing a scene, the mat its view target, and
// the message its producer keeps.
struct TPointer {
  TOnScreen screen;
  TMouseMsg msg;
  TPointer(TScene& S, int32_t W, int32_t H) {
    screen.FitMode = 0;
    screen.SetRoot(S.root.get());
    screen.SetSize(W, H);
    screen.SetViewTarget(S.mat);
    msg.Screen = &screen;
  }
  void Send(uint8_t Kind, double X, double Y, bool Primary) {
    msg.SetPointF(false, Primary, X, Y);
    msg.Kind = Kind;
    msg.Pressure = 1.0f;
    screen.DispatchPointing(&msg);
  }
};

// Moves with the button held to random points; Grab: the item pressed holds
// them (no hit test), else each goes to the item under the pointer.
void MoveToDragOp(benchmark::State& State, bool Grab) {
  TCountingOp op;
  TScene s(&op, Grab);
  TPointer p(s, 0, 0);
  const auto& pts = Points();
  const TRectZ& r = Rects()[kItems / 2];
  for (int i = 0; i < 3; ++i) p.Send(1, r.X + 1, r.Y + 1, false);  // still: the hit index is made
  p.Send(0, r.X + 1, r.Y + 1, true);
  size_t k = 0;
  for (auto _ : State) {
    p.Send(1, pts[k].X, pts[k].Y, true);
    k = (k + 1) & 4095;
  }
  State.counters["drags"] = static_cast<double>(op.Drags);
}
void BM_MoveToDragOp_Captured(benchmark::State& State) { MoveToDragOp(State, true); }
void BM_MoveToDragOp_HitTested(benchmark::State& State) { MoveToDragOp(State, false); }
BENCHMARK(BM_MoveToDragOp_Captured);
BENCHMARK(BM_MoveToDragOp_HitTested);

void BM_MoveToDragOp_Pan(benchmark::State& State) {
  TScene s(nullptr, false, false);
  TSlideFloaterOp slide;
  s.mat->SetPrimaryOp(&slide);
  TPointer p(s, 1280, 720);
  // The items take no pointer: the press goes to the mat.
  p.Send(0, 600, 300, true);
  double x = 600;
  for (auto _ : State) {
    x = x == 600 ? 601 : 600;
    p.Send(1, x, 300, true);
  }
  State.counters["active"] = slide.Active;
}
BENCHMARK(BM_MoveToDragOp_Pan);

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
