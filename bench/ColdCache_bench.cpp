// A folder of 12-megapixel photos opened cold, three ways side by side,
// each on every core of the machine and each in a process of its own, so
// that its processor time and its peak memory are its own:
//
//  - QtListView: the thumbnailer a user would reach for, a small Qt program:
//    the folder listed in a QListView (icon mode, a 1280 x 800 window, a
//    grid of 270) whose 256-pixel thumbnails are read by QImageReader with
//    setScaledSize, one task per photo on a thread pool of every core, in
//    the order of the list; each thumbnail goes into the view as it comes.
//  - Vipsthumbnail: "vipsthumbnail -s 256" (Debian's libvips-tools), the
//    files dealt out evenly, one process per core.
//  - Cache: the picture cache, every level of every photo (tn0032, tn0256,
//    tn0800 and the info file) made by one worker per core, asked for as
//    the folder canvas asks: the first screen (the same twelve photos the
//    Qt window shows) in view, the rest below it.
//
// Figures: first_screen_s, the time until the first screen's twelve
// thumbnails are in (Qt: in the view; vips: their files written; the cache:
// their levels taken in by the tick); whole_s, until every photo's are;
// cpu_s, the processor time of the process and everything it started;
// peak_MB, its largest resident size (for vips, of its largest process).
//
// The photos (bench/CashBench.h) are made once under the temporary folder;
// QUELDA_BENCH_PHOTOS sets their number (1000 by default).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/CashBench.h"
#include "bench/QtThumbnailView.h"
#include "items/ImageCash.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The first screen: four columns of three rows in the Qt window.
constexpr int FirstScreen = 12;
constexpr int DistinctPhotos = 10;

