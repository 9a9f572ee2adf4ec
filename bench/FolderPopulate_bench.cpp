// Opening and refreshing folders on the folder canvas, on a 1280 x 800
// offscreen window:
//
//  - OpenUncachedFirstFrame: 200 photos of 12 megapixels and 1,000 small
//    ones (320 x 240) that the picture cache has never seen: SetFolder (no layout: scanned and laid out on the grid)
//    to the first painted frame. The frame never waits for thumbnails: it
//    shows placeholders, and the cache's workers are given the pictures.
//  - OpenUncachedAllLevels: the same, then the canvas fitted to the window
//    and ticked as the main timer does (the cache's tick, the screen's
//    update) until every picture's levels and info file exist; the workers
//    are the processor count less one.
//  - Vipsthumbnail/256, /800: the same 1,200 files through libvips's
//    vipsthumbnail (Debian's libvips-tools), one size per run, one process
//    per processor, each given an even share of the photos and of the
//    small ones.
//  - OpenCached: the same folder with its layout file and a valid cache:
//    SetFolder to a populated scene (argument 0), and to its first painted
//    frame, in which pictures read their nearest thumbnail files (1).
//  - AddNewFiles: 10,000 pictures in the scene (from a layout) and 10 new
//    files in the folder: AddNewFolderFiles, beside ScanOnly (the folder
//    scan of the same 10,010 files alone, the floor) and PerFileFindById
//    (asking the tree for each scanned name in turn, which the refresh
//    avoids by naming the files with items once).
//  - WarmOpenLongestBlock: a folder with its layout and levels on disk
//    opened and ticked until every picture shows; the longest time the
//    window's thread is held at once.
//
// Pictures are made once in the temporary folder and kept
// (bench/CashBench.h); the photos are ten distinct ones linked under twenty
// names each, the small ones fifty under twenty each. The cache works in a
// private work folder there too.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/Program.h"
#include "bench/CashBench.h"
#include "bench/QtBenchMain.h"
#include "canvas/FolderView2.h"
#include "foundation/FList.h"
#include "foundation/QldIo.h"
#include "items/ImageCash.h"
#include "items/QldVirtualImgPack.h"
#include "platform/PaintBoxWidget.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 200;
constexpr int kSmall = 1000;
constexpr int kScreenW = 1280;
constexpr int kScreenH = 800;
constexpr int kRefreshScene = 10000;
constexpr int kRefreshNew = 10;

const fs::path& Base() {
  static const fs::path base = fs::temp_directory_path() / "quelda-bench-populate";
  return base;
}

std::string SmallName(int I) {
  char name[32];
  std::snprintf(name, sizeof name, "small%04d.jpg", I);
  return name;
}

// The folder of 200 photos and 1,000 small pictures.
const std::string& PictureFolder() {
  static const std::string folder = [] {
    const std::string name = "quelda-bench-populate/pictures";
    CashBench::PhotoFolder(name, 4000, 3000, 10, kPhotos, CashBench::PhotoName);
    return CashBench::PhotoFolder(name, 320, 240, 50, kSmall, SmallName);
  }();
  return folder;
}

// The folder of 10,000 tiny pictures with a layout that shows them all.
const std::string& RefreshFolder() {
  static const std::string folder = [] {
    const fs::path dir = Base() / "refresh";
    fs::create_directories(dir);
    const auto name = [](int I) {
      char n[32];
      std::snprintf(n, sizeof n, "p%05d.bmp", I);
      return std::string(n);
    };
    const fs::path first = dir / name(0);
    if (!fs::exists(first)) {
      TPixelMapRGB m;
      m.SetSize(8, 8);
      m.SetColor(0x3366CC);
      m.Clear();
      QldIo::SaveBmp(m, first.string());
    }
    for (int i = 1; i < kRefreshScene; ++i)
      if (!fs::exists(dir / name(i))) fs::create_hard_link(first, dir / name(i));
    const fs::path layout = dir / "quelda01.qld2";
    if (!fs::exists(layout)) {
      std::string text = "<queldatree syntax=\"2001a\">\r\nQldMat name(floatingmat);\r\n{\r\n";
      for (int i = 0; i < kRefreshScene; ++i) {
        const int x = (i % 100) * 90 + 10, y = (i / 100) * 90 + 10;
        text += "  QldViPack name(imgfile);file(\"" + name(i) + "\");orgbox(" + std::to_string(x) + "," +
                std::to_string(y) + "," + std::to_string(x + 80) + "," + std::to_string(y + 80) + ",1);\r\n";
      }
      text += "}\r\n</queldatree>\r\n";
      if (Low::SafeWriteFile(layout.string(), text) != 0) std::fprintf(stderr, "cannot write %s\n", layout.c_str());
    }
    return dir.string();
  }();
  return folder;
}

