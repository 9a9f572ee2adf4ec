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
// And whole program beside whole program, each in a process of its own:
//
//  - QueldaProcessIdle: "quelda FOLDER" on the same folder with
//    QUELDA_FIRST_FRAME=idle: once everything is shown and the cache has
//    nothing left to do, the program reports the processor time of its
//    whole process over 10 s of its event loop, and closes.
//  - FloorTimerProcess: this program started again with "--floor-timer":
//    the floor's window and timer, alone in a QApplication, reporting the
//    same over 10 s once shown.
//
// And one wake at a time, with the caches trashed before each wait (a
// loaded machine leaves little of a process in the caches over 10 ms), so
// that what a wake touches counts and the load of the machine changes the
// figure less:
//
//  - QueldaWakeCold/0 and /1: the main window as in QueldaIdle; the
//    window thread's processor time from each wait to its end, per tick of
//    the 10 ms timer.
//  - FloorWakeCold: the same for the floor's window and timer.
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
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The main window on the folder, everything in and painted and the camera
// arrived; with Floating, floating mode on and the scene settled.
std::unique_ptr<TAppForm> SettledForm(bool Floating) {
  Home();
  Program::RegisterUnits();
  auto form = std::make_unique<TAppForm>();
  form->resize(1280, 800);
  form->show();
  QApplication::processEvents();
  form->StartUp({(Home() / "pictures").string()});
  form->View()->ZoomToAll();
  for (int i = 0; i < 20000; ++i) {
    form->Timer1Timer();
    if (!form->View()->CameraMoving() && form->View()->PendingPictures() == 0) break;
    if (form->View()->PendingPictures() > 0) ImageCash::Bank().WaitForWork(5000);
  }
  if (Floating) {
    form->SpeedButton12->click();
    for (int i = 0; i < 1500; ++i) form->View()->PhysicsStep(true);
    form->View()->UpdateScreen();
  }
  QApplication::processEvents();
  return form;
}

void QueldaIdle(benchmark::State& State) {
  auto form = SettledForm(State.range(0) == 1);
  for (auto _ : State) Report(State, CpuOfEventLoop());
  form.reset();
}
BENCHMARK(QueldaIdle)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor: a bare window, shown, with a 10 ms timer whose slot does
// nothing.
struct TFloor {
  QWidget Window;
  QTimer Timer;
  TFloor() {
    Window.resize(1280, 800);
    Window.show();
    QObject::connect(&Timer, &QTimer::timeout, &Window, [] {});
    Timer.start(10);
    QApplication::processEvents();
  }
};

void FloorTimerWindow(benchmark::State& State) {
  const TFloor floor;
  for (auto _ : State) Report(State, CpuOfEventLoop());
}
BENCHMARK(FloorTimerWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int ColdTicks = 300;

// Walks a buffer larger than the processor's caches.
void TrashCaches() {
  static std::vector<unsigned char> buffer(size_t{64} << 20);
  for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] += 1;
  benchmark::DoNotOptimize(buffer.data());
}

double ThreadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// ColdTicks ticks of Timer, each wait of the event loop after the caches
// were trashed; the manual time is the processor time per tick.
void WakeCold(benchmark::State& State, const QTimer& Timer) {
  int ticks = 0;
  const QMetaObject::Connection counting = QObject::connect(&Timer, &QTimer::timeout, [&ticks] { ++ticks; });
  for (auto _ : State) {
    ticks = 0;
    int wakes = 0;
    double us = 0;
    while (ticks < ColdTicks) {
      TrashCaches();
      const double before = ThreadCpuUs();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      us += ThreadCpuUs() - before;
      ++wakes;
    }
    State.SetIterationTime(us / ticks / 1e6);
    State.counters["wakes_per_tick"] = static_cast<double>(wakes) / ticks;
  }
  QObject::disconnect(counting);
}

void QueldaWakeCold(benchmark::State& State) {
  auto form = SettledForm(State.range(0) == 1);
  WakeCold(State, *form->Timer());
  form.reset();
}
BENCHMARK(QueldaWakeCold)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

void FloorWakeCold(benchmark::State& State) {
  const TFloor floor;
  WakeCold(State, floor.Timer);
}
BENCHMARK(FloorWakeCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

std::string Self;

// Runs Command; the processor time in seconds its "at rest:" line reported
// over WindowMs, or a negative number.
double RestOfProcess(const std::string& Command) {
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return -1;
  double ms = -1;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p))
    if (std::strncmp(buf, "at rest: ", 9) == 0) ms = std::atof(buf + 9);
  pclose(p);
  return ms < 0 ? -1 : ms / 1000.0;
}

void TimeProcess(benchmark::State& State, const std::string& Command) {
  for (auto _ : State) {
    const double cpu = RestOfProcess(Command);
    if (cpu < 0) {
      State.SkipWithError("the program reported no time at rest");
      return;
    }
    Report(State, cpu);
  }
}

void QueldaProcessIdle(benchmark::State& State) {
  Home();
  TimeProcess(State, "QUELDA_FIRST_FRAME=idle " + std::string(QUELDA_PROGRAM) + " '" + (Home() / "pictures").string() +
                         "' 2>/dev/null");
}
BENCHMARK(QueldaProcessIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void FloorTimerProcess(benchmark::State& State) { TimeProcess(State, "'" + Self + "' --floor-timer 2>/dev/null"); }
BENCHMARK(FloorTimerProcess)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The floor in a process of its own: shown, then WindowMs of its event
// loop, reported as quelda reports its time at rest.
int FloorTimerMain(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const TFloor floor;
  const double before = ProcessCpuMs();
  QTimer::singleShot(WindowMs, [before] {
    std::printf("at rest: %.1f ms of processor time over %d ms\n", ProcessCpuMs() - before, WindowMs);
    std::fflush(stdout);
    QApplication::exit(0);
  });
  return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--floor-timer") == 0) return FloorTimerMain(argc, argv);
  Self = fs::canonical("/proc/self/exe").string();
  return QtBenchMain::Run(argc, argv);
}
