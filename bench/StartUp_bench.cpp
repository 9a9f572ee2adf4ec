// Start-up of the program: the time from starting the process to its first
// painted frame that shows every picture of a folder whose pictures the
// picture cache already holds, beside the floor: a minimal Qt Widgets
// program that shows one window and reports its first paint.
//
//  - QueldaFirstFrame: "quelda FOLDER" with QUELDA_FIRST_FRAME set; the
//    folder holds 1,000 pictures (JPEG, PNG and BMP in turn, 320 x 240), and
//    a first run before the timing made their cache levels. The program
//    reports the time itself (QUELDA_START_NS is the launcher's clock when it
//    starts the process) and closes.
//  - FloorWindow: this program started again with "--floor-window": a
//    QApplication and one 713 x 661 QWidget, timed the same way to its first
//    paint event.
//
// Both run offscreen (QT_QPA_PLATFORM=offscreen) with a private home, work
// and settings folder under the temporary folder, so the user's own settings
// and cache stay untouched. The manual time of each iteration is the time
// the program reported.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/DemoFolder.h"
#include "bench/BenchHome.h"

namespace fs = std::filesystem;

namespace {

constexpr int PictureCount = 1000;

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

std::string Self;

// The private home of the runs, with the folder of pictures of 1,000 hues,
// each with a gradient and a few shapes; made once.
const fs::path& Home() {
  static const fs::path home = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return BenchHome::Enter("quelda-bench-startup", DemoFolder::PlainPictures(PictureCount, 320, 240), false);
  }();
  return home;
}

// Runs Command with QUELDA_START_NS set to now; the milliseconds it
// reported on its "first frame:" line, or a negative number.
double TimedRun(const std::string& Command) {
  const std::string line = "QUELDA_START_NS=" + std::to_string(MonotonicNs()) + " " + Command;
  FILE* p = popen(line.c_str(), "r");
  if (!p) return -1;
  char buf[256];
  double ms = -1;
  while (std::fgets(buf, sizeof buf, p))
    if (std::strncmp(buf, "first frame: ", 13) == 0) ms = std::atof(buf + 13);
  pclose(p);
  return ms;
}

std::string QueldaCommand() {
  return "QUELDA_FIRST_FRAME=1 " + std::string(QUELDA_PROGRAM) + " '" + (Home() / "pictures").string() +
         "' 2>/dev/null";
}

// Each iteration one run of Command, timed by what it reports.
void TimeRuns(benchmark::State& State, const std::string& Command) {
  for (auto _ : State) {
    const double ms = TimedRun(Command);
    if (ms < 0) {
      State.SkipWithError("the program reported no first frame");
      return;
    }
    State.SetIterationTime(ms / 1000.0);
  }
}

void QueldaFirstFrame(benchmark::State& State) {
  const std::string command = QueldaCommand();
  // The first run makes the cache levels of every picture.
  if (TimedRun(command) < 0) {
    State.SkipWithError("quelda reported no first frame");
    return;
  }
  TimeRuns(State, command);
}
BENCHMARK(QueldaFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void FloorWindow(benchmark::State& State) {
  Home();
  TimeRuns(State, "'" + Self + "' --floor-window 2>/dev/null");
}
BENCHMARK(FloorWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: one window, its first paint reported.
class TFirstPaint final : public QWidget {
public:
  explicit TFirstPaint(int64_t StartNs) : FStartNs(StartNs) {}

protected:
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !FDone) {
      FDone = true;
      const double ms = (MonotonicNs() - FStartNs) / 1e6;
      QTimer::singleShot(0, this, [ms] {
        std::printf("first frame: %.1f ms\n", ms);
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return QWidget::event(Event);
  }

private:
  int64_t FStartNs = 0;
  bool FDone = false;
};

int FloorWindowMain(int argc, char** argv) {
  int64_t start = MonotonicNs();
  if (const char* s = std::getenv("QUELDA_START_NS")) start = std::atoll(s);
  QApplication app(argc, argv);
  TFirstPaint window(start);
  window.resize(713, 661);
  window.show();
  return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--floor-window") == 0) return FloorWindowMain(argc, argv);
  Self = fs::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
