// The drawing board, each beside the work it cannot do without:
//  - Open of a new board of a 4000 x 3000 JPEG (org underlay on and off)
//    beside one decode through the project's reader and the copy into the
//    board folder (QldIo::CopyFileTo);
//  - reopening a saved board of 300 leaves, 100 of them shown, beside the
//    same board without leaves; the counter "leafBytes" is the leaf memory
//    after the first repaint over the shown leaves' pixel bytes;
//  - SaveBoard with 20 modified 1000 x 1000 leaves beside QldIo::SavePngARGB
//    of the same maps;
//  - developing a 1500 x 1500 leaf (Color, BlotColor, DefocusA, OrmConvexA)
//    on a board in batch mode beside the same pixel work done alone;
//  - Undo of a 300 x 300 leaf on a 2000 x 1500 board with the off-screen's
//    update beside a full Redraw, and the history operations over 5,000
//    leaves beside a plain pre-order walk of the same tree.
// One thread for the board's own work; files in a temporary folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/BoardBench.h"
#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibFolder.h"
#include "board/SondalLow.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() { return BoardBench::Folder("quelda-board-bench"); }

using BoardBench::Register;

// A JPEG of W x H with slopes and grain, written once.
std::string Jpeg(const std::string& Name, int32_t W, int32_t H) {
  const std::string path = (Folder() / Name).string();
  if (!fs::exists(path)) {
    TPixelMapRGB m;
    m.SetSize(W, H);
    BoardBench::Paint(m);
    m.JpegQuality = 90;
    QldIo::SavePixelMap(m, path);
  }
  return path;
}

// A leaf of W x H at (X, Y) on Board, opaque where a disc covers it.
TQldSondalCel* AddLeaf(TQldSondal& Board, int32_t X, int32_t Y, int32_t W, int32_t H) {
  TQldSondalCel* leaf = Board.PlaceLeaf(TQuelda::New<TQldSondalCel>());
  leaf->MakeFound();
  leaf->SetPosF(X, Y);
  leaf->SetSize(W, H);
  TPixelMapARGB* m = leaf->GetPixelMap();
  BoardBench::Paint(*m);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int64_t dx = 2 * x - W, dy = 2 * y - H;
      m->ScanLine(y)[4 * x + 3] = dx * dx + dy * dy < int64_t{W} * W ? 255 : 0;
    }
  leaf->FaceColor = Color::RGB(30, 140, 200);
  leaf->Diffusion = 0.9;
  leaf->DiffuseMode.assign(1, 'A');
  return leaf;
}

// ---- Open ---------------------------------------------------------------------------------------

