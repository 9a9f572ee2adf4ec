// Commands of the main window, each beside a plain peer doing the same work:
//
//   BM_ScreenImageRender    the scene of 200 cached pictures (320 x 240
//                           JPEGs on a grid) rendered at 3000 x 3000, as
//                           the screen image command renders it
//   BM_ScreenImageSave      that picture saved at quality 100 under the
//                           next free numbered name (the name taken first,
//                           the file written through a temporary file)
//   BM_JpegEncodeReference  libjpeg-turbo encoding the same pixels alone
//                           (BGR rows, quality 100, into memory)
//   BM_DeleteSelected       the delete command on 1,000 selected pictures
//                           (small BMPs), answered OK without the record
//                           files: each file to the trash, its cache files
//                           and item gone, the dangling links purged
//   BM_MoveToTrashReference a plain loop of QFile::moveToTrash over the
//                           same 1,000 files
//   BM_CanvasDeleteReference, BM_PlatformTrashReference, BM_PlatformTrashAll
//                           where the command's time goes: the canvas's
//                           delete alone, a plain loop of the platform's
//                           trash (which makes each info file durable
//                           before the file moves), and the platform's
//                           trash taking all the files at once (one flush
//                           for all their info files)
//
// The pictures to delete are made again before each run, outside the
// timing (the delete benchmarks time their call by hand); the trash lies on
// the same file system as the folder. Aims: the
// save within 1.2x of the bare encode (the render reported apart, under
// 1 s), the delete within 1.5x of its peer.

#include <benchmark/benchmark.h>

#include <QFile>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/Program.h"
#include "bench/QtBenchMain.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIo.h"
#include "foundation/pixelmap.h"
#include "items/ImageCash.h"
#include "items/OnScreen.h"
#include "items/QldVirtualImgPack.h"
#include "platform/Dialogs.h"
#include "platform/Trash.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScenePictures = 200;
constexpr int kDeleted = 1000;
constexpr int kImageSize = 3000;

// Answers every form with OK as it stands; nothing else is asked.
class TOkDialogs final : public Dialogs::TSilentHost {
public:
  bool Confirm(std::string_view) override { return true; }
  void Warning(std::string_view Text) override { Warnings.emplace_back(Text); }
  bool ShowForm(Dialogs::TForm&) override { return true; }
  std::vector<std::string> Warnings;
};

