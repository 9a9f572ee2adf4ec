// Breeding, each beside the work it cannot do without:
//  - one FullAutoStep that replays a 200 x 200 or a 1500 x 1500 "Color"
//    leaf from a 2000 x 1500 parent onto a 2000 x 1500 child through two
//    different 10 x 13 meshes, with the mask built (no ".hit" file) and
//    cached, beside its parts alone: the warp of the same leaf through
//    TMeshCopyQld and TPersCelCel (supersample 3, the mask built) into a
//    map of org's size, and the develop step of a leaf of the warped
//    picture on the same child;
//  - a whole monogenesis run of a parent of 60 leaves in 6 chunks (1000 x
//    750 boards), masks built and cached; the counter "steps" is steps per
//    second.
// The boards are in batch mode, as during a run nothing is shown; one thread;
// files in a temporary folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/MeshBoardBench.h"
#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibBreed.h"
#include "board/SondalLibPaper.h"
#include "board/TransformQld.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() { return BoardBench::Folder("quelda-breed-bench"); }

// A board in batch mode on a new W x H JPEG of its own folder Sub, with a
// template mesh of 10 x 13 cells over the picture, its inner tags moved by
// Shift.
TQueldaPtrOf<TQldSondal> NewBoard(const std::string& Sub, int32_t W, int32_t H, double Shift) {
  TQueldaPtrOf<TQldSondal> board = BoardBench::MeshedBoard(Folder() / Sub, W, H, Shift);
  board->SetBatchMode(true);
  return board;
}

// A found "Color" leaf S x S at (X, Y) on B: a soft disc, written to its file.
TQldSondalCel* Leaf(TQldSondal& B, int32_t X, int32_t Y, int32_t S) {
  TQldSondalCel* leaf = B.PlaceLeaf(TQuelda::New<TQldSondalCel>());
  leaf->MakeFound();
  leaf->SetPosF(X, Y);
  leaf->SetSize(S, S);
  TPixelMapARGB* m = leaf->GetPixelMap();
  const double r2 = S * S / 4.0;
  for (int32_t y = 0; y < S; ++y)
    for (int32_t x = 0; x < S; ++x) {
      const double dx = x - S / 2.0, dy = y - S / 2.0, d = dx * dx + dy * dy;
      const uint32_t a = d < r2 ? static_cast<uint32_t>(255 * (1 - d / r2)) : 0u;
      m->SetPixelARGB(x, y, a << 24 | 0x3366CCu);
    }
  leaf->SproutCmd = "Color";
  leaf->FaceColor = 0x3366CC;
  leaf->SetPurged(true);
  return leaf;
}

// Every leaf of B after startingmark deleted.
void Clear(TQldSondal& B) {
  TQuelda* mark = B.SceneItem("startingmark");
  while (TQuelda* q = mark->NextSibling()) TQuelda::DeleteItem(q);
}

void RemoveHits(const std::string& Folder) {
  for (const auto& e : fs::directory_iterator(Folder))
    if (e.path().extension() == ".hit") fs::remove(e.path());
}

// ---- One step ---------------------------------------------------------------------------------

struct TStepPair {
  int32_t Size;
  TQueldaPtrOf<TQldSondal> Parent = NewBoard("parent", 2000, 1500, 0);
  TQueldaPtrOf<TQldSondal> Child = NewBoard("child", 2000, 1500, 25);
  TQldSondalCel* From = nullptr;
  explicit TStepPair(int32_t S) : Size(S) { From = Leaf(*Parent, (2000 - S) / 2, (1500 - S) / 2, S); }
  // The run set to replay From once.
  void Arm() {
    SondalLib::TChunk chunk;
    chunk.Cels.emplace_back(From);
    chunk.Board = TQueldaRef(Parent.get());
    Child->SetChunks({chunk});
    Child->AutoRunning = true;
  }
};

void FullAutoStep(benchmark::State& State) {
  TStepPair p(static_cast<int32_t>(State.range(0)));
  const bool cached = State.range(1) != 0;
  const std::string folder = p.Parent->Scene()->GetFolder();
  p.Arm();
  p.Child->FullAutoStep();  // the mask, for the cached rows
  for (auto _ : State) {
    State.PauseTiming();
    Clear(*p.Child);
    if (!cached) RemoveHits(folder);
    p.Arm();
    State.ResumeTiming();
    p.Child->FullAutoStep();
  }
  State.SetLabel(cached ? "cached" : "built");
}
BENCHMARK(FullAutoStep)
    ->ArgsProduct({{200, 1500}, {0, 1}})
    ->ArgNames({"leaf", "cached"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The parts alone: the warp into a map of org's size, the mask built, and
// the develop step of a leaf of the warped picture on the same child.
void FullAutoStepPeer_WarpAndDevelop(benchmark::State& State) {
  TStepPair p(static_cast<int32_t>(State.range(0)));
  TQldSondalCel* src = p.From;
  TPixelMapARGB warped;
  for (auto _ : State) {
    warped.SetSize(2000, 1500);
    warped.SetColorARGB(0);
    warped.Clear();
    TMeshCopyQld copy(p.Parent->BaseMesh(), p.Child->BaseMesh());
    copy.LoadControls();
    TPersCelCel copier(*src->GetPixelMap(), warped);
    copier.SrcOrigin = src->GetPos();
    copier.Supersample = 3;
    copy.Copier = &copier;
    copy.BuildMask = true;
    copy.WarpAll();
    State.PauseTiming();
    Clear(*p.Child);
    TQldSondalCel* leaf = p.Child->PlaceLeaf(TQuelda::New<TQldSondalCel>());
    leaf->MakeFound();
    leaf->SetSize(2000, 1500);
    leaf->GetPixelMap()->CopyBitsFrom(warped);
    leaf->TrimToContent();
    leaf->CopySettings(*src);
    State.ResumeTiming();
    leaf->Develop(true);
  }
}
BENCHMARK(FullAutoStepPeer_WarpAndDevelop)
    ->Arg(200)
    ->Arg(1500)
    ->ArgName("leaf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- A monogenesis run ----------------------------------------------------------------------

void MonogenesisRun(benchmark::State& State) {
  const bool cached = State.range(0) != 0;
  TQueldaPtrOf<TQldSondal> parent = NewBoard("runparent", 1000, 750, 0);
  for (int32_t i = 0; i < 60; ++i) {
    Leaf(*parent, (i * 137) % 850, (i * 71) % 600, 60 + (i * 29) % 90);
    if (i % 10 == 9) parent->InsertChunkCel("c" + std::to_string(i / 10));
  }
  const std::string folder = parent->Scene()->GetFolder();
  TQueldaPtrOf<TQldSondal> child = NewBoard("runchild", 1000, 750, 12);
  const std::vector<TQldSondal*> from{parent.get()};
  auto run = [&] {
    int64_t steps = 0;
    child->Monogenesis(from);
    while (child->AutoRunning) {
      child->Step();
      ++steps;
    }
    return steps;
  };
  if (cached) run();
  int64_t steps = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Clear(*child);
    if (!cached) RemoveHits(folder);
    Low::ResetRandomForTests(0);
    State.ResumeTiming();
    steps += run();
  }
  State.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  State.SetLabel(cached ? "cached" : "built");
}
BENCHMARK(MonogenesisRun)->Arg(0)->Arg(1)->ArgName("cached")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
