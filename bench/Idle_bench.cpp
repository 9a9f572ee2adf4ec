// A program at rest: the processor time the main window takes over 10 s of
// its own event loop, its 10 ms timer running, on a folder of 2,000
// pictures whose cache levels are on disk, once everything is shown.
//
//  - QueldaIdle/0: floating mode off.
//  - QueldaIdle/1: floating mode on, after 1,500 physics steps let the
//    scene settle (the pictures crowd together and tremble by fractions of
//    a pixel from then on).
//  - FloorTimerWindow: the floor, a bare QWidget with a 10 ms QTimer whose
//    slot does nothing, over the same 10 s.
//
// The manual time of an iteration is the processor time (user and system,
// all threads of the process) spent in the 10 s; the counter "core" is that
// time over the wall-clock time, the share of one core. Everything runs
// offscreen with a private home, work and settings folder under the
// temporary folder.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DemoFolder.h"
#include "app/FolderCanvas.h"
#include "app/Main.h"
#include "app/Program.h"
#include "bench/BenchHome.h"
#include "bench/QtBenchMain.h"
#include "items/ImageCash.h"

namespace fs = std::filesystem;

namespace {

constexpr int PictureCount = 2000;
constexpr int WindowMs = 10000;

double ProcessCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  const auto seconds = [](const timeval& T) { return static_cast<double>(T.tv_sec) + T.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The private home with the folder of pictures; made once.
const fs::path& Home() {
  static const fs::path home =
      BenchHome::Enter("quelda-bench-idle", DemoFolder::PlainPictures(PictureCount, 160, 120), true);
  return home;
}

// The processor time of WindowMs of the event loop, from now.
double CpuOfEventLoop() {
  QElapsedTimer wall;
  const double before = ProcessCpuSeconds();
  wall.start();
  QTimer::singleShot(WindowMs, [] { QApplication::exit(0); });
  QApplication::exec();
  return ProcessCpuSeconds() - before;
}

void Report(benchmark::State& State, double Cpu) {
  State.SetIterationTime(Cpu);
  State.counters["core"] = Cpu / (WindowMs / 1000.0);
}

void QueldaIdle(benchmark::State& State) {
  Home();
  Program::RegisterUnits();
  auto form = std::make_unique<TAppForm>();
  form->resize(1280, 800);
  form->show();
  QApplication::processEvents();
  form->StartUp({(Home() / "pictures").string()});
  // Everything in and painted, the camera arrived.
  form->View()->ZoomToAll();
  for (int i = 0; i < 20000; ++i) {
    form->Timer1Timer();
    if (!form->View()->CameraMoving() && form->View()->PendingPictures() == 0) break;
    if (form->View()->PendingPictures() > 0) ImageCash::Bank().WaitForWork(5000);
  }
  if (State.range(0) == 1) {
    form->SpeedButton12->click();
    for (int i = 0; i < 1500; ++i) form->View()->PhysicsStep(true);
    form->View()->UpdateScreen();
  }
  QApplication::processEvents();
  for (auto _ : State) Report(State, CpuOfEventLoop());
  form.reset();
}
BENCHMARK(QueldaIdle)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void FloorTimerWindow(benchmark::State& State) {
  QWidget window;
  window.resize(1280, 800);
  window.show();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &window, [] {});
  timer.start(10);
  QApplication::processEvents();
  for (auto _ : State) Report(State, CpuOfEventLoop());
}
BENCHMARK(FloorTimerWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return QtBenchMain::Run(argc, argv); }