struct TBench {
  TBench() {
    char tmpl[] = "/tmp/quelda-commands-XXXXXX";
    Root = ::mkdtemp(tmpl);
    const std::string home = Root + "/_home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("QUELDA_WORK", (home + "/work").c_str(), 1);
    ImageCash::Bank().SystemFolder = Root + "/_cache";
    Dialogs::SetHost(&Answers);
    Folder = Root + "/pool";
    fs::create_directories(Folder);
    fs::create_directories(Root + "/_old");
    Form = std::make_unique<TAppForm>();
    Form->resize(1000, 800);
    Form->Folder = Folder;
    Canvas().FloatingMat()->SetFolder(Folder);
  }
  ~TBench() {
    Form.reset();
    Dialogs::SetHost(nullptr);
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  TFolderView2& Canvas() const { return static_cast<TFolderCanvasView*>(Form->View())->Canvas(); }

  // 200 pictures of varied content on a grid, their levels made, the view
  // on the whole scene.
  void MakeScene() {
    TPixelMapRGB m;
    m.SetSize(320, 240);
    for (int i = 0; i < kScenePictures; ++i) {
      for (int32_t y = 0; y < 240; ++y) {
        uint8_t* row = m.ScanLine(y);
        for (int32_t x = 0; x < 320; ++x) {
          row[x * 3] = static_cast<uint8_t>(x + i * 7);
          row[x * 3 + 1] = static_cast<uint8_t>(y * 2 + i * 13);
          row[x * 3 + 2] = static_cast<uint8_t>((x ^ y) + i * 29);
        }
      }
      m.JpegQuality = 90;
      const std::string path = Folder + "/s" + std::to_string(1000 + i) + ".jpg";
      QldIo::SavePixelMap(m, path);
      auto* p = Canvas().FloatingMat()->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(path);
      p->SetVScreen((i % 20) * 360, (i / 20) * 280, 320, 240);
    }
    Canvas().Screen->SetSize(1000, 1000);
    Canvas().GoHomePosition(true);
    Shot = Form->View()->RenderViewImage(kImageSize, kImageSize);
    Shot->JpegQuality = 100;
  }

  // 1,000 small pictures "dNNNN.bmp" in a folder of their own (with items
  // on the scene when Items), all selected.
  std::vector<std::string> MakeDeleted(bool Items) {
    const std::string dir = Folder + "/del";
    fs::create_directories(dir);
    TPixelMapRGB m;
    m.SetSize(8, 6);
    m.SetColor(0x336699);
    m.Clear();
    std::vector<std::string> files;
    for (int i = 0; i < kDeleted; ++i) {
      const std::string path = dir + "/d" + std::to_string(10000 + i) + ".bmp";
      QldIo::SavePixelMap(m, path);
      files.push_back(path);
      if (!Items) continue;
      auto* p = Canvas().FloatingMat()->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(path);
      p->SetVScreen(8000 + (i % 40) * 90, (i / 40) * 90, 80, 80);
      p->SetSelected(true);
    }
    return files;
  }
  // A fresh trash for the next run. The old one is put aside, not deleted:
  // on a file system without a journal, ext4 passes over inodes freed in
  // the last 30 seconds each time it makes a file, so deleting thousands of
  // files here would slow whichever run comes next by chance.
  void EmptyTrash() {
    const std::string trash = Root + "/_home/data/Trash";
    std::error_code ec;
    if (fs::exists(trash, ec)) fs::rename(trash, Root + "/_old/trash" + std::to_string(++FTrashes), ec);
  }

  std::string Root;
  std::string Folder;
  TOkDialogs Answers;
  std::unique_ptr<TAppForm> Form;
  std::unique_ptr<TPixelMapRGB> Shot;

private:
  int FTrashes = 0;
};

TBench* Bench = nullptr;

// Seconds since T0: the delete benchmarks time their call alone, by hand,
// so that making 1,000 pictures between runs costs nothing.
double Seconds(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
}

// The cache's work on new pictures done, as for pictures shown long before
// they are deleted.
void SettleCache() {
  for (int i = 0; i < 1000 && ImageCash::Bank().Busy(); ++i) {
    ImageCash::Bank().WaitForWork(1000);
    ImageCash::Bank().Tick();
  }
}

// Times Move over 1,000 fresh pictures (no items) each run, into a fresh
// trash; Move answers the first failure, or the empty text.
template <typename TMove>
void TimeTrashing(benchmark::State& State, TMove Move) {
  TBench& b = *Bench;
  for (auto _ : State) {
    b.EmptyTrash();
    const std::vector<std::string> files = b.MakeDeleted(false);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string why = Move(files);
    State.SetIterationTime(Seconds(t0));
    if (!why.empty()) State.SkipWithError(why.c_str());
  }
  State.SetItemsProcessed(State.iterations() * kDeleted);
}

TBench& SceneBench() {
  if (!Bench->Shot) Bench->MakeScene();
  return *Bench;
}

void BM_ScreenImageRender(benchmark::State& State) {
  TBench& b = SceneBench();
  for (auto _ : State) benchmark::DoNotOptimize(b.Form->View()->RenderViewImage(kImageSize, kImageSize));
}
BENCHMARK(BM_ScreenImageRender)->Unit(benchmark::kMillisecond);

void BM_ScreenImageSave(benchmark::State& State) {
  TBench& b = SceneBench();
  TAppForm::TNumberedName name;
  TAppForm::ScreenImageName(b.Root + "/shots/scrn0000.jpg", name);
  fs::create_directories(b.Root + "/shots");
  int64_t bytes = 0;
  for (auto _ : State) {
    const std::string saved = TAppForm::SaveNumberedPicture(*b.Shot, name);
    State.PauseTiming();
    if (saved.empty()) State.SkipWithError("nothing was saved");
    bytes += static_cast<int64_t>(fs::file_size(saved));
    fs::remove(saved);
    State.ResumeTiming();
  }
  State.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScreenImageSave)->Unit(benchmark::kMillisecond);

void BM_JpegEncodeReference(benchmark::State& State) {
  TBench& b = SceneBench();
  const TPixelMapRGB& shot = *b.Shot;
  int64_t bytes = 0;
  for (auto _ : State) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(shot.Width());
    info.image_height = static_cast<JDIMENSION>(shot.Height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(shot.ScanLine(static_cast<int32_t>(info.next_scanline)));
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bytes += static_cast<int64_t>(size);
    std::free(out);
  }
  State.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_JpegEncodeReference)->Unit(benchmark::kMillisecond);

void BM_DeleteSelected(benchmark::State& State) {
  TBench& b = *Bench;
  for (auto _ : State) {
    b.EmptyTrash();
    b.Form->SelectAllCommand(false);
    const std::vector<std::string> files = b.MakeDeleted(true);
    SettleCache();
    b.Answers.Warnings.clear();
    const auto t0 = std::chrono::steady_clock::now();
    b.Form->DeleteSelectedCommand();
    State.SetIterationTime(Seconds(t0));
    for (const std::string& f : files)
      if (fs::exists(f)) State.SkipWithError("a picture stayed");
    if (!b.Answers.Warnings.empty()) State.SkipWithError(b.Answers.Warnings.front().c_str());
  }
  State.SetItemsProcessed(State.iterations() * kDeleted);
}
BENCHMARK(BM_DeleteSelected)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Where the time of the command goes: the canvas's operation alone, and a
// loop of the platform's trash over the same files.
void BM_CanvasDeleteReference(benchmark::State& State) {
  TBench& b = *Bench;
  for (auto _ : State) {
    b.EmptyTrash();
    b.Form->SelectAllCommand(false);
    b.MakeDeleted(true);
    SettleCache();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(b.Form->View()->DeleteSelectedFiles("", false));
    State.SetIterationTime(Seconds(t0));
  }
  State.SetItemsProcessed(State.iterations() * kDeleted);
}
BENCHMARK(BM_CanvasDeleteReference)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_PlatformTrashReference(benchmark::State& State) {
  TimeTrashing(State, [](const std::vector<std::string>& Files) {
    for (const std::string& f : Files)
      if (!Trash::MoveToTrash(f)) return std::string("Trash::MoveToTrash failed");
    return std::string();
  });
}
BENCHMARK(BM_PlatformTrashReference)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_PlatformTrashAll(benchmark::State& State) {
  TimeTrashing(State, [](const std::vector<std::string>& Files) {
    for (const std::string& why : Trash::MoveAllToTrash(Files))
      if (!why.empty()) return why;
    return std::string();
  });
}
BENCHMARK(BM_PlatformTrashAll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_MoveToTrashReference(benchmark::State& State) {
  TimeTrashing(State, [](const std::vector<std::string>& Files) {
    for (const std::string& f : Files)
      if (!QFile::moveToTrash(QString::fromStdString(f))) return std::string("QFile::moveToTrash failed");
    return std::string();
  });
}
BENCHMARK(BM_MoveToTrashReference)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
  std::unique_ptr<TBench> bench;
  return QtBenchMain::Run(
      argc, argv,
      [&bench] {
        Program::RegisterUnits();
        bench = std::make_unique<TBench>();
        Bench = bench.get();
      },
      [&bench] {
        Bench = nullptr;
        bench.reset();
      });
}
