// Cached pictures on a 1920 x 1080 screen: 5,000 picture items (TQldViPack,
// the item of every folder picture) in a grid of 100 x 50, each 400 x 300
// units, 530 and 430 apart, drawing without waiting on the cache as the
// folder canvas draws them.
//
//   BM_Repaint            a whole Paint of the window's viewport (painting
//                         into its paint box's frame) once the levels it
//                         needs are in memory, at zoom 1 (12 pictures),
//                         0.25 (150), 0.05 (3,600) and 2.5 (a few pictures
//                         fill the screen); the argument is the zoom x 1000
//   BM_Background         the same Paint with every picture hidden: the
//                         viewport's own part of BM_Repaint (the world pass
//                         of the background, its scaling, the present)
//   BM_MemsetScreen       the empty screen's peer: memset of the bytes of a
//                         1920 x 1080 screen of three-byte pixels (0), and
//                         with a copy of them into another buffer (1), as a
//                         present that copies a band into the frame makes
//   BM_QPainterThumbnails the peer: QPainter drawing the same thumbnails
//                         (the very levels the items draw, made QImages
//                         beforehand) into the same rectangles of a 1920 x
//                         1080 QImage over a filled background, with smooth
//                         scaling; second argument 0 for RGB32 (Qt's fast
//                         format), 1 for RGB888 (the layout of our maps)
//   BM_FirstRepaintCold   the first Paint at zoom 0.05 of pictures none of
//                         whose levels is in memory: placeholders drawn and
//                         3,600 levels asked for, none waited for
//   BM_PointerMove        one pointer move over the scene at zoom 0.05
//                         through the screen's dispatch: the hit test (its
//                         index and the pictures' own test) and the hover
//                         change; argument 1 deferred, 0 plain (the plain
//                         test asks the cache's fast request)
//
// Both sides spread their scaling over threads (ours through RowPool, Qt's
// smooth scaling through its own pool): the CPU column is the whole
// process's time, beside the wall time.
//
// The pictures: 20 photos of 1024 x 768 (smooth colours with grain, JPEG at
// quality 90, bench/CashBench.h) linked under 1,000 names in a folder under the temporary
// folder, kept for later runs with their cache levels beside them; item i
// shows name i mod 1,000 through a pack of its own.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/CashBench.h"
#include "items/ImageCash.h"
#include "items/QldVirtualImgPack.h"
#include "items/Quelda.h"
#include "items/SimpleQueldePbox.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr int kItems = 5000, kColumns = 100;
constexpr int kNames = 1000, kPhotos = 20;
constexpr double kItemW = 400, kItemH = 300, kStepX = 530, kStepY = 430;

std::string PhotoName(int I) {
  char name[32];
  std::snprintf(name, sizeof name, "pic%04d.jpg", I);
  return name;
}

const std::string& PhotoFolder() {
  static const std::string folder =
      CashBench::PhotoFolder("quelda-bench-virtualimg", 1024, 768, kPhotos, kNames, PhotoName);
  return folder;
}

using CashBench::Settle;

struct TScene {
  TCashBank Bank;
  TQueldaPtr Root = TQuelda::New();
  std::vector<TQldViPack*> Items;
  // The window's viewport on a paint box without a window: it paints into
  // the box's frame as it does for a window.
  TPaintBoxEx Box;
  TPbox Screen{&Box};

  TScene() {
    Bank.UseSystemFolder = false;
    const std::string folder = PhotoFolder() + "/";
    // Every name's levels on disk first (a no-op once a run made them).
    {
      std::vector<std::unique_ptr<TCashPack>> packs;
      TRectF r;
      const TFitFrame small = QueldeLow::MakeFitFrame(TRectF{0, 0, 10, 10}, TFitMode::Inscribed, TFitAlign::TopLeft);
      for (int i = 0; i < kNames; ++i) {
        packs.push_back(Bank.NewPack());
        packs.back()->SetSource(folder + PhotoName(i));
        packs.back()->RequestImage(small, 0, r, 1.0);
      }
      Settle(Bank);
    }
    Root->SetSize(static_cast<int32_t>(kColumns * kStepX), static_cast<int32_t>(kItems / kColumns * kStepY));
    Root->SetColor(0xF4F4F4);
    Root->SetOpacity(1.0f);
    Root->SetFolder(folder);
    for (int i = 0; i < kItems; ++i) {
      auto* p = Root->NewChild<TQldViPack>("");
      p->UseBank(Bank);
      p->Deferred = true;
      p->SetPosF((i % kColumns) * kStepX, (i / kColumns) * kStepY);
      p->SetScript("orgbox(0,0,400,300,1);file(" + PhotoName(i % kNames) + ");");
      Items.push_back(p);
    }
    Screen.FitMode = 0;
    Box.Resized(kScreenW, kScreenH);
    Screen.SetRoot(Root.get());
  }
  ~TScene() { Screen.SetRoot(nullptr); }

  // Paints at Zoom until a paint asks the cache for nothing more.
  void Warm(double Zoom) {
    Screen.SetZoom(Zoom);
    for (int i = 0; i < 8; ++i) {
      Screen.Paint(Screen.GetClientRect());
      if (!Bank.Busy()) return;
      Settle(Bank);
    }
  }
  // The items a screen at Zoom shows, with their rectangles in its pixels.
  std::vector<std::pair<TQldViPack*, TRectF>> Visible(double Zoom) const {
    std::vector<std::pair<TQldViPack*, TRectF>> out;
    for (TQldViPack* p : Items) {
      const TRectF b = p->BoundsInF(Root.get());
      const TRectF s{b.Left * Zoom, b.Top * Zoom, b.Right * Zoom, b.Bottom * Zoom};
      if (s.Right > 0 && s.Bottom > 0 && s.Left < kScreenW && s.Top < kScreenH) out.emplace_back(p, s);
    }
    return out;
  }
};

