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
//
// The warm opening of a large folder, beside the thumbnail view a Qt
// programmer writes:
//
//  - QueldaWarmOpen: "quelda FOLDER" with QUELDA_FIRST_FRAME=settle on a
//    folder of 10,000 photos of 2048 x 1536 (3 megapixels, 20 distinct ones
//    under 500 names each) whose layout and levels two runs before the
//    timing made. The time is the first complete frame's; the counters give
//    the longest time the window's thread was busy at once until then
//    (longest_block_ms) and the most processor time one such stretch took
//    (longest_block_cpu_ms), the blocks longer than a frame of 16.7 ms, the
//    processor time of the window's thread and of the process until then,
//    and the same until the cache had nothing left to do (settled_...).
//  - PeerWarmOpen: this program started again with "--peer-list FOLDER": a
//    QListView in icon mode over the folder's pictures whose first screen's
//    256-pixel thumbnails QImageReader reads (setScaledSize) on a thread
//    pool of every core, timed to its first paint once they are all in.
//
// All run offscreen (QT_QPA_PLATFORM=offscreen) with a private home, work
// and settings folder under the temporary folder, so the user's own settings
// and cache stay untouched. The manual time of each iteration is the time
// the program reported; every run, the peers' too, reports the processor
// time of its window thread and of its whole process until its first frame
// (window_cpu_ms, process_cpu_ms), which a loaded machine changes far less
// than the time. Counters are means over the iterations.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QListView>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoFolder.h"
#include "bench/BenchHome.h"
#include "bench/CashBench.h"
#include "bench/QtThumbnailView.h"

namespace fs = std::filesystem;

