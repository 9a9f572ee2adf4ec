// The folder canvas's physics model and movie frames.
//
// A random scene made here: N pictures (cached-picture items of one small
// PNG, 80 x 80 boxes, scattered over a square of 100 sqrt(N) units, so that
// many overlap, one in ten in a control group of four) and N links between
// random pairs, on a canvas in an offscreen window of 1280 x 800.
//
//   BM_PhysicsStep/N        one PhysicsStep with untangling, every force on
//                           (overlap, springs, untangling, attraction), as
//                           the main timer runs it; the scene settles as the
//                           steps go on
//   BM_PhysicsStepNearLinks/N  the same with each link from a picture to a
//                           near one (few links cross)
//   BM_PhysicsStepRepaint/N one step and the repaint of what it left dirty
//                           (the screen's Update), as the timer's pass does;
//                           the counter "steps/s" is what the timer could
//                           run in a second
//   BM_OverlapGrid/N        the overlap sums of the scene's circles through
//                           the grid (what the step uses)
//   BM_OverlapAllPairs/N    the reference: the plain loop over all pairs
//                           (the same sums to the bit; checked before timing)
//   BM_OverlapSettled...    the same two on the scene after 60 steps, when
//                           the pictures crowd together (untangling puts
//                           link ends on one another) and each touches many
//   BM_FdpIteration/N       for scale: Graphviz fdp on the same graph, the
//                           processor time of one iteration of its force
//                           layout, from two runs of different maxiter
//                           (needs graphviz)
//   BM_FrameRender          one 720 x 480 movie frame of the 2,000-picture
//                           scene rendered (RenderViewImage)
//   BM_FrameBmp, _Jpeg      CaptureMovieFrame: rendered and saved as BMP, as
//                           JPEG at quality 100
//   BM_JpegSave             our JPEG saver alone on the frame's pixels
//   BM_Cjpeg                the peer: cjpeg -quality 100 on the same pixels
//                           (from a BMP file), a process each time
//   BM_ProcessStart         a process that does nothing (/bin/true): what
//                           cjpeg's figure holds beyond its work

#include <benchmark/benchmark.h>

#include <QWidget>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/QtBenchMain.h"
#include "canvas/FolderView2.h"
#include "canvas/PhysicsOverlap.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQuelde.h"
#include "platform/PaintBoxWidget.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScreenW = 1280, kScreenH = 800;

// A folder of its own under the system's temporary folder, with the one
// picture of the scenes.
struct TFolder {
  TFolder() {
    char pattern[] = "/tmp/quelda-physics-bench-XXXXXX";
    Path = ::mkdtemp(pattern);
    TPixelMapRGB m;
    m.SetSize(20, 20);
    m.SetColor(0x3366CC);
    m.Clear();
    QldIo::SavePixelMap(m, Path + "/a.png");
  }
  ~TFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  std::string Path;
};

TFolder& Folder() {
  static TFolder f;
  return f;
}

// The scene's picture places and links, the same for every use of N.
struct TGraph {
  std::vector<TPointF> Places;
  std::vector<std::pair<int, int>> Links;
};

// Links between random pairs, or (Near) from each picture to the nearest
// of 20 random others, as a folder's links mostly join pictures that lie
// side by side.
TGraph MakeGraph(int N, bool Near = false) {
  std::mt19937 gen(static_cast<uint32_t>(N) * 7919u + 1);
  std::uniform_real_distribution<double> unit(0, 1);
  const double side = 100 * std::sqrt(static_cast<double>(N));
  TGraph g;
  for (int i = 0; i < N; ++i) g.Places.push_back(TPointF{unit(gen) * side, unit(gen) * side});
  std::uniform_int_distribution<int> pick(0, N - 1);
  while (static_cast<int>(g.Links.size()) < N) {
    const int a = pick(gen);
    int b = pick(gen);
    if (Near) {
      const auto distance = [&](int K) { return std::hypot(g.Places[K].X - g.Places[a].X, g.Places[K].Y - g.Places[a].Y); };
      for (int k = 0; k < 19; ++k) {
        const int c = pick(gen);
        if (c != a && (b == a || distance(c) < distance(b))) b = c;
      }
    }
    if (a != b) g.Links.emplace_back(a, b);
  }
  return g;
}

// A canvas in its own window showing the graph's scene.
struct TScene {
  explicit TScene(int N, bool Near = false) {
    Window.resize(kScreenW, kScreenH);
    View = std::make_unique<TFolderView2>(PaintBoxWidget::MakeControlHost(&Window), nullptr, nullptr);
    TQuelda* mat = View->FloatingMat();
    mat->SetFolder(Folder().Path);
    const TGraph g = MakeGraph(N, Near);
    std::vector<TQuelda*> pictures;
    for (int i = 0; i < N; ++i) {
      auto* p = mat->NewChild<TQldViPack>("name(imgfile);opq(1)");
      p->LoadFromFile(Folder().Path + "/a.png");
      p->SetVScreen(g.Places[i].X, g.Places[i].Y, 80, 80);
      if (i % 40 < 4) p->ControlName = "group" + std::to_string(i / 40);
      pictures.push_back(p);
    }
    for (const auto& [a, b] : g.Links) View->CreateLink(pictures[a], pictures[b]);
    View->Screen->SetSize(kScreenW, kScreenH);
    View->GoHomePosition(true);
  }
  QWidget Window;
  std::unique_ptr<TFolderView2> View;
};

