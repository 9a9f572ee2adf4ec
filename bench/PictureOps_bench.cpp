// The picture operations of the folder canvas over 10,000 picture items,
// each a small real BMP with a side text of five keys, and 10,000 links laid
// out two ways: one long chain, and a forest of small random trees.
//
// Each operation runs beside a plain reference that does only what it
// cannot avoid: the same key texts, prepared beforehand in a vector, stable-
// sorted with the same comparator, and one stat per file where file times
// are read. The aim is within 3x of the reference.
//
//   BM_ExportOrder/{chain,forest}      GetExportOrder: depth of every
//                                      picture, its file time, the sort
//   BM_ExportOrderReference            a stat per file, the sort of its keys
//   BM_SortByKeys                      two keys read from every description
//   BM_SortByEto                       "year" and "ndc1"
//   BM_SortReference/{keys,eto}        the sort of the same texts
//   BM_KeyChainScript                  removes the links (10,000 items
//                                      deleted), sorts by one key, writes
//                                      the script
//   BM_EqualKeyChainScript             the same for two keys and runs
//   BM_ChainScriptReference/{one,two}  the links removed, the sort of the
//                                      same texts
//   BM_SelectBranch/{chain,forest}     from the head of the chain, from the
//                                      root of the first tree
//   BM_SelectBranchSceneReference/...  every picture of the scene visited
//                                      and its link source found once
//   BM_SelectBranchReference/...       the same walk, kept, over an array
//                                      of parent indexes
//   BM_LinkedFiles/{chain,forest}      GetLinkedFiles once per picture
//   BM_LinkedFilesReference/...        the same Ids gathered from the items
//                                      held in a vector (no lookup)
//
// The chain scripts remove every link, so their scene gets its links back
// between runs, outside the timing.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/NoControl.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/PictureSorts.h"
#include "foundation/QldIo.h"
#include "items/ImageCash.h"
#include "items/QldDrafter.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQuelde.h"

