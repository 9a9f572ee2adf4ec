// Rebuilding the tool pads: SetSize of the palette (200 x 200, 363 chips and
// panels, 11 buttons and the WATER icon) and of a chunker of 200 lines,
// each beside a plain reference that makes the same numbers of items of the
// same kinds in a view's scene by setters, without their layout (places on
// a plain grid, no colour grid, no file, no icon picture), the scene then
// refreshed once as a rebuilt pad's is. One thread.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/QtBenchMain.h"
#include "board/SondalLib.h"
#include "foundation/QueldeText.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

namespace {

// The reference: a view whose scene is emptied and filled again.
struct TPlain {
  TQueldaPtr Root = TQuelda::New();
  TQldVView* View = Root->NewChild<TQldVView>("");
  TQuelda& Scene() { return *View->Mat; }
  void Begin(int32_t W, int32_t H) {
    View->SetSize(W, H);
    Scene().DeleteChildren();
    Scene().NewChild<TQldImg>()->SetSize(W, H);
  }
  TQldBtn* Button(TQuelda& Parent, const std::string& Name, const std::string& Caption, int32_t W, int32_t H,
                  int32_t I) {
    auto* b = Parent.NewChild<TQldBtn>();
    b->Name = Name;
    b->SetSize(W, H);
    b->SetPosF(4, I * (H + 2));
    b->SetCaption(Caption);
    return b;
  }
};

void BM_PaletteSetSize(benchmark::State& State) {
  TQueldaPtr root = TQuelda::New();
  auto* pad = root->NewChild<TQldPalPad>("");
  for (auto _ : State) {
    pad->SetSize(200, 200);
    benchmark::DoNotOptimize(pad->Scene()->LastChild());
  }
}

void BM_PalettePlainReference(benchmark::State& State) {
  TPlain p;
  for (auto _ : State) {
    p.Begin(200, 200);
    p.Scene().NewChild<TQldCColor>()->SetSize(40, 40);
    p.Scene().NewChild<TQldPanel>()->SetSize(40, 40);
    for (int32_t i = 0; i < 24 * 15; ++i) {
      auto* chip = p.Scene().NewChild<TQldColChip>();
      chip->SetSize(8, 8);
      chip->SetPosF(8 * (i % 24), 8 * (i / 24));
      chip->SetFaceColor(static_cast<TColor>(i));
    }
    TQldBtn* row = p.Button(p.Scene(), "WATER", "", 150, 16, 11);
    for (int32_t n = 9; n >= 0; --n) p.Button(*row, "density", std::to_string(n), 14, 14, n);
    row->NewChild<TQldCel>()->SetSize(16, 12);
    p.Scene().Refresh();
    benchmark::DoNotOptimize(p.Scene().LastChild());
  }
}

// A folder with a chunknames.txt of 200 lines, removed at the end.
struct TChunkFolder {
  TChunkFolder() {
    Dir = std::filesystem::temp_directory_path() / ("quelda-bench-pads-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    TsText lines;
    for (int32_t i = 0; i < 200; ++i) lines.push_back("chunk" + std::to_string(i) + ",Chunk number " + std::to_string(i));
    QueldeLow::SaveLinesToFile(lines, (Dir / "chunknames.txt").string());
  }
  ~TChunkFolder() { std::filesystem::remove_all(Dir); }
  std::filesystem::path Dir;
};

void BM_Chunker200SetSize(benchmark::State& State) {
  TChunkFolder folder;
  TQueldaPtr root = TQuelda::New();
  root->SetFolder(folder.Dir.string());
  auto* pad = root->NewChild<TQldChunkerPad>("");
  for (auto _ : State) {
    pad->SetSize(200, 100);
    benchmark::DoNotOptimize(pad->Scene()->LastChild());
  }
}

void BM_Chunker200PlainReference(benchmark::State& State) {
  TPlain p;
  for (auto _ : State) {
    p.Begin(200, 20 * 200 + 60);
    p.Scene().NewChild<TQldImg>()->RenderText(192, 30, "Chunker");
    for (int32_t i = 0; i < 200; ++i)
      p.Button(p.Scene(), "chunk" + std::to_string(i), "Chunk number " + std::to_string(i), 180, 18, i + 2);
    p.Scene().Refresh();
    benchmark::DoNotOptimize(p.Scene().LastChild());
  }
}

BENCHMARK(BM_PaletteSetSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PalettePlainReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chunker200SetSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chunker200PlainReference)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  return QtBenchMain::Run(argc, argv, [] {
    TQuelda::ResetRegistry();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    SondalLib::RegisterClasses();
  });
}