TScene& Scene() {
  static TScene s;
  return s;
}

void BM_Repaint(benchmark::State& State) {
  TScene& s = Scene();
  const double zoom = static_cast<double>(State.range(0)) / 1000.0;
  s.Warm(zoom);
  const TRect all = s.Screen.GetClientRect();
  for (auto _ : State) {
    s.Screen.Paint(all);
    benchmark::DoNotOptimize(s.Box.Frame().Bits());
  }
  if (s.Bank.Busy()) State.SkipWithError("a repaint asked the cache for more");
  State.counters["pictures"] = static_cast<double>(s.Visible(zoom).size());
}
BENCHMARK(BM_Repaint)->MeasureProcessCPUTime()->Arg(1000)->Arg(250)->Arg(50)->Arg(2500)->Unit(benchmark::kMillisecond);

void BM_Background(benchmark::State& State) {
  TScene& s = Scene();
  s.Screen.SetZoom(static_cast<double>(State.range(0)) / 1000.0);
  for (TQldViPack* p : s.Items) p->SetVisible(false);
  const TRect all = s.Screen.GetClientRect();
  for (auto _ : State) {
    s.Screen.Paint(all);
    benchmark::DoNotOptimize(s.Box.Frame().Bits());
  }
  for (TQldViPack* p : s.Items) p->SetVisible(true);
}
BENCHMARK(BM_Background)->MeasureProcessCPUTime()->Arg(1000)->Arg(250)->Arg(50)->Arg(2500)->Unit(benchmark::kMillisecond);

void BM_MemsetScreen(benchmark::State& State) {
  const size_t n = size_t{3} * kScreenW * kScreenH;
  std::vector<uint8_t> band(n), frame(n);
  for (auto _ : State) {
    std::memset(band.data(), 0xF4, n);
    if (State.range(0) != 0) std::memcpy(frame.data(), band.data(), n);
    benchmark::DoNotOptimize(band.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetScreen)->MeasureProcessCPUTime()->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The level an item draws at Zoom, as a QImage of Format, and where it goes
// on the screen.
struct TThumb {
  QImage Image;
  QRectF Target;
};

std::vector<TThumb> Thumbnails(TScene& S, double Zoom, QImage::Format Format) {
  std::vector<TThumb> out;
  for (const auto& [item, screenRect] : S.Visible(Zoom)) {
    TRectF r;
    const TPixelMap* m = item->Pack->RequestImage(item->GetOrgFrame(), 0, r, Zoom);
    if (!m || m->BytesPerPixel() != 3) continue;
    // Our maps are blue, green, red in memory: Qt's BGR888.
    const QImage view(m->Bits(), m->Width(), m->Height(), static_cast<qsizetype>(m->RowBytes()), QImage::Format_BGR888);
    const TPointF pos = item->GetPosF();
    out.push_back(TThumb{view.convertToFormat(Format),
                         QRectF((pos.X + r.Left) * Zoom, (pos.Y + r.Top) * Zoom, (r.Right - r.Left) * Zoom,
                                (r.Bottom - r.Top) * Zoom)});
  }
  return out;
}

void BM_QPainterThumbnails(benchmark::State& State) {
  TScene& s = Scene();
  const double zoom = static_cast<double>(State.range(0)) / 1000.0;
  const QImage::Format format = State.range(1) == 0 ? QImage::Format_RGB32 : QImage::Format_RGB888;
  s.Warm(zoom);
  const std::vector<TThumb> thumbs = Thumbnails(s, zoom, format);
  QImage frame(kScreenW, kScreenH, format);
  for (auto _ : State) {
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(frame.rect(), QColor(0xF4, 0xF4, 0xF4));
    for (const TThumb& t : thumbs) painter.drawImage(t.Target, t.Image);
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
  State.counters["pictures"] = static_cast<double>(thumbs.size());
}
BENCHMARK(BM_QPainterThumbnails)
    ->MeasureProcessCPUTime()
    ->Args({1000, 0})
    ->Args({250, 0})
    ->Args({50, 0})
    ->Args({2500, 0})
    ->Args({1000, 1})
    ->Args({250, 1})
    ->Args({50, 1})
    ->Args({2500, 1})
    ->Unit(benchmark::kMillisecond);

void BM_FirstRepaintCold(benchmark::State& State) {
  TScene& s = Scene();
  s.Screen.SetZoom(0.05);
  const TRect all = s.Screen.GetClientRect();
  for (auto _ : State) {
    State.PauseTiming();
    // Fresh packs: levels on disk, nothing in memory.
    for (TQldViPack* p : s.Items) p->UseBank(s.Bank);
    State.ResumeTiming();
    s.Screen.Paint(all);
    State.PauseTiming();
    Settle(s.Bank);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FirstRepaintCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PointerMove(benchmark::State& State) {
  TScene& s = Scene();
  for (TQldViPack* p : s.Items) p->Deferred = State.range(0) != 0;
  s.Warm(0.05);
  TMouseMsg msg;
  msg.Screen = &s.Screen;
  // Over picture 0, then over picture 1.
  const TPoint points[2] = {{10, 10}, {37, 10}};
  int k = 0;
  for (auto _ : State) {
    msg.SetPoint(points[k].X, points[k].Y, false, false);
    msg.Kind = 1;
    s.Screen.DispatchPointing(&msg);
    k ^= 1;
  }
  if (s.Screen.HoverItem != s.Items[0] && s.Screen.HoverItem != s.Items[1])
    State.SkipWithError("the pointer is not over a picture");
  for (TQldViPack* p : s.Items) p->Deferred = true;
}
BENCHMARK(BM_PointerMove)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