// The canvas on its own window.
struct TWindowCanvas {
  std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
  std::unique_ptr<TFolderView2> View;
  TWindowCanvas() {
    Window->resize(kScreenW, kScreenH);
    Window->show();
    QApplication::processEvents();
    View = std::make_unique<TFolderView2>(PaintBoxWidget::MakeControlHost(Window.get()), nullptr, nullptr);
  }
  ~TWindowCanvas() {
    View.reset();
    Window.reset();
  }
};

// Every level file and info file of the cache gone.
void ForgetCache(const std::string& Folder) {
  fs::remove_all(fs::path(Folder) / "_qldcache");
  fs::remove_all(ImageCash::Bank().SystemFolder);
}

int32_t AwaitingPictures(TFolderView2& View) {
  int32_t n = 0;
  for (TQuelda* q = View.Root.get(); q; q = View.Root->NextInTree(q))
    if (auto* p = dynamic_cast<TQldViPack*>(q)) n += p->AwaitsPixels();
  return n;
}

// Ticks as the main timer does until no picture waits for pixels and the
// cache is idle; false after ten minutes.
bool TickUntilAllShown(TFolderView2& View) {
  TCashBank& bank = ImageCash::Bank();
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (;;) {
    bank.Tick();
    View.Screen->Update();
    if (!bank.Busy() && AwaitingPictures(View) == 0) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    bank.WaitForWork(50);
  }
}

// A new canvas, Folder's layout file gone and its cache forgotten.
std::unique_ptr<TWindowCanvas> UnseenFolderCanvas(const std::string& Folder) {
  ForgetCache(Folder);
  fs::remove(fs::path(Folder) / "quelda01.qld2");
  return std::make_unique<TWindowCanvas>();
}

