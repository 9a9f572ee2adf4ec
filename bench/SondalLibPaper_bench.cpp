// The back paper and the base mesh, each beside the work it cannot do
// without:
//  - ImportOrg of a 2000 x 1500 board's org onto another 2000 x 1500 board
//    through two different 10 x 13 meshes (supersample 3), beside the same
//    warp of the same maps through TMeshCopyQld and TPersImgImg alone;
//  - MakeBackPaper kinds 1 to 3 on a 2000 x 1500 board of 50 leaves, beside
//    one Redraw of the board's off-screen plus the same filters on a map of
//    the paper's size.
// One thread for the board's own work; files in a temporary folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/MeshBoardBench.h"
#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibFolder.h"
#include "board/SondalLibPaper.h"
#include "board/SondalLow.h"
#include "board/TransformQld.h"
#include "foundation/QldIoPictures.h"
#include "items/QldMeshDraft.h"
#include "items/SimpleQueldeImg.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 2000;
constexpr int32_t kH = 1500;

fs::path Folder() { return BoardBench::Folder("quelda-paper-bench"); }

// A board of its own folder Sub on a new 2000 x 1500 JPEG with slopes and
// grain, and a template mesh of 10 x 13 cells over the picture, its inner
// tags moved by Shift (a face that leans).
TQueldaPtrOf<TQldSondal> NewBoard(const std::string& Sub, double Shift) {
  return BoardBench::MeshedBoard(Folder() / Sub, kW, kH, Shift);
}

// ---- ImportOrg ------------------------------------------------------------------------------

struct TImportPair {
  TQueldaPtrOf<TQldSondal> From = NewBoard("from", 0);
  TQueldaPtrOf<TQldSondal> To = NewBoard("to", 25);
};

void ImportOrg(benchmark::State& State) {
  TImportPair p;
  const std::vector<TQldSondal*> from{p.From.get()};
  for (auto _ : State)
    if (!p.To->ImportOrg(from)) State.SkipWithError("not imported");
}
BENCHMARK(ImportOrg)->Unit(benchmark::kMillisecond)->UseRealTime();

void ImportOrgPeer_MeshCopyQld(benchmark::State& State) {
  TImportPair p;
  TPixelMapRGB dest;
  dest.SetSize(kW, kH);
  for (auto _ : State) {
    TMeshCopyQld copy(p.From->BaseMesh(), p.To->BaseMesh());
    TPersImgImg copier(*p.From->Org()->Map, dest);
    copier.Supersample = 3;
    copy.Copier = &copier;
    copy.LoadControls();
    copy.WarpAll();
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
}
BENCHMARK(ImportOrgPeer_MeshCopyQld)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- MakeBackPaper ---------------------------------------------------------------------------

// A board of 50 leaves of 300 x 300 with a back paper, its buffer made.
struct TPaperBoard {
  TQueldaPtrOf<TQldSondal> Board = NewBoard("paper", 0);
  TPaperBoard() {
    for (int32_t i = 0; i < 50; ++i) {
      TQldSondalCel* leaf = Board->PlaceLeaf(TQuelda::New<TQldSondalCel>());
      leaf->MakeFound();
      leaf->SetPosF((i * 97) % 1700, (i * 61) % 1200);
      leaf->SetSize(300, 300);
      BoardBench::Paint(*leaf->GetPixelMap());
    }
    Board->SetBackPaperOpacity(0.5f);
    Board->PrepareBuffer(1.0);
  }
};

void MakeBackPaper(benchmark::State& State) {
  TPaperBoard b;
  const int32_t kind = static_cast<int32_t>(State.range(0));
  for (auto _ : State)
    if (!b.Board->MakeBackPaper(kind)) State.SkipWithError("no paper");
}
BENCHMARK(MakeBackPaper)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Redraw, then the kind's filters on maps of the paper's size.
void MakeBackPaperPeer_RedrawAndFilters(benchmark::State& State) {
  TPaperBoard b;
  const int32_t kind = static_cast<int32_t>(State.range(0));
  TPixelMapRGB a, h, dest;
  for (TPixelMapRGB* m : {&a, &h, &dest}) {
    m->SetSize(kW, kH);
    BoardBench::Paint(*m);
  }
  for (auto _ : State) {
    b.Board->OffScreen->Redraw();
    a.CopyRect(100, 100, 0, 0, kW, kH, b.Board->OffScreen->Buffer);
    if (kind == 1) {
      SondalLow::Blur(a, 0, 0.9f);
      SondalLow::ZigZagTone(a);
      SondalLow::Displace(a, a, dest, 0, 0, kW - 1, kH - 1, 40);
    } else {
      h.CopyBitsFrom(a);
      SondalLow::Blur(a, 0, kind == 2 ? 0.96f : 0.9f);
      SondalLow::Blur(h, 0, 0.96f);
      SondalLow::ZigZagTone(h);
      if (kind == 3) a.Invert();
      SondalLow::Displace(a, h, dest, 0, 0, kW - 1, kH - 1, 50);
    }
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
}
BENCHMARK(MakeBackPaperPeer_RedrawAndFilters)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