int PhotoCount() {
  const char* n = std::getenv("QUELDA_BENCH_PHOTOS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 1000;
}

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

const std::string& PhotoFolder() {
  static const std::string folder = CashBench::PhotoFolder("quelda-bench-cold-12mp", 4000, 3000, DistinctPhotos,
                                                           PhotoCount(), CashBench::PhotoName);
  return folder;
}

double Since(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

// What a child reports: the two times in seconds, or a failure.
struct TTimes {
  double FirstScreen = -1;
  double Whole = -1;
  int Shown = 0;  // Qt: the thumbnails its first screen shows
};

// Runs Work in a child process and fills the state's counters with its
// times, processor time and peak memory.
void InChild(benchmark::State& State, TTimes (*Work)()) {
  for (auto _ : State) {
    int fds[2];
    if (::pipe(fds) != 0) {
      State.SkipWithError("pipe");
      return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      TTimes t = Work();
      (void)!::write(fds[1], &t, sizeof t);
      ::_exit(0);
    }
    ::close(fds[1]);
    TTimes t;
    const bool read = ::read(fds[0], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!read || !WIFEXITED(status) || t.Whole < 0) {
      State.SkipWithError("the child failed");
      return;
    }
    State.SetIterationTime(t.Whole);
    State.counters["first_screen_s"] = t.FirstScreen;
    State.counters["whole_s"] = t.Whole;
    State.counters["cpu_s"] = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    State.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
    State.counters["photos"] = PhotoCount();
    if (t.Shown > 0) State.counters["first_screen_photos"] = t.Shown;
  }
}

// ---- The Qt peer -----------------------------------------------------------------------------

TTimes QtListViewWork() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "peer";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const Clock::time_point start = Clock::now();
  TTimes t;
  const int n = PhotoCount();
  QStandardItemModel model;
  for (int i = 0; i < n; ++i) model.appendRow(new QStandardItem(QString::fromStdString(CashBench::PhotoName(i))));
  QListView view;
  std::vector<bool> onScreen(static_cast<size_t>(n));
  const std::vector<int> first = QtThumbnailView::Show(view, model);
  for (int i : first) onScreen[static_cast<size_t>(i)] = true;
  const int shown = static_cast<int>(first.size());
  t.Shown = shown;
  int done = 0, doneOnScreen = 0;
  bool failed = false;
  QThreadPool pool;
  QtThumbnailView::UseEveryCore(pool);
  const std::string folder = PhotoFolder();
  for (int i = 0; i < n; ++i)
    QtThumbnailView::ReadThumbnail(pool, view, model, i, QString::fromStdString(folder + "/" + CashBench::PhotoName(i)),
                                   [&](int Row, bool Read) {
                                     if (!Read) failed = true;
                                     ++done;
                                     if (onScreen[static_cast<size_t>(Row)] && ++doneOnScreen == shown)
                                       t.FirstScreen = Since(start);
                                     if (done == n) {
                                       t.Whole = Since(start);
                                       QCoreApplication::quit();
                                     }
                                   });
  QApplication::exec();
  pool.waitForDone();
  if (failed) t.Whole = -1;
  return t;
}

void QtListView(benchmark::State& State) { InChild(State, &QtListViewWork); }

// ---- vipsthumbnail -----------------------------------------------------------------------------

const fs::path& VipsOut() {
  static const fs::path out = fs::temp_directory_path() / "quelda-bench-vips-cold";
  return out;
}

TTimes VipsWork() {
  TTimes t;
  const int n = PhotoCount(), cores = Cores();
  const std::string folder = PhotoFolder();
  fs::remove_all(VipsOut());
  fs::create_directories(VipsOut());
  const std::string pattern = (VipsOut() / "%s.png").string();
  const Clock::time_point start = Clock::now();
  // Photo i goes to process i mod cores: each gets its even share, and the
  // first screen is spread over them as over the others' workers.
  std::vector<std::string> files;
  for (int i = 0; i < n; ++i) files.push_back(folder + "/" + CashBench::PhotoName(i));
  const std::vector<pid_t> children = CashBench::StartVipsthumbnail(files, 256, pattern, cores);
  auto made = [](int I) {
    std::string name = CashBench::PhotoName(I);
    name.replace(name.size() - 4, 4, ".png");
    return fs::exists(VipsOut() / name);
  };
  int firstDone = 0;
  while (t.FirstScreen < 0) {
    while (firstDone < std::min(FirstScreen, n) && made(firstDone)) ++firstDone;
    if (firstDone == std::min(FirstScreen, n)) t.FirstScreen = Since(start);
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool ok = CashBench::WaitAll(children);
  t.Whole = Since(start);
  for (int i = 0; i < n; ++i) ok = ok && made(i);
  if (!ok) t.Whole = -1;
  fs::remove_all(VipsOut());
  return t;
}

void Vipsthumbnail(benchmark::State& State) {
  if (std::system("vipsthumbnail --version > /dev/null 2>&1") != 0) {
    State.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
    return;
  }
  InChild(State, &VipsWork);
}

// ---- The picture cache ---------------------------------------------------------------------------

TTimes CacheWork() {
  TTimes t;
  const int n = PhotoCount();
  const std::string folder = PhotoFolder();
  fs::remove_all(fs::path(folder) / "_qldcache");
  const Clock::time_point start = Clock::now();
  TCashBank bank;
  bank.UseSystemFolder = false;
  bank.SetWorkerCount(Cores());
  // The canvas's grid: four columns of 270 in view, the screen 1280 x 800.
  static const int screen = 0;
  bank.ShowArea(&screen, TRectF{0, 0, 1280, 800});
  std::vector<std::unique_ptr<TCashPack>> packs;
  std::vector<char> arrived(static_cast<size_t>(n));
  int done = 0, doneOnScreen = 0;
  for (int i = 0; i < n; ++i) {
    packs.push_back(bank.NewPack());
    packs.back()->SetSource(folder + "/" + CashBench::PhotoName(i));
    const int col = i % 4, row = i / 4;
    packs.back()->OnChange = [&, i] {
      if (arrived[static_cast<size_t>(i)]) return;
      arrived[static_cast<size_t>(i)] = 1;
      ++done;
      if (i < FirstScreen && ++doneOnScreen == std::min(FirstScreen, n)) t.FirstScreen = Since(start);
    };
    const TFitFrame frame =
        QueldeLow::MakeFitFrame(TRectF{0, 0, 256, 192}, TFitMode::Inscribed, TFitAlign::Center);
    TRectF r;
    packs.back()->RequestImage(frame, 0, r, 1.0,
                               TCashSpot{&screen, TRectF{col * 270.0, row * 270.0, col * 270.0 + 256, row * 270.0 + 192}});
  }
  while (bank.Busy()) {
    bank.Tick();
    if (bank.Busy()) bank.WaitForWork(5);
  }
  t.Whole = Since(start);
  for (auto& p : packs)
    if (p->StepCount() != 5) t.Whole = -1;
  if (done != n) t.Whole = -1;
  packs.clear();
  return t;
}

void Cache(benchmark::State& State) { InChild(State, &CacheWork); }

} // namespace

BENCHMARK(QtListView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Cache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
  // The photos before any timing (and before any child is forked).
  std::fprintf(stderr, "photos: %s (%d)\n", PhotoFolder().c_str(), PhotoCount());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