namespace {

constexpr int kPictures = 10000;
constexpr int kTreeSize = 100;

// The scene, made once for the whole program.
struct TBench {
  TBench() {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    char tmpl[] = "/tmp/quelda-pictureops-XXXXXX";
    Folder = ::mkdtemp(tmpl);
    ImageCash::Bank().SystemFolder = Folder + "/_cache";
    View = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    View->FloatingMat()->SetFolder(Folder);
    View->KeyTable = {{"title", "題"}, {"memo", "メモ"}};

    TPixelMapRGB m;
    m.SetSize(8, 6);
    m.SetColor(0x336699);
    m.Clear();
    std::mt19937 rng(7);
    static const char* kWords[] = {"Rose", "tulip", "Lily", "daisy", "Iris", "orchid", "peony", "Aster", "lotus", "poppy",
                                   "桜", "梅", "菊", "藤", "椿", "向日葵", "_misc", "zinnia", "Violet", "clover"};
    for (int i = 0; i < kPictures; ++i) {
      const std::string name = "p" + std::to_string(i) + ".bmp";
      const std::string path = Folder + "/" + name;
      QldIo::SavePixelMap(m, path);
      // Files of many times, a few on the same second.
      const timespec times[2] = {{1600000000 + static_cast<time_t>(rng() % 5000000), 0},
                                 {1600000000 + static_cast<time_t>(rng() % 5000000), 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
      std::string keys = "<qldkeys>\r\n";
      keys += "title=" + std::string(kWords[rng() % 20]) + " " + std::to_string(rng() % 1000) + "\r\n";
      keys += "year=" + std::to_string(1900 + rng() % 120) + "\r\n";
      keys += "ndc1=" + std::to_string(rng() % 1000) + "." + std::to_string(rng() % 10) + "\r\n";
      keys += "course=c" + std::to_string(rng() % 40) + "\r\n";
      keys += "memo=" + std::string(kWords[rng() % 20]) + " and " + kWords[rng() % 20] + "\r\n";
      keys += "</qldkeys>\r\n";
      QldIo::WriteStringToFile(keys, Folder + "/p" + std::to_string(i) + ".txt");
      auto* p = View->FloatingMat()->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(path);
      p->SetVScreen((i % 100) * 90, (i / 100) * 90, 80, 80);
      Pictures.push_back(p);
      Files.push_back(path);
    }
    std::mt19937 tree(11);
    Parents.assign(kPictures, -1);
    ForestParents.assign(kPictures, -1);
    for (int i = 0; i < kPictures; ++i) {
      if (i > 0) Parents[i] = i - 1;
      const int first = i / kTreeSize * kTreeSize;
      if (i > first) ForestParents[i] = first + static_cast<int>(tree() % static_cast<unsigned>(i - first));
    }
  }
  ~TBench() {
    View.reset();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }

  // The links of the chain (Forest false) or of the forest, and no others.
  void Link(bool Forest) {
    if (Linked == (Forest ? 2 : 1)) return;
    View->RemoveAllLinks();
    const std::vector<int>& parents = Forest ? ForestParents : Parents;
    for (int i = 0; i < kPictures; ++i)
      if (parents[i] >= 0) View->CreateLink(Pictures[parents[i]], Pictures[i]);
    Linked = Forest ? 2 : 1;
  }

  std::string Folder;
  std::unique_ptr<TFolderView2> View;
  std::vector<TQuelda*> Pictures;
  std::vector<std::string> Files;
  std::vector<int> Parents, ForestParents;
  int Linked = 0;  // 0 none, 1 chain, 2 forest
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

void Deselect() {
  for (TQuelda* q : Bench().Pictures) q->Selected = false;
}

// The sort of the reference: texts already made, the same comparator.
void SortTextsOnce(const std::vector<std::string>& Texts, bool StatFiles, std::vector<PictureSorts::TKeyed>& Keyed,
                   TQlds& Items) {
  Keyed.clear();
  for (size_t i = 0; i < Texts.size(); ++i) {
    if (StatFiles) {
      struct stat st {};
      ::stat(Bench().Files[i].c_str(), &st);
      benchmark::DoNotOptimize(st.st_mtim.tv_sec);
    }
    Keyed.push_back({Texts[i], Bench().Pictures[i]});
  }
  PictureSorts::SortKeyed(Keyed, Items);
  benchmark::DoNotOptimize(Items.data());
}

void SortTexts(benchmark::State& State, const std::vector<std::string>& Texts, bool StatFiles) {
  std::vector<PictureSorts::TKeyed> keyed;
  TQlds items;
  for (auto _ : State) SortTextsOnce(Texts, StatFiles, keyed, items);
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Texts.size()));
}

// The texts an operation sorts by, for every picture in tree order.
std::vector<std::string> KeyTexts(const char* Kind) {
  TBench& b = Bench();
  std::vector<std::string> texts;
  for (TQuelda* q : b.Pictures) {
    const std::string kind = Kind;
    if (kind == "export") {
      char depth[16];
      std::snprintf(depth, sizeof depth, "%.7d", q->ExportDepth);
      texts.push_back(depth + q->ExportTime);
    } else if (kind == "eto") {
      texts.push_back(PictureSorts::EtoText(q->GetDescriptionValue("qldkeys", "year"),
                                            q->GetDescriptionValue("qldkeys", "ndc1")));
    } else if (kind == "one") {
      texts.push_back(TFolderView2::GetKeyValue(q, "title"));
    } else {
      texts.push_back(TFolderView2::GetKeyValue(q, "course") + TFolderView2::GetKeyValue(q, "title"));
    }
  }
  return texts;
}

// ---- Export order ------------------------------------------------------------------------

void BM_ExportOrder(benchmark::State& State) {
  TBench& b = Bench();
  b.Link(State.range(0) == 1);
  TQlds order;
  for (auto _ : State) {
    b.View->GetExportOrder(order);
    benchmark::DoNotOptimize(order.data());
  }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_ExportOrder)->ArgName("forest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExportOrderReference(benchmark::State& State) {
  TBench& b = Bench();
  b.Link(true);
  TQlds order;
  b.View->GetExportOrder(order);
  SortTexts(State, KeyTexts("export"), true);
}
BENCHMARK(BM_ExportOrderReference)->Unit(benchmark::kMillisecond);

// ---- Sorts --------------------------------------------------------------------------------

void BM_SortByKeys(benchmark::State& State) {
  TBench& b = Bench();
  TQlds items;
  for (auto _ : State) {
    b.View->SortByKeys("course", "title", items);
    benchmark::DoNotOptimize(items.data());
  }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_SortByKeys)->Unit(benchmark::kMillisecond);

void BM_SortByEto(benchmark::State& State) {
  TBench& b = Bench();
  TQlds items;
  for (auto _ : State) {
    b.View->SortByEto(items);
    benchmark::DoNotOptimize(items.data());
  }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_SortByEto)->Unit(benchmark::kMillisecond);

void BM_SortReference(benchmark::State& State) {
  SortTexts(State, KeyTexts(State.range(0) == 0 ? "two" : "eto"), false);
}
BENCHMARK(BM_SortReference)->ArgName("eto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Chain scripts ----------------------------------------------------------------------

template <typename F>
void ChainScript(benchmark::State& State, F Build) {
  TBench& b = Bench();
  std::string script;
  for (auto _ : State) {
    State.PauseTiming();
    b.Linked = 0;
    b.Link(false);
    State.ResumeTiming();
    Build(script);
    benchmark::DoNotOptimize(script.data());
  }
  b.Linked = 0;
  State.SetItemsProcessed(State.iterations() * kPictures);
}

void BM_KeyChainScript(benchmark::State& State) {
  ChainScript(State, [](std::string& Script) { Bench().View->BuildKeyChainScript("title", Script); });
}
BENCHMARK(BM_KeyChainScript)->Unit(benchmark::kMillisecond);

void BM_EqualKeyChainScript(benchmark::State& State) {
  ChainScript(State, [](std::string& Script) { Bench().View->BuildEqualKeyChainScript("course", "title", Script); });
}
BENCHMARK(BM_EqualKeyChainScript)->Unit(benchmark::kMillisecond);

// What a chain script cannot avoid: the links removed as the operation
// removes them, and the sort of the same texts.
void BM_ChainScriptReference(benchmark::State& State) {
  const std::vector<std::string> texts = KeyTexts(State.range(0) == 0 ? "one" : "two");
  std::vector<PictureSorts::TKeyed> keyed;
  TQlds items;
  ChainScript(State, [&](std::string&) {
    Bench().View->RemoveAllLinks();
    SortTextsOnce(texts, false, keyed, items);
  });
}
BENCHMARK(BM_ChainScriptReference)->ArgName("twokeys")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Branches ----------------------------------------------------------------------------

void BM_SelectBranch(benchmark::State& State) {
  TBench& b = Bench();
  b.Link(State.range(0) == 1);
  for (auto _ : State) {
    Deselect();
    b.View->SelectBranch(b.Pictures[0]);
  }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_SelectBranch)->ArgName("forest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a walk of the scene cannot avoid: every picture of the scene visited
// and its link source found once.
void BM_SelectBranchSceneReference(benchmark::State& State) {
  TBench& b = Bench();
  b.Link(State.range(0) == 1);
  TQuelda* root = b.View->Root.get();
  for (auto _ : State) {
    Deselect();
    for (TQuelda* q = root; q; q = root->NextInTree(q))
      if (FolderKinds::IsPictureItem(q) && QldDrafter::FindLinkSource(q)) q->SetSelected(true);
  }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_SelectBranchSceneReference)->ArgName("forest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same kept walk over parent indexes: distance to the target, capped
// (the graph's own floor, without items).
void BM_SelectBranchReference(benchmark::State& State) {
  TBench& b = Bench();
  const std::vector<int>& parents = State.range(0) == 1 ? b.ForestParents : b.Parents;
  std::vector<int32_t> steps;
  std::vector<int> path;
  for (auto _ : State) {
    Deselect();
    steps.assign(kPictures, -2);  // -2 unknown
    steps[0] = 0;
    for (int i = 0; i < kPictures; ++i) {
      path.clear();
      int q = i;
      while (q >= 0 && steps[q] == -2) {
        path.push_back(q);
        q = parents[q];
      }
      int32_t s = q < 0 ? 2001 : steps[q];
      for (size_t k = path.size(); k-- > 0;) steps[path[k]] = s = std::min(s + 1, 2001);
      if (steps[i] <= 2000) b.Pictures[i]->Selected = true;
    }
  }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_SelectBranchReference)->ArgName("forest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Linked files ------------------------------------------------------------------------

void BM_LinkedFiles(benchmark::State& State) {
  TBench& b = Bench();
  b.Link(State.range(0) == 1);
  std::vector<std::string> ids;
  for (TQuelda* q : b.Pictures) ids.push_back(q->GetId());
  TFvFileInfo info;
  for (auto _ : State)
    for (const std::string& id : ids) {
      b.View->GetLinkedFiles(id, info);
      benchmark::DoNotOptimize(info.LinksTo.data());
    }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_LinkedFiles)->ArgName("forest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LinkedFilesReference(benchmark::State& State) {
  TBench& b = Bench();
  b.Link(State.range(0) == 1);
  TFvFileInfo info;
  for (auto _ : State)
    for (TQuelda* picture : b.Pictures) {
      info = TFvFileInfo{};
      for (TQuelda* l : picture->GetLinks()) {
        auto* link = static_cast<TQldLink*>(l);
        if (link->GetLinkFrom() == picture)
          info.LinksTo.push_back(link->GetLinkTo()->GetId());
        else
          info.LinkedFrom.push_back(link->GetLinkFrom()->GetId());
      }
      benchmark::DoNotOptimize(info.LinksTo.data());
    }
  State.SetItemsProcessed(State.iterations() * kPictures);
}
BENCHMARK(BM_LinkedFilesReference)->ArgName("forest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
