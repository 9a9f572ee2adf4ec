// Links at screen resolution: a 1920 x 1080 screen at zoom 1 over a scene of
// 2,000 plain items (24 x 18, a grid of 50 x 40) and 2,000 links, each from
// an item to one up to three cells away, so that the arrows run from 14 to
// about 160 pixels and take all three sizes.
//
//   BM_LinksScreenPass   the screen pass over the scene (draw list, then
//                        every link's segment and arrow)
//   BM_LinksFullPaint    a whole Paint of the screen: world pass, copy to the
//                        screen buffer, screen pass
//   BM_QPainterArrows    the peer: QPainter drawing the same 2,000 segments
//                        with arrow heads (shaft and head of the same sizes),
//                        antialiased, grey at half opacity, on a QImage of
//                        the screen's size (RGB32, Qt's own fast format, and
//                        RGB888, the layout of our maps)
//
// Times are wall clock; the CPU column is the whole process's, as Qt's
// raster engine hands part of its work to threads of its own.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <vector>

#include "foundation/pixelmap.h"
#include "items/QldDrafter.h"
#include "items/QldLink.h"
#include "items/Quelda.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr int kCols = 50, kRows = 40;

class TBenchScreen : public TOnScreen {
public:
  TBenchScreen() { FitMode = 0; }
  void Present(TPixelMapRGB& Buffer, const TRect&) override { benchmark::DoNotOptimize(Buffer.Bits()); }
};

struct TScene {
  TQueldaPtr Root = TQuelda::New();
  std::vector<TQldLink*> Links;
  TBenchScreen Screen;

  TScene() {
    Root->SetSize(kScreenW, kScreenH);
    Root->SetColor(0xF4F4F4);
    Root->SetOpacity(1.0f);
    std::vector<TQuelda*> items;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        TQuelda* q = Root->NewChild<TQuelda>("");
        q->SetPosF(7 + c * 38.4, 4 + r * 27.0);
        q->SetSize(24, 18);
        q->SetColor(static_cast<TColor>(0x203040 + 0x010307 * ((r * kCols + c) % 97)));
        q->SetOpacity(1.0f);
        items.push_back(q);
      }
    uint32_t seed = 12345;
    const auto next = [&seed](int N) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 16) % static_cast<uint32_t>(N));
    };
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        int tc = c, tr = r;
        while (tc == c && tr == r) {
          tc = std::clamp(c + next(7) - 3, 0, kCols - 1);
          tr = std::clamp(r + next(7) - 3, 0, kRows - 1);
        }
        auto* link = Root->NewChild<TQldLink>("name(link);");
        link->Connect(items[r * kCols + c], items[tr * kCols + tc]);
        Links.push_back(link);
      }
    Screen.SetSize(kScreenW, kScreenH);
    Screen.SetRoot(Root.get());
  }
  ~TScene() { Screen.SetRoot(nullptr); }
};

TScene& Scene() {
  static TScene s;
  return s;
}

void BM_LinksScreenPass(benchmark::State& State) {
  TScene& s = Scene();
  TPixelMapRGB target;
  target.SetSize(kScreenW, kScreenH);
  target.SetColor(0xF4F4F4);
  target.Clear();
  const TRectF view{0, 0, kScreenW - 1.0, kScreenH - 1.0};
  for (auto _ : State) {
    s.Root->PaintTransformedList(view, target, 1.0, 0);
    benchmark::DoNotOptimize(target.Bits());
  }
  State.counters["links"] = static_cast<double>(s.Links.size());
}
BENCHMARK(BM_LinksScreenPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_LinksFullPaint(benchmark::State& State) {
  TScene& s = Scene();
  const TRect all = s.Screen.GetClientRect();
  for (auto _ : State) s.Screen.Paint(all);
}
BENCHMARK(BM_LinksFullPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The segments of the scene's links, screen pixels at zoom 1.
struct TSegment {
  QPointF A, B;
};
const std::vector<TSegment>& Segments() {
  static const std::vector<TSegment> segments = [] {
    std::vector<TSegment> out;
    for (TQldLink* l : Scene().Links) {
      TPointF p1, p2;
      if (l->GetSegment(p1, p2)) out.push_back(TSegment{QPointF(p1.X, p1.Y), QPointF(p2.X, p2.Y)});
    }
    return out;
  }();
  return segments;
}

void QtArrows(benchmark::State& State, QImage::Format Format) {
  const std::vector<TSegment>& segments = Segments();
  QImage image(kScreenW, kScreenH, Format);
  image.fill(QColor(0xF4, 0xF4, 0xF4));
  const QColor grey(128, 128, 128, 128);
  for (auto _ : State) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(grey);
    pen.setCapStyle(Qt::FlatCap);
    for (const TSegment& s : segments) {
      const QPointF d = s.B - s.A;
      const double len = std::hypot(d.x(), d.y());
      double shaft = 0.6, head = 6;
      if (len <= 3) {
        shaft = 1;
        head = 0;
      } else if (len <= 12) {
        shaft = 0.4;
        head = 3;
      } else if (len <= 20) {
        shaft = 0.5;
        head = 4;
      }
      const QPointF u = len > 0 ? d / len : QPointF(1, 0);
      const QPointF base = s.B - u * head;
      pen.setWidthF(shaft);
      p.setPen(pen);
      p.drawLine(s.A, base);
      if (head > 0) {
        const QPointF n(-u.y() * head / 2, u.x() * head / 2);
        const QPointF tri[3] = {s.B, base + n, base - n};
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        p.drawPolygon(tri, 3);
        p.setBrush(Qt::NoBrush);
      }
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  State.counters["links"] = static_cast<double>(segments.size());
}
void BM_QPainterArrows_RGB32(benchmark::State& State) { QtArrows(State, QImage::Format_RGB32); }
void BM_QPainterArrows_RGB888(benchmark::State& State) { QtArrows(State, QImage::Format_RGB888); }
BENCHMARK(BM_QPainterArrows_RGB32)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_QPainterArrows_RGB888)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