// The circles of the graph's pictures, as the overlap sees them.
std::vector<PhysicsOverlap::TCircle> Circles(int N) {
  const TGraph g = MakeGraph(N);
  std::vector<PhysicsOverlap::TCircle> out;
  for (const TPointF& p : g.Places) out.push_back({p.X + 40, p.Y + 40, 0.55 * 80 * std::sqrt(2.0), true});
  return out;
}

void BM_PhysicsStep(benchmark::State& State) {
  TScene scene(static_cast<int>(State.range(0)));
  for (auto _ : State) scene.View->PhysicsStep(true);
  State.counters["pictures"] = static_cast<double>(State.range(0));
}
BENCHMARK(BM_PhysicsStep)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PhysicsStepRepaint(benchmark::State& State) {
  TScene scene(static_cast<int>(State.range(0)));
  scene.View->Screen->Redraw();
  for (auto _ : State) {
    scene.View->PhysicsStep(true);
    scene.View->Screen->Update();
  }
  State.counters["steps/s"] = benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhysicsStepRepaint)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PhysicsStepNearLinks(benchmark::State& State) {
  TScene scene(static_cast<int>(State.range(0)), true);
  for (auto _ : State) scene.View->PhysicsStep(true);
}
BENCHMARK(BM_PhysicsStepNearLinks)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The circles of a scene after Steps physics steps: the attraction has
// drawn the pictures together, so each overlaps several others.
std::vector<PhysicsOverlap::TCircle> SettledCircles(int N, int Steps) {
  Low::ResetRandomForTests(0);
  TScene scene(N);
  for (int k = 0; k < Steps; ++k) scene.View->PhysicsStep(true);
  std::vector<PhysicsOverlap::TCircle> out;
  for (const TFolderView2::TPhysicsEntry& e : scene.View->CollectPhysicsItems()) {
    if (!e.Picture) continue;
    const TRectF g = e.Picture->GetGroupBox();
    const double diagonal = std::hypot(g.Right - g.Left, g.Bottom - g.Top);
    out.push_back({(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2, 0.55 * diagonal, e.Picture->DsMovable});
  }
  return out;
}

// The overlap sums of Circles through the grid or the plain loop, once
// checked to agree to the bit.
void TimeOverlap(benchmark::State& State, const std::vector<PhysicsOverlap::TCircle>& circles, bool Grid) {
  std::vector<TPointF> fast, plain;
  PhysicsOverlap::OverlapPushes(circles, fast);
  PhysicsOverlap::OverlapPushesAllPairs(circles, plain);
  if (std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(TPointF)) != 0) {
    State.SkipWithError("the grid's sums differ from the plain loop's");
    return;
  }
  size_t pairs = 0;
  for (size_t i = 0; i < circles.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      TPointF p;
      pairs += PhysicsOverlap::PairPush(circles[i], circles[j], p);
    }
  for (auto _ : State) {
    if (Grid)
      PhysicsOverlap::OverlapPushes(circles, fast);
    else
      PhysicsOverlap::OverlapPushesAllPairs(circles, fast);
    benchmark::DoNotOptimize(fast.data());
  }
  State.counters["pushing pairs"] = static_cast<double>(pairs);
}

void BM_OverlapSettledGrid(benchmark::State& State) {
  TimeOverlap(State, SettledCircles(static_cast<int>(State.range(0)), 60), true);
}
BENCHMARK(BM_OverlapSettledGrid)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_OverlapSettledAllPairs(benchmark::State& State) {
  TimeOverlap(State, SettledCircles(static_cast<int>(State.range(0)), 60), false);
}
BENCHMARK(BM_OverlapSettledAllPairs)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_OverlapGrid(benchmark::State& State) { TimeOverlap(State, Circles(static_cast<int>(State.range(0))), true); }
BENCHMARK(BM_OverlapGrid)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_OverlapAllPairs(benchmark::State& State) {
  TimeOverlap(State, Circles(static_cast<int>(State.range(0))), false);
}
BENCHMARK(BM_OverlapAllPairs)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// ---- Graphviz fdp for scale ---------------------------------------------------------------------