namespace {

constexpr int PictureCount = 1000;
constexpr int WarmPhotos = 10000;
constexpr int WarmDistinct = 20;

int64_t ClockNs(clockid_t Clock) {
  timespec ts{};
  clock_gettime(Clock, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t MonotonicNs() { return ClockNs(CLOCK_MONOTONIC); }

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

// What a run reported: its "first frame:" and "settled:" times, and the
// longest block of the window's thread until each with the number of blocks
// over a frame; negative where it reported none.
struct TReport {
  double FirstFrame = -1;
  double Settled = -1;
  double WindowCpuUntilFirst = -1;
  double ProcessCpuUntilFirst = -1;
  double LongestUntilFirst = -1;
  double LongestCpuUntilFirst = -1;
  double LongestUntilSettled = -1;
  int OverFrameUntilFirst = 0;
  int OverFrameUntilSettled = 0;
};

// Runs Command with QUELDA_START_NS set to now; what it reported.
TReport Run(const std::string& Command) {
  const std::string line = "QUELDA_START_NS=" + std::to_string(MonotonicNs()) + " " + Command;
  TReport r;
  FILE* p = popen(line.c_str(), "r");
  if (!p) return r;
  char buf[256];
  const auto longest = [&buf](const char* Until, double& Ms, int& Over, double* Cpu) {
    const std::string head = std::string("longest block ") + Until + ": ";
    if (std::strncmp(buf, head.c_str(), head.size()) != 0) return;
    Ms = std::atof(buf + head.size());
    if (const char* over = std::strstr(buf, "blocks over 16.7 ms: ")) Over = std::atoi(over + 21);
    const char* cpu = std::strstr(buf, "longest in processor time: ");
    if (cpu && Cpu) *Cpu = std::atof(cpu + 27);
  };
  while (std::fgets(buf, sizeof buf, p)) {
    if (std::strncmp(buf, "first frame: ", 13) == 0) r.FirstFrame = std::atof(buf + 13);
    if (std::strncmp(buf, "settled: ", 9) == 0) r.Settled = std::atof(buf + 9);
    longest("until the first frame", r.LongestUntilFirst, r.OverFrameUntilFirst, &r.LongestCpuUntilFirst);
    double window = 0, process = 0;
    if (std::sscanf(buf, "processor time until the first frame: window thread %lf ms, process %lf ms", &window,
                    &process) == 2) {
      r.WindowCpuUntilFirst = window;
      r.ProcessCpuUntilFirst = process;
    }
    longest("until settled", r.LongestUntilSettled, r.OverFrameUntilSettled, nullptr);
  }
  pclose(p);
  return r;
}

// The milliseconds Command reported on its "first frame:" line, or a
// negative number.
double TimedRun(const std::string& Command) { return Run(Command).FirstFrame; }

std::string QueldaCommand() {
  return "QUELDA_FIRST_FRAME=1 " + std::string(QUELDA_PROGRAM) + " '" + (Home() / "pictures").string() +
         "' 2>/dev/null";
}

// The folder of 10,000 photos of 2048 x 1536, 20 distinct ones under 500
// names each, beside the pictures; made once.
const std::string& PhotoFolder() {
  static const std::string folder = [] {
    Home();
    return CashBench::PhotoFolder("quelda-bench-startup/photos", 2048, 1536, WarmDistinct, WarmPhotos,
                                  CashBench::PhotoName);
  }();
  return folder;
}

// The mean of each counter over the iterations: per-run figures are noisy
// on a shared machine, and the last run alone says little.
void Average(benchmark::State& State, const std::vector<std::pair<const char*, double>>& Sums) {
  for (const auto& [name, sum] : Sums) State.counters[name] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
}

// Each iteration one run of Command, timed by what it reports; the
// processor time of its window thread and of its whole process until its
// first frame as counters.
void TimeRuns(benchmark::State& State, const std::string& Command) {
  double window = 0, process = 0;
  for (auto _ : State) {
    const TReport r = Run(Command);
    if (r.FirstFrame < 0) {
      State.SkipWithError("the program reported no first frame");
      return;
    }
    State.SetIterationTime(r.FirstFrame / 1000.0);
    window += r.WindowCpuUntilFirst;
    process += r.ProcessCpuUntilFirst;
  }
  Average(State, {{"window_cpu_ms", window}, {"process_cpu_ms", process}});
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
BENCHMARK(QueldaFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void FloorWindow(benchmark::State& State) {
  Home();
  TimeRuns(State, "'" + Self + "' --floor-window 2>/dev/null");
}
BENCHMARK(FloorWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Warm opening of the 10,000 photos: quelda until its first complete frame
// and on until the cache has nothing left to do, with the blocks of its
// window's thread.
void QueldaWarmOpen(benchmark::State& State) {
  const std::string command =
      "QUELDA_FIRST_FRAME=settle " + std::string(QUELDA_PROGRAM) + " '" + PhotoFolder() + "' 2>/dev/null";
  // The first runs make the levels the screen shows and the layout.
  for (int i = 0; i < 2; ++i)
    if (Run(command).Settled < 0) {
      State.SkipWithError("quelda did not settle");
      return;
    }
  double longest = 0, longestCpu = 0, over = 0, window = 0, process = 0, settled = 0, settledLongest = 0,
         settledOver = 0;
  for (auto _ : State) {
    const TReport r = Run(command);
    if (r.FirstFrame < 0 || r.Settled < 0) {
      State.SkipWithError("quelda reported no first frame");
      return;
    }
    State.SetIterationTime(r.FirstFrame / 1000.0);
    longest += r.LongestUntilFirst;
    longestCpu += r.LongestCpuUntilFirst;
    over += r.OverFrameUntilFirst;
    window += r.WindowCpuUntilFirst;
    process += r.ProcessCpuUntilFirst;
    settled += r.Settled;
    settledLongest += r.LongestUntilSettled;
    settledOver += r.OverFrameUntilSettled;
  }
  Average(State, {{"longest_block_ms", longest},
                  {"longest_block_cpu_ms", longestCpu},
                  {"blocks_over_frame", over},
                  {"window_cpu_ms", window},
                  {"process_cpu_ms", process},
                  {"settled_ms", settled},
                  {"settled_longest_block_ms", settledLongest},
                  {"settled_blocks_over_frame", settledOver}});
}
BENCHMARK(QueldaWarmOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void PeerWarmOpen(benchmark::State& State) {
  TimeRuns(State, "'" + Self + "' --peer-list '" + PhotoFolder() + "' 2>/dev/null");
}
BENCHMARK(PeerWarmOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The start of a run timed by its launcher: QUELDA_START_NS, else now.
int64_t RunStart() {
  const char* s = std::getenv("QUELDA_START_NS");
  return s ? std::atoll(s) : MonotonicNs();
}

// Once the paint under way is done, its time since StartNs reported as
// quelda reports its first frame, and the program closed.
void ReportFirstFrame(QObject* Context, int64_t StartNs) {
  const double ms = (MonotonicNs() - StartNs) / 1e6;
  QTimer::singleShot(0, Context, [ms] {
    std::printf("first frame: %.1f ms\n", ms);
    // Processor time as quelda reports it, so the runs compare in it too.
    std::printf("processor time until the first frame: window thread %.1f ms, process %.1f ms\n",
                ClockNs(CLOCK_THREAD_CPUTIME_ID) / 1e6, ClockNs(CLOCK_PROCESS_CPUTIME_ID) / 1e6);
    std::fflush(stdout);
    QApplication::quit();
  });
}

// The peer of the warm opening (bench/QtThumbnailView.h) over the folder's
// pictures: its first paint once its first screen's thumbnails are all in.
class TPeerList final : public QListView {
public:
  explicit TPeerList(int64_t StartNs) : FStartNs(StartNs) {}
  int Waiting = -1;

protected:
  bool viewportEvent(QEvent* Event) override {
    const bool r = QListView::viewportEvent(Event);
    if (Event->type() == QEvent::Paint && Waiting == 0 && !FDone) {
      FDone = true;
      ReportFirstFrame(this, FStartNs);
    }
    return r;
  }

private:
  int64_t FStartNs = 0;
  bool FDone = false;
};

int PeerListMain(int argc, char** argv) {
  const int64_t start = RunStart();
  QApplication app(argc, argv);
  const QDir folder(QString::fromLocal8Bit(argv[2]));
  const QStringList names =
      folder.entryList({"*.jpg", "*.jpeg", "*.png", "*.bmp"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  QStandardItemModel model;
  for (const QString& name : names) model.appendRow(new QStandardItem(name));
  TPeerList view(start);
  const std::vector<int> first = QtThumbnailView::Show(view, model);
  view.Waiting = static_cast<int>(first.size());
  QThreadPool pool;
  QtThumbnailView::UseEveryCore(pool);
  for (int i : first)
    QtThumbnailView::ReadThumbnail(pool, view, model, i, folder.filePath(names[i]), [&view](int, bool) { --view.Waiting; });
  const int rc = QApplication::exec();
  pool.waitForDone();
  return rc;
}

// The floor: one window, its first paint reported.
class TFirstPaint final : public QWidget {
public:
  explicit TFirstPaint(int64_t StartNs) : FStartNs(StartNs) {}

protected:
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !FDone) {
      FDone = true;
      ReportFirstFrame(this, FStartNs);
    }
    return QWidget::event(Event);
  }

private:
  int64_t FStartNs = 0;
  bool FDone = false;
};

int FloorWindowMain(int argc, char** argv) {
  const int64_t start = RunStart();
  QApplication app(argc, argv);
  TFirstPaint window(start);
  window.resize(713, 661);
  window.show();
  return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--floor-window") == 0) return FloorWindowMain(argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "--peer-list") == 0) return PeerListMain(argc, argv);
  Self = fs::canonical("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