void OpenNewBoard(benchmark::State& State, bool Underlay) {
  Register();
  const std::string pic = Jpeg("photo.jpg", 4000, 3000);
  const std::string folder = SondalLib::BoardFolderOf(pic);
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(folder);
    auto board = TQuelda::New<TQldSondal>();
    board->OrgUnderlay = Underlay;
    State.ResumeTiming();
    if (!board->Open(pic)) State.SkipWithError("not opened");
    State.PauseTiming();
    board.reset();
    State.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(OpenNewBoard, underlay_on, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenNewBoard, underlay_off, false)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenPeer_DecodeAndCopy(benchmark::State& State) {
  const std::string pic = Jpeg("photo.jpg", 4000, 3000);
  const std::string copy = (Folder() / "copy-of-photo.jpg").string();
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove(copy);
    State.ResumeTiming();
    QldIo::TPictureRead read = QldIo::ReadPixelMap(&TPixelMapRGB::Make, pic);
    benchmark::DoNotOptimize(read.Map.get());
    if (!QldIo::CopyFileTo(pic, copy, true)) State.SkipWithError("no copy");
    State.PauseTiming();
    read.Map.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(OpenPeer_DecodeAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Reopen -------------------------------------------------------------------------------------

// A saved board of Leaves leaves of 200 x 200 on a 1600 x 1200 picture, the
// first Shown of them visible.
std::string SavedBoard(const std::string& Name, int32_t Leaves, int32_t Shown) {
  Register();
  const std::string pic = Jpeg(Name, 1600, 1200);
  const std::string folder = SondalLib::BoardFolderOf(pic);
  if (fs::exists(folder)) return pic;
  auto board = TQuelda::New<TQldSondal>();
  board->Open(pic);
  for (int32_t i = 0; i < Leaves; ++i) {
    TQldSondalCel* leaf = AddLeaf(*board, (i * 37) % 1400, (i * 53) % 1000, 200, 200);
    if (i >= Shown) leaf->SetVisible(false);
    leaf->SetPurged(true);
  }
  board->SaveBoard();
  return pic;
}

void Reopen(benchmark::State& State, int32_t Leaves, int32_t Shown) {
  const std::string pic = SavedBoard(Leaves ? "leafy.jpg" : "bare.jpg", Leaves, Shown);
  double ratio = 0;
  for (auto _ : State) {
    auto board = TQuelda::New<TQldSondal>();
    if (!board->Open(pic)) State.SkipWithError("not opened");
    State.PauseTiming();
    if (Leaves) {
      board->PrepareBuffer(1.0);
      int64_t bytes = 0;
      for (TQuelda* q : board->Scene()->GetTreeItems())
        if (TQldSondalCel* leaf = SondalLib::AsLeaf(q); leaf && !leaf->IsPurged()) bytes += leaf->GetPixelMap()->Size();
      ratio = static_cast<double>(bytes) / (int64_t{Shown} * 200 * 200 * 4);
    }
    board.reset();
    State.ResumeTiming();
  }
  if (Leaves) State.counters["leafBytes"] = ratio;
}
BENCHMARK_CAPTURE(Reopen, leaves_300_shown_100, 300, 100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Reopen, no_leaves, 0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Save ---------------------------------------------------------------------------------------

void SaveTwentyLeaves(benchmark::State& State) {
  Register();
  const std::string pic = Jpeg("save.jpg", 1200, 1000);
  fs::remove_all(SondalLib::BoardFolderOf(pic));
  auto board = TQuelda::New<TQldSondal>();
  board->Open(pic);
  std::vector<TQldSondalCel*> leaves;
  for (int32_t i = 0; i < 20; ++i) leaves.push_back(AddLeaf(*board, i * 10, i * 10, 1000, 1000));
  for (auto _ : State) {
    State.PauseTiming();
    for (TQldSondalCel* leaf : leaves) leaf->Modified = true;
    State.ResumeTiming();
    board->SaveBoard();
  }
}
BENCHMARK(SaveTwentyLeaves)->Unit(benchmark::kMillisecond)->UseRealTime();

void SavePeer_SavePngARGB(benchmark::State& State) {
  std::vector<std::unique_ptr<TPixelMapARGB>> maps;
  for (int32_t i = 0; i < 20; ++i) {
    auto m = std::make_unique<TPixelMapARGB>();
    m->SetSize(1000, 1000);
    BoardBench::Paint(*m);
    for (int32_t y = 0; y < 1000; ++y)
      for (int32_t x = 0; x < 1000; ++x) {
        const int64_t dx = 2 * x - 1000, dy = 2 * y - 1000;
        m->ScanLine(y)[4 * x + 3] = dx * dx + dy * dy < 1000000 ? 255 : 0;
      }
    maps.push_back(std::move(m));
  }
  for (auto _ : State)
    for (int32_t i = 0; i < 20; ++i)
      QldIo::SavePngARGB(*maps[i], (Folder() / ("peer" + std::to_string(i) + ".png")).string());
}
BENCHMARK(SavePeer_SavePngARGB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Develop ------------------------------------------------------------------------------------

void Develop(benchmark::State& State, const char* Command) {
  Register();
  const std::string pic = Jpeg("develop.jpg", 2000, 2000);
  fs::remove_all(SondalLib::BoardFolderOf(pic));
  auto board = TQuelda::New<TQldSondal>();
  board->Open(pic);
  board->PrepareBuffer(1.0);
  board->SetBatchMode(true);
  for (auto _ : State) {
    State.PauseTiming();
    Low::ResetRandomForTests(0);
    TQldSondalCel* leaf = AddLeaf(*board, 250, 250, 1500, 1500);
    leaf->SproutCmd = Command;
    leaf->Modified = false;
    State.ResumeTiming();
    if (!leaf->Develop(false)) State.SkipWithError("not developed");
    State.PauseTiming();
    TQuelda::DeleteItem(board->Scene()->FindById(leaf->SproutCel));
    TQuelda::DeleteItem(leaf);
    State.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(Develop, Color, "Color")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Develop, BlotColor, "BlotColor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Develop, DefocusA, "DefocusA")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Develop, OrmConvexA, "OrmConvexA")->Unit(benchmark::kMillisecond)->UseRealTime();

// The pixel work of a develop step alone: the sprout's map with the leaf
// copied in, the shape and colours taken apart, blurred, filled or read from
// a picture, smeared, put together and trimmed.
void DevelopParts(benchmark::State& State, const char* Command) {
  const std::string cmd = Command;
  TPixelMapARGB leaf;
  leaf.SetSize(1500, 1500);
  BoardBench::Paint(leaf);
  for (int32_t y = 0; y < 1500; ++y)
    for (int32_t x = 0; x < 1500; ++x) {
      const int64_t dx = 2 * x - 1500, dy = 2 * y - 1500;
      leaf.ScanLine(y)[4 * x + 3] = dx * dx + dy * dy < 2250000 ? 255 : 0;
    }
  TPixelMapRGB board;
  board.SetSize(2200, 2200);
  BoardBench::Paint(board);
  for (auto _ : State) {
    Low::ResetRandomForTests(0);
    TPixelMapARGB sprout;
    sprout.SetSize(1900, 1900);
    sprout.CopyRect(0, 0, 200, 200, 1500, 1500, leaf);
    auto shape = sprout.AlphaToGray();
    auto colors = sprout.ColorToRGB();
    if (cmd == "Color" || cmd == "BlotColor") {
      SondalLow::Blur(*shape, 0, 0.9f);
      colors->SetColor(Color::JitterColor(Color::RGB(30, 140, 200), 0));
      colors->Clear();
    } else {
      auto v = std::make_unique<TPixelMapRGB>();
      v->SetSize(1900, 1900);
      v->CopyRect(150, 150, 0, 0, 1900, 1900, board);
      SondalLow::Blur(*shape, 0, 0.9f);
      if (cmd == "DefocusA") {
        SondalLow::Blur(*v, 0, 0.9f);
        colors->CopyRect(0, 0, 0, 0, 1900, 1900, *v);
      } else {
        auto t = TPixelMap::CreateCopy(*v);
        SondalLow::Blur(*v, 0, 0.93f);
        auto u = TPixelMap::CreateCopy(*v);
        SondalLow::ZigZagTone(*u);
        SondalLow::Displace(*u, *u, *t, 0, 0, 1899, 1899, 30);
        colors->CopyRect(0, 0, 0, 0, 1900, 1900, *t);
      }
    }
    sprout.AlphaFromGray(*shape);
    sprout.ColorFromRGB(*colors);
    if (cmd == "BlotColor")
      for (int32_t i = 0; i < 3; ++i) SondalLow::SmearARGB(sprout, false, 150, 150);
    const TRect c = sprout.GetContentRect();
    TPixelMapARGB trimmed;
    trimmed.SetSize(c.Right - c.Left + 5, c.Bottom - c.Top + 5);
    sprout.CopyTo(c.Left - 2, c.Top - 2, trimmed.Width(), trimmed.Height(), trimmed);
    benchmark::DoNotOptimize(trimmed.Bits());
  }
}
BENCHMARK_CAPTURE(DevelopParts, Color, "Color")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DevelopParts, BlotColor, "BlotColor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DevelopParts, DefocusA, "DefocusA")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DevelopParts, OrmConvexA, "OrmConvexA")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Undo and the history ---------------------------------------------------------------------

struct TUndoBoard {
  TQueldaPtrOf<TQldSondal> Board;
  TUndoBoard() {
    Register();
    const std::string pic = Jpeg("undo.jpg", 2000, 1500);
    fs::remove_all(SondalLib::BoardFolderOf(pic));
    Board = TQuelda::New<TQldSondal>();
    Board->Open(pic);
    for (int32_t i = 0; i < 20; ++i) AddLeaf(*Board, (i * 97) % 1600, (i * 61) % 1100, 300, 300);
    Board->PrepareBuffer(1.0);
  }
};

void UndoAndUpdate(benchmark::State& State) {
  TUndoBoard b;
  for (auto _ : State) {
    b.Board->Undo();
    b.Board->OffScreen->Update();
    State.PauseTiming();
    b.Board->Redo();
    b.Board->OffScreen->Update();
    State.ResumeTiming();
  }
}
BENCHMARK(UndoAndUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void UndoPeer_Redraw(benchmark::State& State) {
  TUndoBoard b;
  for (auto _ : State) b.Board->OffScreen->Redraw();
}
BENCHMARK(UndoPeer_Redraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 5,000 small leaves under the floating mat of a bare scene.
struct TManyLeaves {
  TQueldaPtrOf<TQldSondal> Board;
  TManyLeaves() {
    Register();
    const std::string pic = Jpeg("many.jpg", 64, 64);
    fs::remove_all(SondalLib::BoardFolderOf(pic));
    Board = TQuelda::New<TQldSondal>();
    Board->Open(pic);
    for (int32_t i = 0; i < 5000; ++i) {
      TQldSondalCel* leaf = Board->PlaceLeaf(TQuelda::New<TQldSondalCel>());
      leaf->SetId("cel" + std::to_string(10000 + i));
      leaf->CelState = "Found";
      leaf->SetVisible(true);
    }
  }
};

void History(benchmark::State& State) {
  TManyLeaves m;
  for (auto _ : State) {
    benchmark::DoNotOptimize(m.Board->TopCel());
    TQldSondalCel* leaf = m.Board->PlaceLeaf(TQuelda::New<TQldSondalCel>());
    leaf->SetId("cel99999");
    leaf->CelState = "Found";
    leaf->SetVisible(true);
    m.Board->Undo();
    m.Board->Redo();
    State.PauseTiming();
    TQuelda::DeleteItem(leaf);
    State.ResumeTiming();
  }
}
BENCHMARK(History)->Unit(benchmark::kMicrosecond)->UseRealTime();

void HistoryPeer_PreOrderWalk(benchmark::State& State) {
  TManyLeaves m;
  TQuelda* scene = m.Board->Scene();
  for (auto _ : State) {
    int64_t n = 0;
    for (TQuelda* q = scene->NextInTree(scene); q; q = scene->NextInTree(q)) n += q->Visible;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(HistoryPeer_PreOrderWalk)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
