// The paint box: what every pointer event and every frame costs.
//
// Pointer move: one plain event through the box over a scene of 5,000 items
// (the box's handler, the tablet's packet read, DispatchPointing, an
// operation's DragOp, and the tree step after every input): a drag with the
// item holding the mouse, and a hover that hit-tests the scene. Aim: under
// 100 microseconds.
//
// Frame: Present of a full 1920 x 1080 buffer into the box's frame, and the
// same followed by the real window's repaint under the offscreen platform
// (the frame's rows widened onto the RGB32 backing store), beside the peer,
// a bare memcpy of the frame: Arg 3 copies the painted buffer's bytes (three
// a pixel, 6,220,800 bytes), what Present takes in; Arg 4 copies four bytes
// a pixel (8,294,400 bytes), what the backing store takes. Aim: within
// twice the three-byte copy. The parts are measured alone as well: the copy
// into the frame, the window's repaint of an unchanged frame, and drawImage
// onto an image of the backing store's format, of the frame's bytes as
// BGR888 (what the window falls back to where it cannot widen the rows
// itself; Qt converts per pixel) and, for reference, of the same pixels as
// RGB32.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/QtBenchMain.h"
#include "bench/SceneBench.h"
#include "foundation/pixelmap.h"
#include "items/Quelda.h"
#include "items/SimpleQueldePbox.h"
#include "platform/PaintBoxWidget.h"

namespace {

using SceneBench::kScreenH;
using SceneBench::kScreenW;

// A tablet that always has the packet the benchmark put in.
class TBenchTablet final : public ITabletSource {
public:
  bool Available() const override { return true; }
  void SetEnabled(bool) override {}
  bool TakePacket(TTabletPacket& P) override {
    if (Queue.empty()) return false;
    P = Queue.front();
    Queue.pop_front();
    return true;
  }
  std::deque<TTabletPacket> Queue;
};

// A window that is not there, with the tablet above.
class TBenchHost final : public IPaintBoxHost {
public:
  explicit TBenchHost(TBenchTablet* T) : FTablet(T) {}
  void SetListener(IPaintBoxListener*) override {}
  void SetFrame(const TFrameView&) override {}
  void UpdateRect(int32_t, int32_t, int32_t, int32_t) override {}
  int32_t Width() const override { return kScreenW; }
  int32_t Height() const override { return kScreenH; }
  void SetBoxSize(int32_t, int32_t) override {}
  void AlignToClient() override {}
  void SetRepeatTimer(bool) override {}
  bool ScreenOrigin(double& X, double& Y) const override {
    X = 100;
    Y = 50;
    return true;
  }
  bool ClientToDesktop(double X, double Y, double& DX, double& DY) const override {
    DX = X;
    DY = Y;
    return true;
  }
  ITabletSource* TabletSource() override { return FTablet; }

private:
  TBenchTablet* FTablet;
};

// Keeps the point it was dragged to.
class TTraceOp final : public TPointingOp {
public:
  void BeginOp(TPoint, TPointF) override {}
  void DragOp(TPoint, TPointF PtF) override {
    Last = PtF;
    benchmark::DoNotOptimize(Last);
  }
  void EndOp(TPoint, TPointF) override {}
  void EnterOp() override {}
  void LeaveOp() override {}
  TPointF Last;
};

// The shared grid scene, each item taking the pointer through the
// operation.
TQueldaPtr BuildScene(TPointingOp* Op) {
  return SceneBench::GridScene([Op](TQuelda* q, int) {
    q->GrabsPointer = true;
    q->SetPrimaryOp(Op);
  });
}

struct TPointerScene {
  TTraceOp Op;
  TBenchTablet Tablet;
  TQueldaPtr Root = BuildScene(&Op);
  TPaintBoxEx Box{std::make_unique<TBenchHost>(&Tablet)};
  TPbox Screen{&Box};
  TPointerScene() {
    Screen.FitMode = 0;
    Screen.SetSize(kScreenW, kScreenH);
    Screen.SetRoot(Root.get());
    Screen.SetZoom(SceneBench::kWholeSceneZoom);
  }
  ~TPointerScene() { Screen.SetRoot(nullptr); }
  void Send(TPointerKind Kind, uint8_t Shift, double X, double Y) {
    TTabletPacket p;
    p.X = X + 100.25;
    p.Y = Y + 50.5;
    p.Pressure = 0.5;
    Tablet.Queue.push_back(p);
    TPointerEvent e;
    e.Kind = Kind;
    e.Button = Kind == TPointerKind::Move ? TMouseButton::None : TMouseButton::Left;
    e.Shift = Shift;
    e.X = X;
    e.Y = Y;
    Box.PointerEvent(e);
  }
};

void BM_PointerDrag(benchmark::State& State) {
  TPointerScene s;
  s.Send(TPointerKind::Press, PointerInput::ssLeft, 20, 20);  // on the first item
  double x = 20;
  for (auto _ : State) {
    x = x > 1000 ? 20 : x + 3;
    s.Send(TPointerKind::Move, PointerInput::ssLeft, x, 20);
  }
  s.Send(TPointerKind::Release, 0, x, 20);
}
BENCHMARK(BM_PointerDrag)->Unit(benchmark::kMicrosecond);

void BM_PointerHover(benchmark::State& State) {
  TPointerScene s;
  double x = 0;
  for (auto _ : State) {
    x = x > 1900 ? 0 : x + 7;  // across items and the gaps between them
    s.Send(TPointerKind::Move, 0, x, 300);
  }
}
BENCHMARK(BM_PointerHover)->Unit(benchmark::kMicrosecond);

// ---- Frames --------------------------------------------------------------------------------

struct TFrameScene {
  std::unique_ptr<QWidget> Parent = std::make_unique<QWidget>();
  std::unique_ptr<TPaintBoxEx> Box;
  std::unique_ptr<TPbox> Screen;
  QWidget* Window = nullptr;
  TPixelMapRGB Painted;
  TFrameScene() {
    Parent->resize(kScreenW, kScreenH);
    Box = std::make_unique<TPaintBoxEx>(PaintBoxWidget::MakePaintBox(Parent.get()));
    Box->AlignToClient();
    Screen = std::make_unique<TPbox>(Box.get());
    Parent->show();
    // The window paints once the platform has exposed it.
    for (int i = 0; i < 1000 && !(Parent->windowHandle() && Parent->windowHandle()->isExposed()); ++i)
      QApplication::processEvents();
    QApplication::processEvents();
    Window = Parent->findChild<QWidget*>(PaintBoxWidget::ObjectName);
    Painted.SetSize(kScreenW, kScreenH);
    for (int32_t y = 0; y < kScreenH; ++y) {
      uint8_t* p = Painted.ScanLine(y);
      for (int32_t x = 0; x < kScreenW * 3; ++x) p[x] = static_cast<uint8_t>(x * 7 + y);
    }
  }
  ~TFrameScene() {
    Screen.reset();
    Box.reset();
    Parent.reset();
  }
};

const TRect kWhole{0, 0, kScreenW - 1, kScreenH - 1};

void BM_PresentAndRepaint(benchmark::State& State) {
  TFrameScene s;
  if (!s.Window || s.Box->Frame().Width() != kScreenW || !s.Parent->windowHandle()->isExposed()) {
    State.SkipWithError("no exposed window of the screen's size");
    return;
  }
  for (auto _ : State) {
    s.Screen->Present(s.Painted, kWhole);
    s.Window->repaint();
  }
  State.SetBytesProcessed(State.iterations() * int64_t{kScreenW} * kScreenH * 3);
}
BENCHMARK(BM_PresentAndRepaint)->Unit(benchmark::kMillisecond);

void BM_PresentOnly(benchmark::State& State) {
  TFrameScene s;
  for (auto _ : State) {
    s.Screen->Present(s.Painted, kWhole);
    benchmark::DoNotOptimize(s.Box->Frame().Bits());
  }
  State.SetBytesProcessed(State.iterations() * int64_t{kScreenW} * kScreenH * 3);
}
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMillisecond);