// The processor time (user and system) Command's processes took, or -1
// when it failed: fdp's figure is its own work, whatever else the machine
// runs meanwhile.
double RunCpuSeconds(const std::string& Command) {
  const auto childTime = [] {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    const auto seconds = [](const timeval& T) { return static_cast<double>(T.tv_sec) + T.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
  };
  const double before = childTime();
  const int rc = std::system(Command.c_str());
  const double after = childTime();
  if (rc != 0) return -1;
  return after - before;
}

// fdp's time per iteration of its force layout: two runs of different
// maxiter, the difference over the difference in iterations (reading the
// graph, the start and the output cancel out).
void BM_FdpIteration(benchmark::State& State) {
  if (std::system("fdp -V > /dev/null 2>&1") != 0) {
    State.SkipWithError("fdp (graphviz) not found");
    return;
  }
  const int n = static_cast<int>(State.range(0));
  const TGraph g = MakeGraph(n);
  const std::string dot = Folder().Path + "/graph" + std::to_string(n) + ".dot";
  {
    std::ofstream out(dot);
    out << "graph G {\n";
    for (int i = 0; i < n; ++i) out << "  n" << i << ";\n";
    for (const auto& [a, b] : g.Links) out << "  n" << a << " -- n" << b << ";\n";
    out << "}\n";
  }
  constexpr int kFew = 50, kMany = 1050;
  const auto run = [&](int Iterations) {
    return RunCpuSeconds("fdp -Goverlap=true -Gstart=1 -Gmaxiter=" + std::to_string(Iterations) +
                         " -Tdot -o /dev/null " + dot);
  };
  for (auto _ : State) {
    const double few = run(kFew), many = run(kMany);
    if (few < 0 || many < 0) {
      State.SkipWithError("fdp failed");
      return;
    }
    State.SetIterationTime(std::max(many - few, 0.0) / (kMany - kFew));
  }
}
BENCHMARK(BM_FdpIteration)->Arg(500)->Arg(2000)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

// ---- Movie frames -----------------------------------------------------------------------------

// Made at first use, gone before the application.
std::unique_ptr<TScene> GFrameScene;

TScene& FrameScene() {
  if (!GFrameScene) {
    GFrameScene = std::make_unique<TScene>(2000);
    // The cache's levels made once, as a shown folder has them.
    GFrameScene->View->RenderViewImage(GFrameScene->View->CaptureRect);
  }
  return *GFrameScene;
}

void BM_FrameRender(benchmark::State& State) {
  TScene& scene = FrameScene();
  for (auto _ : State) benchmark::DoNotOptimize(scene.View->RenderViewImage(scene.View->CaptureRect));
}
BENCHMARK(BM_FrameRender)->Unit(benchmark::kMillisecond);

void CaptureFrames(benchmark::State& State, const std::string& Extension) {
  TScene& scene = FrameScene();
  const std::string folder = Folder().Path + "/movie";
  scene.View->MoviePath = folder + "/frm00000" + Extension;
  scene.View->CaptureOn = true;
  for (auto _ : State) {
    scene.View->CaptureMovieFrame();
    State.PauseTiming();
    std::error_code ec;
    fs::remove_all(folder, ec);
    State.ResumeTiming();
  }
  if (!scene.View->CaptureOn) State.SkipWithError("capture stopped");
  scene.View->CaptureOn = false;
}

void BM_FrameBmp(benchmark::State& State) { CaptureFrames(State, ".bmp"); }
BENCHMARK(BM_FrameBmp)->Unit(benchmark::kMillisecond);

void BM_FrameJpeg(benchmark::State& State) { CaptureFrames(State, ".jpg"); }
BENCHMARK(BM_FrameJpeg)->Unit(benchmark::kMillisecond);

// The frame's pixels, and the same as a BMP file for cjpeg.
const TPixelMapRGB& FramePixels() {
  static std::unique_ptr<TPixelMapRGB> frame = [] {
    auto f = FrameScene().View->RenderViewImage(FrameScene().View->CaptureRect);
    f->JpegQuality = 100;
    QldIo::SavePixelMap(*f, Folder().Path + "/frame.bmp");
    return f;
  }();
  return *frame;
}

void BM_JpegSave(benchmark::State& State) {
  const TPixelMapRGB& frame = FramePixels();
  const std::string out = Folder().Path + "/ours.jpg";
  for (auto _ : State) QldIo::SavePixelMap(frame, out);
  State.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_JpegSave)->Unit(benchmark::kMillisecond);

void BM_Cjpeg(benchmark::State& State) {
  FramePixels();
  if (std::system("command -v cjpeg > /dev/null 2>&1") != 0) {
    State.SkipWithError("cjpeg (libjpeg-turbo-progs) not found");
    return;
  }
  const std::string out = Folder().Path + "/theirs.jpg";
  const std::string command = "cjpeg -quality 100 -outfile " + out + " " + Folder().Path + "/frame.bmp";
  for (auto _ : State)
    if (std::system(command.c_str()) != 0) State.SkipWithError("cjpeg failed");
  State.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond);

void BM_ProcessStart(benchmark::State& State) {
  for (auto _ : State)
    if (std::system("/bin/true") != 0) State.SkipWithError("/bin/true failed");
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  return QtBenchMain::Run(
      argc, argv,
      [] {
        TQuelda::ResetRegistry();
        QldDrafter::RegisterClasses();
        SimpleQuelde::RegisterClasses();
        QldVirtualImg::RegisterClasses();
      },
      [] { GFrameScene.reset(); });
}
