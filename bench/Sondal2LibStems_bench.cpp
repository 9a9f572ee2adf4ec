// The stems' cross-fade and floating control groups, each beside its peer.
//
// The stem scene (on a folder canvas without a window, the real painter
// attached): 100 stems of ten types, ten of each, every stem with two
// pictures; each stem of type k < 9 holds a seat of type k + 1, so the
// stems of every type after the first are fitted onto ten seats weighted by
// their parents' phases; one top-level seat for the first type; the rest of
// the 5,000 items are pictures in no group.
//
//   BM_TimerStep            the painter's timer step: three cross-fade steps
//                           over every stem (fits, display in mode 1, the
//                           hand-overs the generator draws)
//   BM_CollectStemsAndSeats the reference: one walk of the tree collecting
//                           the same stems and seats
//
// The group scene: a folder canvas with a control group of 500 members
// (499 pictures and their control).
//
//   BM_FloatAndFixGroup     GroupToFloat then GroupToFixed of the group
//   BM_CreateAndDeleteLinks the peer: 499 plain CreateLink calls along the
//                           same members, then the links deleted

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibPainter.h"
#include "canvas/Sondal2LibStems.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgControl.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQuelde.h"

namespace fs = std::filesystem;

namespace {

constexpr int kItems = 5000, kTypes = 10, kStemsPerType = 10, kPicturesPerStem = 2;

// A folder canvas with the real painter over a folder of one picture.
struct TCanvasScene {
  TCanvasScene() {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    Sondal2Lib::RegisterClasses();
    Folder = fs::temp_directory_path() / ("quelda-stems-bench-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    TPixelMapRGB m;
    m.SetSize(20, 20);
    m.SetColor(0x3366CC);
    m.Clear();
    QldIo::SavePixelMap(m, (Folder / "a.png").string());
    View = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    Mat()->SetFolder(Folder.string());
    View->AttachRootPainter();
    Painter = dynamic_cast<TQldRootPainter*>(Mat()->FindByName("sondalpainter"));
  }
  ~TCanvasScene() {
    View.reset();
    std::error_code ec;
    fs::remove_all(Folder, ec);
    TQuelda::ResetRegistry();
  }
  TQuelda* Mat() const { return View->FloatingMat(); }
  TQldViPack* AddPicture(double X, double Y, const std::string& Group) {
    auto* p = Mat()->NewChild<TQldViPack>("name(imgfile);opq(1)");
    p->LoadFromFile((Folder / "a.png").string());
    p->SetVScreen(X, Y, 80, 80);
    p->ControlName = Group;
    return p;
  }

  fs::path Folder;
  std::unique_ptr<TFolderView2> View;
  TQldRootPainter* Painter = nullptr;
};

// The type word of type K.
std::string TypeName(int K) {
  std::string s(1, 't');
  s += std::to_string(K);
  return s;
}

std::unique_ptr<TCanvasScene> StemScene() {
  auto scene = std::make_unique<TCanvasScene>();
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> place(0, 20000);
  TQuelda* mat = scene->Mat();
  // The scene is made without painting it item by item.
  ++scene->View->Screen->UpdateHolds;
  auto seat = [&](const std::string& Group, int Type, double Side) {
    auto* t = mat->NewChild<TQldStemSeat>();
    t->Setup();
    t->ControlName = Group;
    t->StemType = TypeName(Type);
    t->SetVScreen(place(gen), place(gen), Side, Side);
    t->SetVisible(false);
  };
  seat("", 0, 200);
  int items = 1;
  for (int k = 0; k < kTypes; ++k)
    for (int i = 0; i < kStemsPerType; ++i) {
      auto* s = mat->NewChild<TQldStem>();
      s->Setup();
      s->ControlName = s->GetId();
      s->StemType = TypeName(k);
      const double x = place(gen), y = place(gen);
      s->SetVScreen(x, y, 200, 200);
      s->SetVisible(false);
      for (int p = 0; p < kPicturesPerStem; ++p) scene->AddPicture(x + 100 * p, y, s->GetId());
      items += 1 + kPicturesPerStem;
      if (k + 1 < kTypes) {
        seat(s->GetId(), k + 1, 50);
        ++items;
      }
    }
  for (; items < kItems; ++items) scene->AddPicture(place(gen), place(gen), "");
  --scene->View->Screen->UpdateHolds;
  scene->Painter->StemTimerMode = 1;
  return scene;
}

void BM_TimerStep(benchmark::State& State) {
  const std::unique_ptr<TCanvasScene> scene = StemScene();
  Low::ResetRandomForTests(0);
  for (int i = 0; i < 20; ++i) scene->Painter->TimerStep();  // phases settled
  for (auto _ : State) scene->Painter->TimerStep();
  State.counters["items"] = static_cast<double>(scene->Mat()->DescendantCount());
}
BENCHMARK(BM_TimerStep)->Unit(benchmark::kMicrosecond);

void BM_CollectStemsAndSeats(benchmark::State& State) {
  const std::unique_ptr<TCanvasScene> scene = StemScene();
  TQuelda* root = scene->View->Root.get();
  std::vector<TQldStem*> stems;
  std::vector<TQldStemSeat*> seats;
  for (auto _ : State) {
    stems.clear();
    seats.clear();
    for (TQuelda* q = root; q; q = root->NextInTree(q)) {
      if (q->Name == "Stem") {
        if (auto* s = dynamic_cast<TQldStem*>(q)) stems.push_back(s);
      } else if (q->Name == "StemSeat") {
        if (auto* t = dynamic_cast<TQldStemSeat*>(q)) seats.push_back(t);
      }
    }
    benchmark::DoNotOptimize(stems.data());
    benchmark::DoNotOptimize(seats.data());
  }
  State.counters["stems"] = static_cast<double>(stems.size());
  State.counters["seats"] = static_cast<double>(seats.size());
}
BENCHMARK(BM_CollectStemsAndSeats)->Unit(benchmark::kMicrosecond);

// ---- Floating groups -----------------------------------------------------------------------------------

struct TGroupScene {
  static constexpr int kMembers = 500;
  TGroupScene() {
    ++Scene.View->Screen->UpdateHolds;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> place(0, 5000);
    auto* control = Scene.Mat()->NewChild<TQldControl>();
    control->SetFileName((Scene.Folder / "group.quelde").string());
    control->ControlName = control->GetId();
    control->SetVScreen(0, 0, 100, 100);
    for (int i = 1; i < kMembers; ++i) Members.push_back(Scene.AddPicture(place(gen), place(gen), control->GetId()));
    Members.push_back(control);
    --Scene.View->Screen->UpdateHolds;
  }
  TCanvasScene Scene;
  std::vector<TQuelda*> Members;
};

void BM_FloatAndFixGroup(benchmark::State& State) {
  TGroupScene g;
  TFolderView2& v = *g.Scene.View;
  for (auto _ : State) {
    v.GroupToFloat(g.Members[0]);
    v.GroupToFixed(g.Members[0]);
  }
}
BENCHMARK(BM_FloatAndFixGroup)->Unit(benchmark::kMillisecond);

void BM_CreateAndDeleteLinks(benchmark::State& State) {
  TGroupScene g;
  TFolderView2& v = *g.Scene.View;
  std::vector<TQuelda*> links;
  for (auto _ : State) {
    links.clear();
    for (size_t i = 1; i < g.Members.size(); ++i) links.push_back(v.CreateLink(g.Members[i - 1], g.Members[i]));
    for (TQuelda* l : links) TQuelda::DeleteItem(l);
  }
}
BENCHMARK(BM_CreateAndDeleteLinks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
