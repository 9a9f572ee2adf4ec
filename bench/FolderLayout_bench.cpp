// The layout file of a folder canvas with 10,000 picture items (real
// pictures of a folder, opened through the picture cache) and 10,000 links
// between them, plus 100 links to a picture that is gone: ReadLayoutFile
// with the links connected and the dangling ones purged, and
// WriteLayoutFile, each beside a plain read and a plain safe write (a
// temporary file, flushed, renamed over) of the same bytes. FindLinkByIds
// for every link's pair, answered from the index of Id pairs, beside the
// walk of the scene that a lookup makes on a scene that just changed.
//
// The canvas's screen is 1280 x 800 with no window: a read repaints it as
// the program would.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "items/ImageCash.h"
#include "items/QldDrafter.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQuelde.h"

namespace {

constexpr int kPictures = 10000;
constexpr int kLinks = 10000;
constexpr int kDangling = 100;

std::string PictureName(int I) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "p%05d.png", I);
  return buf;
}

struct TFixture {
  std::string Folder;
  std::string Layout;  // the layout file read
  std::string Written; // the layout file written
  std::string Plain;   // the file of the plain write
  std::vector<std::pair<std::string, std::string>> Pairs;

  TFixture() {
    char tmpl[] = "/tmp/quelda_layout_bench_XXXXXX";
    const char* made = mkdtemp(tmpl);
    Folder = made ? made : "/tmp";
    setenv("QUELDA_WORK", (Folder + "/work").c_str(), 1);
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    TPixelMapRGB m;
    m.SetSize(8, 6);
    m.SetColor(0x3366CC);
    m.Clear();
    for (int i = 0; i < kPictures; ++i) QldIo::SavePixelMap(m, Folder + "/" + PictureName(i));
    Layout = Folder + "/quelda01.qld2";
    Written = Folder + "/written.qld2";
    Plain = Folder + "/plain.qld2";

    // The scene, written once as the layout to read (on a screen of no size:
    // nothing is painted while it is built).
    auto view = NewCanvas(false);
    TQuelda* mat = view->FloatingMat();
    std::vector<TQuelda*> pictures;
    for (int i = 0; i < kPictures; ++i) {
      auto* p = mat->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(Folder + "/" + PictureName(i));
      p->SetVScreen((i % 100) * 90.0, (i / 100) * 90.0, 80, 80);
      pictures.push_back(p);
    }
    for (int i = 0; i < kLinks; ++i) {
      const int from = i % kPictures;
      const int to = (i * 7919 + 1) % kPictures == from ? (from + 1) % kPictures : (i * 7919 + 1) % kPictures;
      view->CreateLink(pictures[from], pictures[to]);
      Pairs.emplace_back(PictureName(from), PictureName(to));
    }
    view->WriteLayoutFile(Layout);
    // Links to a picture that went: the read purges them.
    std::string text;
    Low::ReadWholeFile(Layout, text);
    std::string dangling;
    for (int i = 0; i < kDangling; ++i)
      dangling += "  QldLink name(link);LinkFrom(\"gone.png\");LinkTo(\"" + PictureName(i) + "\");\r\n";
    text.insert(text.rfind("}\r\n</queldatree>"), dangling);
    Low::SafeWriteFile(Layout, text);
  }
  ~TFixture() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }

  std::unique_ptr<TFolderView2> NewCanvas(bool Sized = true) const {
    auto view = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    if (Sized) {
      view->Screen->PaintBox->SetBoxSize(1280, 800);
      view->Screen->Resync();
    }
    view->Folder = Folder;
    view->FloatingMat()->SetFolder(Folder);
    return view;
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// A canvas that read the layout and purged its dangling links.
std::unique_ptr<TFolderView2> ReadCanvas() {
  TFixture& f = Fixture();
  auto view = f.NewCanvas();
  view->ReadLayoutFile(f.Layout);
  view->PurgeDanglingLinks();
  return view;
}

int CountLinks(TFolderView2& View) {
  int n = 0;
  for (TQuelda* q = View.Root.get(); q; q = View.Root->NextInTree(q))
    if (auto* l = dynamic_cast<TQldLink*>(q); l && l->IsConnected()) ++n;
  return n;
}

void BM_ReadLayoutFile(benchmark::State& State) {
  TFixture& f = Fixture();
  auto view = f.NewCanvas();
  int64_t reports = 0;
  view->OnProgress = [&reports](int32_t, int32_t) { ++reports; };
  for (auto _ : State) {
    if (!view->ReadLayoutFile(f.Layout)) State.SkipWithError("the layout did not read");
    view->PurgeDanglingLinks();
  }
  TQlds pictures;
  view->GetPictureItems(pictures);
  if (static_cast<int>(pictures.size()) != kPictures || CountLinks(*view) != kLinks)
    State.SkipWithError("the scene read is not the scene written");
  State.counters["progress_reports"] = benchmark::Counter(static_cast<double>(reports) / State.iterations());
  State.counters["bytes"] = static_cast<double>(std::filesystem::file_size(f.Layout));
}
BENCHMARK(BM_ReadLayoutFile)->Unit(benchmark::kMillisecond);

// The repaint at the end of a read, alone: the whole screen of the read
// scene painted again.
void BM_RepaintReadScene(benchmark::State& State) {
  auto view = ReadCanvas();
  for (auto _ : State) view->RefreshScene();
}
BENCHMARK(BM_RepaintReadScene)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& State) {
  TFixture& f = Fixture();
  for (auto _ : State) {
    std::string bytes;
    Low::ReadWholeFile(f.Layout, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_WriteLayoutFile(benchmark::State& State) {
  TFixture& f = Fixture();
  auto view = ReadCanvas();
  for (auto _ : State) view->WriteLayoutFile(f.Written);
  State.counters["bytes"] = static_cast<double>(std::filesystem::file_size(f.Written));
}
BENCHMARK(BM_WriteLayoutFile)->Unit(benchmark::kMillisecond);

void BM_PlainSafeWrite(benchmark::State& State) {
  TFixture& f = Fixture();
  std::string bytes;
  Low::ReadWholeFile(f.Layout, bytes);
  for (auto _ : State)
    if (Low::SafeWriteFile(f.Plain, bytes) != 0) State.SkipWithError("the plain write failed");
}
BENCHMARK(BM_PlainSafeWrite)->Unit(benchmark::kMillisecond);

// Every link's pair looked up once on a still scene: the first lookup walks
// the scene, the second builds the index, the rest answer from it.
void BM_FindLinkByIdsEveryPair(benchmark::State& State) {
  TFixture& f = Fixture();
  auto view = ReadCanvas();
  // The same answers as a walk of the scene, checked once.
  for (size_t i = 0; i < f.Pairs.size(); i += 97) {
    TQuelda* walked = QldDrafter::FindLink(view->Root.get(), f.Pairs[i].first, f.Pairs[i].second);
    if (view->FindLinkByIds(f.Pairs[i].first, f.Pairs[i].second) != walked || !walked)
      State.SkipWithError("the index answers otherwise than the walk");
  }
  for (auto _ : State) {
    view->FloatingMat()->SetFolder(f.Folder);  // a change: the index is built again
    int found = 0;
    for (const auto& [from, to] : f.Pairs) found += view->FindLinkByIds(from, to) != nullptr;
    if (found != kLinks) State.SkipWithError("a link was not found");
  }
  State.counters["lookups"] = benchmark::Counter(static_cast<double>(kLinks), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FindLinkByIdsEveryPair)->Unit(benchmark::kMillisecond);

// One lookup on a scene that just changed: a walk of 20,000 items.
void BM_FindLinkByIdsAfterAChange(benchmark::State& State) {
  TFixture& f = Fixture();
  auto view = ReadCanvas();
  const auto& last = f.Pairs.back();
  for (auto _ : State) {
    view->FloatingMat()->SetFolder(f.Folder);
    benchmark::DoNotOptimize(view->FindLinkByIds(last.first, last.second));
  }
}
BENCHMARK(BM_FindLinkByIdsAfterAChange)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