void OpenUncachedFirstFrame(benchmark::State& State) {
  const std::string folder = PictureFolder();
  for (auto _ : State) {
    State.PauseTiming();
    auto canvas = UnseenFolderCanvas(folder);
    State.ResumeTiming();
    canvas->View->SetFolder(folder);
    canvas->View->Screen->Update();
    State.PauseTiming();
    State.counters["pictures"] = AwaitingPictures(*canvas->View);
    canvas.reset();  // the cache's queued work goes with the packs
    ImageCash::Bank().Tick();
    State.ResumeTiming();
  }
}
BENCHMARK(OpenUncachedFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void OpenUncachedAllLevels(benchmark::State& State) {
  const std::string folder = PictureFolder();
  for (auto _ : State) {
    State.PauseTiming();
    auto canvas = UnseenFolderCanvas(folder);
    State.ResumeTiming();
    canvas->View->SetFolder(folder);
    canvas->View->Screen->Update();
    canvas->View->Screen->ZoomToView(0);  // every picture in view
    if (!TickUntilAllShown(*canvas->View)) {
      State.SkipWithError("the levels never came");
      break;
    }
    State.PauseTiming();
    int32_t withLevels = 0;
    for (TQuelda* q = canvas->View->Root.get(); q; q = canvas->View->Root->NextInTree(q))
      if (auto* p = dynamic_cast<TQldViPack*>(q)) withLevels += p->Pack->StepCount() > 0 && fs::exists(p->Pack->InfoFile());
    if (withLevels != kPhotos + kSmall) {
      // A failed run ends the loop: the timing must not resume after it.
      State.SkipWithError("a picture has no levels");
      break;
    }
    State.counters["workers"] = ImageCash::Bank().WorkerCount();
    canvas->View->SaveLayout();  // for the cached runs
    canvas.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(OpenUncachedAllLevels)->Unit(benchmark::kMillisecond)->Iterations(1);

void Vipsthumbnail(benchmark::State& State) {
  // The photos first, then the small ones: split in turn, each process
  // gets as many of each as the others.
  std::vector<std::string> files;
  for (int i = 0; i < kPhotos; ++i) files.push_back(PictureFolder() + "/" + CashBench::PhotoName(i));
  for (int i = 0; i < kSmall; ++i) files.push_back(PictureFolder() + "/" + SmallName(i));
  CashBench::RunVipsthumbnail(State, files, (Base() / "vips").string());
}
BENCHMARK(Vipsthumbnail)->Arg(256)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(1);

void OpenCached(benchmark::State& State) {
  const std::string folder = PictureFolder();
  const bool frame = State.range(0) != 0;
  {
    // A layout and every level, made once.
    TWindowCanvas canvas;
    canvas.View->SetFolder(folder);
    canvas.View->FinishLayoutRead();
    canvas.View->Screen->ZoomToView(0);
    if (!TickUntilAllShown(*canvas.View)) {
      State.SkipWithError("the levels never came");
      return;
    }
    canvas.View->SaveLayout();
  }
  for (auto _ : State) {
    State.PauseTiming();
    auto canvas = std::make_unique<TWindowCanvas>();
    State.ResumeTiming();
    canvas->View->SetFolder(folder);
    canvas->View->FinishLayoutRead();  // the whole scene, as the opening read it at once before
    if (frame) canvas->View->Screen->Update();
    State.PauseTiming();
    if (canvas->View->ArrangedAnew) {
      State.SkipWithError("the layout was not read");
      break;
    }
    State.counters["waiting"] = AwaitingPictures(*canvas->View);
    int32_t known = 0, pictures = 0;
    for (TQuelda* q = canvas->View->Root.get(); q; q = canvas->View->Root->NextInTree(q))
      if (auto* p = dynamic_cast<TQldViPack*>(q)) {
        ++pictures;
        known += p->Pack && p->Pack->StepCount() > 0;
      }
    State.counters["pictures"] = pictures;
    State.counters["known"] = known;  // pictures whose levels the cache knew at once
    canvas.reset();
    ImageCash::Bank().Tick();
    State.ResumeTiming();
  }
}
BENCHMARK(OpenCached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The names of the 10 new files of a refresh.
std::string NewName(int I) { return "new" + std::to_string(I) + ".bmp"; }

void AddNewFiles(benchmark::State& State) {
  const std::string folder = RefreshFolder();
  TWindowCanvas canvas;
  canvas.View->SetFolder(folder);
  if (canvas.View->ArrangedAnew) {
    State.SkipWithError("the layout was not read");
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    for (int i = 0; i < kRefreshNew; ++i)
      fs::copy_file(fs::path(folder) / "p00000.bmp", fs::path(folder) / NewName(i), fs::copy_options::overwrite_existing);
    State.ResumeTiming();
    canvas.View->AddNewFolderFiles();
    State.PauseTiming();
    int added = 0;
    for (int i = 0; i < kRefreshNew; ++i)
      if (TQuelda* q = canvas.View->Root->FindById(NewName(i))) {
        TQuelda::DeleteItem(q);
        ++added;
      }
    for (int i = 0; i < kRefreshNew; ++i) fs::remove(fs::path(folder) / NewName(i));
    if (added != kRefreshNew) {
      State.SkipWithError("the new files were not added");
      break;
    }
    State.ResumeTiming();
  }
}
BENCHMARK(AddNewFiles)->Unit(benchmark::kMillisecond);

TFileList ScanList(const std::string& Folder) {
  TFileList list;
  list.SetDirectory(Folder + "/");
  list.SetFileType(TFileType{TFileAttr::ftReadOnly, TFileAttr::ftArchive, TFileAttr::ftNormal});
  list.Masks = {"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.quelde"};
  return list;
}

void ScanOnly(benchmark::State& State) {
  const std::string folder = RefreshFolder();
  for (int i = 0; i < kRefreshNew; ++i)
    fs::copy_file(fs::path(folder) / "p00000.bmp", fs::path(folder) / NewName(i), fs::copy_options::overwrite_existing);
  TFileList list = ScanList(folder);
  for (auto _ : State) {
    list.Update();
    benchmark::DoNotOptimize(list.Items().data());
  }
  State.counters["files"] = static_cast<double>(list.Items().size());
  for (int i = 0; i < kRefreshNew; ++i) fs::remove(fs::path(folder) / NewName(i));
}
BENCHMARK(ScanOnly)->Unit(benchmark::kMillisecond);

void PerFileFindById(benchmark::State& State) {
  const std::string folder = RefreshFolder();
  TWindowCanvas canvas;
  canvas.View->SetFolder(folder);
  canvas.View->FinishLayoutRead();
  TFileList list = ScanList(folder);
  list.Update();
  for (auto _ : State) {
    int found = 0;
    for (const std::string& name : list.Items()) found += canvas.View->Root->FindById(name) != nullptr;
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(PerFileFindById)->Unit(benchmark::kMillisecond)->Iterations(1);

// Warm opening: a folder whose layout and levels are on disk opened on the
// window and ticked as the main timer does until every picture shows. The
// window's thread runs in blocks (the opening, the ticks that read the rest
// of a large layout, the zoom to the whole scene once it is read, the first
// frame, each tick with its update); longest_block_ms is the longest of
// them, open_ms the opening alone (SetFolder), read_ms the time until the
// scene is read (read_ticks ticks), zoom_ms the zoom with its paint,
// longest_tick_ms the longest tick, complete_s the time until every picture
// shows. Argument 0:
// the 1,200 pictures (200 photos, 1,000 small), 1: the 10,000 tiny ones.
void WarmOpenLongestBlock(benchmark::State& State) {
  const std::string folder = State.range(0) == 0 ? PictureFolder() : RefreshFolder();
  TCashBank& bank = ImageCash::Bank();
  {
    TWindowCanvas canvas;
    canvas.View->SetFolder(folder);
    canvas.View->FinishLayoutRead();
    canvas.View->Screen->ZoomToView(0);
    if (!TickUntilAllShown(*canvas.View)) {
      State.SkipWithError("the levels never came");
      return;
    }
    canvas.View->SaveLayout();
  }
  using Clock = std::chrono::steady_clock;
  for (auto _ : State) {
    State.PauseTiming();
    auto canvas = std::make_unique<TWindowCanvas>();
    bank.Tick();
    State.ResumeTiming();
    double longest = 0;
    auto block = [&longest](const auto& Work) {
      const Clock::time_point t = Clock::now();
      Work();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
      longest = std::max(longest, ms);
      return ms;
    };
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::minutes(5);
    int ticks = 0;
    double longestTick = 0;
    // A tick as the main timer's: the canvas's (the layout read's next
    // step), the cache's, the screen's update.
    auto tick = [&] {
      longestTick = std::max(longestTick, block([&] {
                               canvas->View->Tick();
                               bank.Tick();
                               canvas->View->Screen->Update();
                             }));
      ++ticks;
    };
    State.counters["open_ms"] = block([&] { canvas->View->SetFolder(folder); });
    // The layout's items come in steps on the ticks.
    while (canvas->View->LayoutReading() && Clock::now() < end) tick();
    State.counters["read_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    State.counters["read_ticks"] = ticks;
    State.counters["zoom_ms"] = block([&] { canvas->View->Screen->ZoomToView(0); });
    State.counters["first_frame_ms"] = block([&] { canvas->View->Screen->Update(); });
    while (AwaitingPictures(*canvas->View) > 0 || bank.Busy()) {
      if (Clock::now() > end) break;
      tick();
      bank.WaitForWork(10);
    }
    State.counters["complete_s"] = std::chrono::duration<double>(Clock::now() - start).count();
    State.counters["longest_block_ms"] = longest;
    State.counters["longest_tick_ms"] = longestTick;
    State.counters["ticks"] = ticks;
    State.PauseTiming();
    if (AwaitingPictures(*canvas->View) > 0) {
      State.SkipWithError("some pictures never showed");
      break;
    }
    canvas.reset();
    bank.Tick();
    State.ResumeTiming();
  }
}
BENCHMARK(WarmOpenLongestBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  // The cache's system folder and the daily log in a work folder of our own.
  fs::create_directories(Base() / "work");
  setenv("QUELDA_WORK", (Base() / "work").c_str(), 1);
  return QtBenchMain::Run(
      argc, argv,
      [] {
        Program::RegisterUnits();
        ImageCash::FreeBank();  // made anew with the work folder above
      },
      [] { ImageCash::FreeBank(); });
}