void BM_RepaintOnly(benchmark::State& State) {
  TFrameScene s;
  if (!s.Window || s.Box->Frame().Width() != kScreenW || !s.Parent->windowHandle()->isExposed()) {
    State.SkipWithError("no exposed window of the screen's size");
    return;
  }
  s.Screen->Present(s.Painted, kWhole);
  for (auto _ : State) s.Window->repaint();
  State.SetBytesProcessed(State.iterations() * int64_t{kScreenW} * kScreenH * 3);
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond);

// drawImage alone onto an image of the backing store's format: Arg 0 the
// frame's pixels as RGB32, Arg 1 the frame's bytes as BGR888.
void BM_DrawImageOnly(benchmark::State& State) {
  TFrameScene s;
  s.Screen->Present(s.Painted, kWhole);
  const QImage shown = s.Window->grab().toImage();
  QImage target(kScreenW, kScreenH, shown.format());
  const TPixelMapRGB& f = s.Box->Frame();
  const QImage bgr(f.Bits(), f.Width(), f.Height(), static_cast<qsizetype>(f.RowBytes()), QImage::Format_BGR888);
  const QImage image = State.range(0) == 0 ? bgr.convertToFormat(QImage::Format_RGB32) : bgr;
  for (auto _ : State) {
    QPainter p(&target);
    p.drawImage(0, 0, image);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  State.SetLabel(std::string(State.range(0) == 0 ? "RGB32" : "BGR888") +
                 (target.format() == QImage::Format_RGB32 ? " onto RGB32" : " onto another format"));
  State.SetBytesProcessed(State.iterations() * int64_t{kScreenW} * kScreenH * 3);
}
BENCHMARK(BM_DrawImageOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: the frame's bytes copied once, Arg bytes a pixel.
void BM_Memcpy(benchmark::State& State) {
  const size_t n = size_t{kScreenW} * kScreenH * static_cast<size_t>(State.range(0));
  std::vector<uint8_t> a(n, 1), b(n, 2);
  for (auto _ : State) {
    std::memcpy(b.data(), a.data(), n);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_Memcpy)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return QtBenchMain::Run(argc, argv); }
