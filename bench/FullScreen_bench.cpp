// Entering and leaving the full screen with a folder of 1,000 pictures open
// in the real main window (offscreen): the time from the move to the first
// frame the canvas's paint box paints with nothing left to draw, beside the
// peer, one plain repaint of the same canvas at the same size (the whole
// screen drawn again, then the first frame). Nothing is read again: the
// panes only move, and the canvas draws what it already holds.
//
//  - Enter / RepaintInHost: the move into the host, and the repaint at the
//    host's size.
//  - Leave / RepaintInWindow: the move back, and the repaint at the
//    window's size.
//
// Aim: each move within 1.5 times its repaint. The folder's pictures are
// plain 64 x 48 ones; the window settles (every picture in and painted)
// before the timing.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/DemoFolder.h"
#include "app/Main.h"
#include "app/Program.h"
#include "bench/BenchHome.h"
#include "bench/QtBenchMain.h"
#include "items/ImageCash.h"
#include "platform/PaintBoxWidget.h"

namespace fs = std::filesystem;

namespace {

constexpr int PictureCount = 1000;

// Counts the paint events of the canvas's paint box.
class TPaintCounter final : public QObject {
public:
  int Paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

struct TBench {
  std::unique_ptr<TAppForm> Form;
  TPaintCounter Counter;

  TBench() {
    const fs::path home =
        BenchHome::Enter("quelda-bench-fullscreen", DemoFolder::PlainPictures(PictureCount, 64, 48), true);
    Program::RegisterUnits();
    Form = std::make_unique<TAppForm>();
    Form->show();
    QApplication::processEvents();
    Form->StartUp({(home / "pictures").string()});
    QWidget* box = Form->Panel5->findChild<QWidget*>(PaintBoxWidget::ObjectName);
    if (!box) {
      std::fprintf(stderr, "no paint box\n");
      std::exit(1);
    }
    box->installEventFilter(&Counter);
    Form->View()->ZoomToAll();
    for (int i = 0; i < 20000; ++i) {
      Form->Timer1Timer();
      QApplication::processEvents();
      if (!Form->View()->CameraMoving() && Form->View()->PendingPictures() == 0) return;
      if (Form->View()->PendingPictures() > 0) ImageCash::Bank().WaitForWork(5000);
    }
    std::fprintf(stderr, "the pictures never settled\n");
    std::exit(1);
  }
  ~TBench() {
    Form->CloseQuietly();
    Form.reset();
  }
  // Events and the canvas's updates until its box painted a frame with
  // nothing left to draw.
  void FirstFrame() {
    const int before = Counter.Paints;
    for (int i = 0; i < 100000; ++i) {
      QApplication::processEvents();
      Form->View()->UpdateScreen();
      if (Counter.Paints > before && !Form->View()->FirstFramePending()) return;
    }
    std::fprintf(stderr, "no frame came\n");
    std::exit(1);
  }
  // Into the host (or out of it) unless there already, and its first frame.
  void MoveTo(bool InHost) {
    if (Form->FullScreenDocked() == InHost) return;
    if (InHost) Form->EnterFullScreenHost();
    else Form->LeaveFullScreenHost();
    FirstFrame();
  }
  void Repaint() {
    Form->View()->RefreshScreen();
    FirstFrame();
  }
};

TBench* Bench = nullptr;

void BM_Enter(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    Bench->MoveTo(false);
    State.ResumeTiming();
    Bench->MoveTo(true);
  }
  Bench->MoveTo(false);
}

void BM_RepaintInHost(benchmark::State& State) {
  Bench->MoveTo(true);
  for (auto _ : State) Bench->Repaint();
  Bench->MoveTo(false);
}

void BM_Leave(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    Bench->MoveTo(true);
    State.ResumeTiming();
    Bench->MoveTo(false);
  }
}

void BM_RepaintInWindow(benchmark::State& State) {
  Bench->MoveTo(false);
  for (auto _ : State) Bench->Repaint();
}

BENCHMARK(BM_Enter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintInHost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Leave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintInWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  std::unique_ptr<TBench> bench;
  return QtBenchMain::Run(
      argc, argv,
      [&bench] {
        bench = std::make_unique<TBench>();
        Bench = bench.get();
      },
      [&bench] {
        Bench = nullptr;
        bench.reset();
        ImageCash::FreeBank();
      });
}
