// The board's nibs and the pen face, on one thread.
//
//   BM_NibDabs      each nib at PenSize 1, 4 and 8 along a 1000-pixel stroke
//                   in 10-pixel events on a 2000 x 1500 face; counter
//                   per_dab
//   BM_PlainDabs    the peer: the same dabs (the same centres, radii and
//                   strengths, recorded from the nib) laid by a plain loop
//                   of DrawDabSoft (PlotAA for the pencil's points): what the
//                   carried spacing and the nib add
//   BM_MyPaintDabs  the peer: libmypaint's own dab laying the same recorded
//                   dabs (same centres, radii, strengths and count) onto
//                   the same rows cleared the same way, in process, one
//                   OpenMP thread (skipped without libmypaint)
//   BM_SoftDab / BM_MyPaintDab  one dab at each radius, ours beside
//                   libmypaint's (below)
//   BM_PointerMove  one pointer move of 100 pixels with each nib at size 8
//                   through a board's off-screen: the face's handler, the
//                   dabs, their invalidation and the off-screen's update of
//                   the dirty area over a leaf the size of the board; on a
//                   1920 x 1080 (0) and a 4000 x 3000 (1) board
//   BM_SaveStrokes  SondalLib::SaveStrokes of 100,000 points in 100
//                   strokes into a file of the temporary folder
//   BM_PlainStrokes the peer: a plain std::to_chars loop writing the same
//                   lines into one string and that into one file
//   BM_StrokeText / BM_PlainText  the same two without the file

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/SondalBoard.h"
#include "board/SondalLib.h"
#include "foundation/Low.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgView.h"
#include "items/SimpleQuelde.h"
#include "items/SimpleQueldeOffScreen.h"

#if defined(QUELDA_HAVE_MYPAINT)
extern "C" {
#include <mypaint-brush.h>
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-tiled-surface.h>
}
extern "C" void omp_set_num_threads(int);
#endif

namespace {

namespace fs = std::filesystem;

const char* const kNibs[] = {"QldNibPencil", "QldNibSplotter", "QldNibBrush1",
                             "QldNibDryPoint", "QldNibBlotBr", "QldNibFinger"};
const double kSizes[] = {1, 4, 8};

void Register() {
  static bool done = false;
  if (done) return;
  done = true;
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  SondalLib::RegisterClasses();
}

TQueldaPtrOf<TQldNib> MakeNib(const char* Kind, double PenSize) {
  Register();
  TQueldaPtr item = TQuelda::FindClass(Kind).New();
  TQueldaPtrOf<TQldNib> nib(static_cast<TQldNib*>(item.release()));
  nib->SetScript("linecol(40,90,200);LineOpacity(0.9);PenSize(" + std::to_string(PenSize) + ");PenDiffusion(3);");
  return nib;
}

// ---- Dabs ------------------------------------------------------------------------------------

constexpr int32_t kFaceW = 2000, kFaceH = 1500;
constexpr double kFromX = 500, kY = 750, kLength = 1000, kEvent = 10;

// An ARGB map that records every dab and point drawn into it.
class TRecordingMap : public TPixelMapARGB {
public:
  struct TDab {
    bool Point;
    float X, Y, R, S, A;
  };
  void DrawDab(int32_t Mode, float CX, float CY, float R, float S, float A) override {
    if (Recording) Dabs.push_back({false, CX, CY, R, S, A});
    TPixelMapARGB::DrawDab(Mode, CX, CY, R, S, A);
  }
  bool Recording = true;
  std::vector<TDab> Dabs;
};

// A nib that counts its dabs and records the pencil's points.
template <class N>
class TCounted : public N {
public:
  using N::N;
  double DabNext(double AX, double AY, double ASpeed, double Pressure) override {
    ++Count;
    if (Map && this->PenSize < 1.5 && this->ClassKind() == TQldNibPencil::StaticKind())
      Map->Dabs.push_back({true, static_cast<float>(AX), static_cast<float>(AY), 0, 0,
                           static_cast<float>(this->GetLineOpacity() * Pressure)});
    return N::DabNext(AX, AY, ASpeed, Pressure);
  }
  int64_t Count = 0;
  TRecordingMap* Map = nullptr;
};

// The face painted on: a free-standing pen face of 2000 x 1500.
struct TFace {
  TFace() {
    Register();
    Face = TQuelda::New<TQldPenFace>();
    Face->SetSize(kFaceW, kFaceH);
    Face->ClearFace(0);
  }
  TQueldaPtrOf<TQldPenFace> Face;
};

// The stroke: the start, then events of 10 pixels to 1000 pixels on.
void Stroke(TQldNib& Nib, TPixelMap* Map, TQuelda* Item) {
  Nib.BeginStroke(Map, Item, kFromX, kY, 1.0);
  for (double d = kEvent; d <= kLength; d += kEvent) Nib.StrokeTo(kFromX + d, kY, 1.0);
}

// Every stroke starts on bare face: the rows the stroke painted (as the
// recording found them) are cleared, since an ink spread stops at heavier
// ink and paint left from the last stroke would stop it at once. The same
// rows for the peers.
void ClearRows(TPixelMap& M, int32_t Top, int32_t Bottom) {
  for (int32_t y = std::max(Top, 0); y <= std::min(Bottom, M.MaxY()); ++y) std::memset(M.ScanLine(y), 0, M.RowBytes());
}

// The dabs one stroke of Kind at PenSize lays, with their count.
struct TRecorded {
  std::vector<TRecordingMap::TDab> Dabs;
  int64_t Count = 0;
  int32_t Top = 0, Bottom = -1;  // the rows painted
};

TRecorded Record(const char* Kind, double PenSize) {
  TQueldaPtrOf<TQldNib> proto = MakeNib(Kind, PenSize);
  // The same nib, counted: its script through a counted instance of its
  // class is not possible generically, so the walk is counted by kind.
  TRecorded r;
  TRecordingMap map;
  map.SetSize(kFaceW, kFaceH);
  TQueldaPtr item = TQuelda::New();
  auto count = [&](auto* Nib) {
    Nib->SetScript(proto->GetScript());
    Nib->Map = &map;
    Low::ResetRandomForTests();
    Stroke(*Nib, &map, item.get());
    r.Count = Nib->Count;
  };
  const std::string kind = Kind;
  if (kind == "QldNibPencil") count(TQuelda::New<TCounted<TQldNibPencil>>().get());
  if (kind == "QldNibSplotter") count(TQuelda::New<TCounted<TQldNibSplotter>>().get());
  if (kind == "QldNibBrush1") count(TQuelda::New<TCounted<TQldNibBrush1>>().get());
  if (kind == "QldNibDryPoint") count(TQuelda::New<TCounted<TQldNibDryPoint>>().get());
  if (kind == "QldNibBlotBr") count(TQuelda::New<TCounted<TQldNibBlotBr>>().get());
  if (kind == "QldNibFinger") count(TQuelda::New<TCounted<TQldNibFinger>>().get());
  r.Dabs = map.Dabs;
  const TRect painted = map.GetContentRect();
  r.Top = painted.Top - 1;
  r.Bottom = painted.Bottom + 1;
  return r;
}

void PerDab(benchmark::State& State, int64_t Dabs) {
  State.counters["dabs"] = static_cast<double>(Dabs);
  State.counters["per_dab"] = benchmark::Counter(
      static_cast<double>(Dabs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NibDabs(benchmark::State& State) {
  const char* kind = kNibs[State.range(0)];
  const double size = kSizes[State.range(1)];
  const TRecorded rec = Record(kind, size);
  TFace f;
  TQueldaPtrOf<TQldNib> nib = MakeNib(kind, size);
  for (auto _ : State) {
    ClearRows(*f.Face->GetPixelMap(), rec.Top, rec.Bottom);
    Low::ResetRandomForTests();
    Stroke(*nib, f.Face->GetPixelMap(), f.Face.get());
    benchmark::DoNotOptimize(f.Face->GetPixelMap()->Bits());
  }
  State.SetLabel(std::string(kind) + " " + std::to_string(static_cast<int>(size)));
  PerDab(State, rec.Count);
}

void BM_PlainDabs(benchmark::State& State) {
  const char* kind = kNibs[State.range(0)];
  const double size = kSizes[State.range(1)];
  const TRecorded rec = Record(kind, size);
  TPixelMapARGB map;
  map.SetSize(kFaceW, kFaceH);
  map.SetColorARGB(0xFFC85A28u);
  for (auto _ : State) {
    ClearRows(map, rec.Top, rec.Bottom);
    for (const auto& d : rec.Dabs) {
      if (d.Point)
        map.PlotAA(d.X, d.Y, d.A);
      else
        map.DrawDabSoft(d.X, d.Y, d.R, d.S, d.A);
    }
    benchmark::DoNotOptimize(map.Bits());
  }
  State.SetLabel(std::string(kind) + " " + std::to_string(static_cast<int>(size)));
  PerDab(State, static_cast<int64_t>(rec.Dabs.size()));
}

void NibArgs(benchmark::internal::Benchmark* B, int32_t Nibs) {
  for (int32_t n = 0; n < Nibs; ++n)
    for (int32_t s = 0; s < 3; ++s) B->Args({n, s});
}

BENCHMARK(BM_NibDabs)->Apply([](benchmark::internal::Benchmark* B) { NibArgs(B, 6); });
BENCHMARK(BM_PlainDabs)->Apply([](benchmark::internal::Benchmark* B) { NibArgs(B, 4); });

#if defined(QUELDA_HAVE_MYPAINT)
// libmypaint's own dab on its fixed tiled surface (15-bit premultiplied RGBA
// in 64 x 64 tiles), one OpenMP thread. Its cost does not depend on the
// hardness as long as that lies inside (0, 1): 0.5 throughout.
struct TMyPaint {
  TMyPaint() {
    omp_set_num_threads(1);
    Fixed = mypaint_fixed_tiled_surface_new(kFaceW, kFaceH);
    Surface = mypaint_fixed_tiled_surface_interface(Fixed);
  }
  ~TMyPaint() { mypaint_surface_unref(Surface); }
  TMyPaint(const TMyPaint&) = delete;
  TMyPaint& operator=(const TMyPaint&) = delete;
  void Dab(float X, float Y, float R, float Opacity) {
    mypaint_surface_draw_dab(Surface, X, Y, R, 0.78f, 0.35f, 0.16f, Opacity, 0.5f, 1, 1, 0, 0, 0);
  }
  // The tiles that hold rows Top..Bottom cleared, through the surface's own
  // tile requests.
  void ClearRows(int32_t Top, int32_t Bottom) {
    auto* tiled = reinterpret_cast<MyPaintTiledSurface*>(Fixed);
    const int32_t t = tiled->tile_size;
    for (int32_t ty = std::max(Top, 0) / t; ty <= std::min(Bottom, kFaceH - 1) / t; ++ty)
      for (int32_t tx = 0; tx < (kFaceW + t - 1) / t; ++tx) {
        MyPaintTileRequest req;
        mypaint_tile_request_init(&req, 0, tx, ty, FALSE);
        mypaint_tiled_surface_tile_request_start(tiled, &req);
        if (req.buffer) std::memset(req.buffer, 0, sizeof(uint16_t) * 4 * t * t);
        mypaint_tiled_surface_tile_request_end(tiled, &req);
      }
  }
  MyPaintFixedTiledSurface* Fixed = nullptr;
  MyPaintSurface* Surface = nullptr;
};
#endif

// The peer of BM_PlainDabs: libmypaint laying the same recorded dabs (the
// same centres, radii, strengths and count; the pencil's points have no
// dab there and are left out, so the pencil at size 1 has no row) onto the
// same rows cleared the same way, one atomic block per stroke.
void BM_MyPaintDabs(benchmark::State& State) {
  const char* kind = kNibs[State.range(0)];
  const double size = kSizes[State.range(1)];
#if defined(QUELDA_HAVE_MYPAINT)
  const TRecorded rec = Record(kind, size);
  int64_t dabs = 0;
  for (const auto& d : rec.Dabs) dabs += !d.Point;
  if (dabs == 0) {
    State.SkipWithError("the stroke lays points only");
    for (auto _ : State) {
    }
    return;
  }
  TMyPaint mp;
  for (auto _ : State) {
    mp.ClearRows(rec.Top, rec.Bottom);
    mypaint_surface_begin_atomic(mp.Surface);
    for (const auto& d : rec.Dabs)
      if (!d.Point) mp.Dab(d.X, d.Y, d.R, d.A);
    mypaint_surface_end_atomic(mp.Surface, nullptr);
  }
  State.SetLabel(std::string(kind) + " " + std::to_string(static_cast<int>(size)));
  PerDab(State, dabs);
#else
  (void)kind;
  (void)size;
  State.SkipWithError("libmypaint is not installed");
  for (auto _ : State) {
  }
#endif
}
BENCHMARK(BM_MyPaintDabs)->Apply([](benchmark::internal::Benchmark* B) { NibArgs(B, 4); });

// ---- One dab at each radius, ours beside libmypaint's ------------------------------------------
//
//   BM_SoftDab      DrawDabSoft of radius R on the face's 2000 x 1500 ARGB
//                   map, 200 dabs 5 pixels apart along a row, strength 0.9;
//                   softness R / 2 (soft 0: the brush's shape) or R (soft 1:
//                   the pencil's, splotter's and dry point's); nothing is
//                   cleared, so after the first round every pixel is blended
//                   over paint, the dearer case; counter per_dab
//   BM_MyPaintDab   the peer: libmypaint's draw_dab with the same centres,
//                   count, radius and opacity on its fixed tiled surface of
//                   the same size, one atomic block per round

constexpr float kDabRadii[] = {1, 2, 4, 8, 16, 24, 32, 48, 64};
constexpr int32_t kDabCount = 200;

TPointF DabCentre(int32_t I) { return {500.3 + 5.0 * I, 750.6 + 0.25 * (I % 4)}; }

void DabArgs(benchmark::internal::Benchmark* B) {
  B->ArgNames({"radius", "soft"});
  for (float r : kDabRadii)
    for (int32_t s : {0, 1}) B->Args({static_cast<int64_t>(r), s});
}

void BM_SoftDab(benchmark::State& State) {
  const float r = static_cast<float>(State.range(0)), s = State.range(1) ? r : r / 2;
  TPixelMapARGB map;
  map.SetSize(kFaceW, kFaceH);
  map.SetColorARGB(0xFFC85A28u);
  for (auto _ : State) {
    for (int32_t i = 0; i < kDabCount; ++i) {
      const TPointF c = DabCentre(i);
      map.DrawDabSoft(static_cast<float>(c.X), static_cast<float>(c.Y), r, s, 0.9f);
    }
    benchmark::DoNotOptimize(map.Bits());
  }
  PerDab(State, kDabCount);
}
BENCHMARK(BM_SoftDab)->Apply(DabArgs);

void BM_MyPaintDab(benchmark::State& State) {
#if defined(QUELDA_HAVE_MYPAINT)
  const float r = static_cast<float>(State.range(0));
  TMyPaint mp;
  for (auto _ : State) {
    mypaint_surface_begin_atomic(mp.Surface);
    for (int32_t i = 0; i < kDabCount; ++i) {
      const TPointF c = DabCentre(i);
      mp.Dab(static_cast<float>(c.X), static_cast<float>(c.Y), r, 0.9f);
    }
    mypaint_surface_end_atomic(mp.Surface, nullptr);
  }
  PerDab(State, kDabCount);
#else
  State.SkipWithError("libmypaint is not installed");
  for (auto _ : State) {
  }
#endif
}
BENCHMARK(BM_MyPaintDab)->Apply(DabArgs);

// ---- One pointer move on a board ---------------------------------------------------------------

// A pad that gives one nib line.
class TBenchPad : public TQldSondalControl {
public:
  using TQldSondalControl::TQldSondalControl;
  std::string MakeNibLine() override { return Line; }
  std::string Line;
};

// The board: a view whose off-screen shows a mat with a leaf of the
// board's size and the pen face over it; its active nib control is Pad.
class TBenchBoard : public TQldVView, public ISondalBoard {
public:
  using TQldVView::TQldVView;
  TQldSondalCel* TopCel() override { return nullptr; }
  TQldSondalCel* PlaceLeaf(TQueldaPtrOf<TQldSondalCel> Leaf) override { return Mat->AddChild(std::move(Leaf)); }
  bool FindActiveControl(std::string_view, TQldSondalControl*& Control) override {
    Control = Pad;
    return Control != nullptr;
  }
  std::unique_ptr<TPixelMapRGB> SnapshotScreenRect(const TRect&) override { return nullptr; }
  TQldSondalControl* Pad = nullptr;
};

struct TBoardSize {
  int32_t W, H;
};
constexpr TBoardSize kBoards[] = {{1920, 1080}, {4000, 3000}};

void BM_PointerMove(benchmark::State& State) {
  Register();
  const char* kind = kNibs[State.range(0)];
  const TBoardSize b = kBoards[State.range(1)];
  TQueldaPtrOf<TBenchPad> pad = TQuelda::New<TBenchPad>();
  pad->Line = std::string(kind) + " linecol(40,90,200);LineOpacity(0.9);PenSize(8);PenDiffusion(3);";
  TQueldaPtrOf<TBenchBoard> board = TQuelda::New<TBenchBoard>();
  board->Pad = pad.get();
  board->SetSize(b.W, b.H);
  board->SetOrgBoxXYWH(0, 0, b.W, b.H);
  board->SetVisible(true);
  auto* leaf = board->Mat->NewChild<TQldSondalCel>("");
  leaf->SetSize(b.W, b.H);
  TPixelMapARGB* m = leaf->GetPixelMap();
  for (int32_t y = 0; y < b.H; ++y) {
    uint8_t* row = m->ScanLine(y);
    for (int32_t x = 0; x < b.W; ++x) {
      row[4 * x] = static_cast<uint8_t>(x);
      row[4 * x + 1] = static_cast<uint8_t>(y);
      row[4 * x + 2] = static_cast<uint8_t>(x + y);
      row[4 * x + 3] = 255;
    }
  }
  auto* face = board->Mat->NewChild<TQldPenFace>("name(penface);ZOrder(10)");
  face->SetSize(b.W, b.H);
  face->ClearFace(0);
  // The view's buffer at full size, painted once, as the board shows it.
  board->PrepareBuffer(1.0);
  TOffScreen& screen = *board->OffScreen;
  // What the off-screen repaints and presents, counted.
  int64_t presented = 0;
  bool counting = true;
  const auto present = screen.OnPresent;
  screen.OnPresent = [&](const TRect& R) {
    if (counting) presented += int64_t{R.Right - R.Left + 1} * (R.Bottom - R.Top + 1);
    if (present) present(R);
  };
  // The pen goes round a square of 800 pixels about the centre, 100 pixels
  // a move, so that every move is a whole 100 pixels of new stroke.
  std::vector<TPointF> path;
  const double x0 = b.W / 2.0 - 400, y0 = b.H / 2.0 - 400;
  for (int i = 0; i < 8; ++i) path.push_back({x0 + 100 * i, y0});
  for (int i = 0; i < 8; ++i) path.push_back({x0 + 800, y0 + 100 * i});
  for (int i = 0; i < 8; ++i) path.push_back({x0 + 800 - 100 * i, y0 + 800});
  for (int i = 0; i < 8; ++i) path.push_back({x0, y0 + 800 - 100 * i});
  screen.InjectPointing(path[0], 0, false, true, 0, 1.0f, true);
  presented = 0;
  size_t next = 1;
  for (auto _ : State) {
    screen.InjectPointing(path[next], 1, false, true, 0, 1.0f, false);
    next = (next + 1) % path.size();
    if (next == 0) {
      // Each lap on bare face, as a stroke over new paper: the face is
      // cleared and the board repainted, untimed.
      State.PauseTiming();
      counting = false;
      face->ClearFace(0);
      screen.Update();
      counting = true;
      State.ResumeTiming();
    }
  }
  State.counters["presented_px"] =
      benchmark::Counter(static_cast<double>(presented), benchmark::Counter::kAvgIterations);
  State.counters["screen_w"] = screen.Width;
  screen.InjectPointing(path[next], 2, false, false, 0, 1.0f, false);
  State.SetLabel(std::string(kind) + " " + std::to_string(b.W) + "x" + std::to_string(b.H));
  board.reset();
}
BENCHMARK(BM_PointerMove)
    ->Apply([](benchmark::internal::Benchmark* B) {
      for (int32_t n = 0; n < 6; ++n)
        for (int32_t s = 0; s < 2; ++s) B->Args({n, s});
    })
    ->Unit(benchmark::kMicrosecond);

// ---- Stroke files ------------------------------------------------------------------------------

const SondalLib::TStrokes& Strokes() {
  static const SondalLib::TStrokes strokes = [] {
    SondalLib::TStrokes s(100);
    uint32_t seed = 3;
    for (auto& stroke : s)
      for (int i = 0; i < 1000; ++i) {
        seed = seed * 134775813u + 1;
        stroke.push_back({100 + (seed >> 20) / 3.0, 50 + (seed & 0xFFFFF) / 700.0, (seed >> 8 & 0xFFFF) / 65535.0f});
      }
    return s;
  }();
  return strokes;
}

std::string TempFile(const char* Name) { return (fs::temp_directory_path() / Name).string(); }

// The plain loop: the same lines through std::to_chars.
std::string PlainText(const SondalLib::TStrokes& S) {
  std::string out;
  out.reserve(64 + 100 * 4 + 100000 * 32);
  out += "System=Quelda\r\nversion=1.0\r\ndrafter=Stroke\r\nLevel=Raw\r\nstrokes\r\n";
  char buf[64];
  for (const auto& stroke : S) {
    for (const auto& p : stroke) {
      out.append(buf, std::to_chars(buf, buf + sizeof buf, p.X, std::chars_format::fixed, 4).ptr);
      out += ',';
      out.append(buf, std::to_chars(buf, buf + sizeof buf, p.Y, std::chars_format::fixed, 4).ptr);
      out += ',';
      out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<double>(p.P), std::chars_format::fixed, 5).ptr);
      out += "\r\n";
    }
    out += "..\r\n";
  }
  return out;
}

void BM_SaveStrokes(benchmark::State& State) {
  const std::string file = TempFile("quelda-bench-strokes.strk");
  for (auto _ : State) SondalLib::SaveStrokes(Strokes(), file);
  fs::remove(file);
  State.SetItemsProcessed(State.iterations() * 100000);
}
BENCHMARK(BM_SaveStrokes)->Unit(benchmark::kMillisecond);

void BM_PlainStrokes(benchmark::State& State) {
  const std::string file = TempFile("quelda-bench-plain.strk");
  for (auto _ : State) {
    const std::string text = PlainText(Strokes());
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
      State.SkipWithError("cannot write");
      break;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  fs::remove(file);
  State.SetItemsProcessed(State.iterations() * 100000);
}
BENCHMARK(BM_PlainStrokes)->Unit(benchmark::kMillisecond);

void BM_StrokeText(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(SondalLib::StrokeFileText(Strokes()));
  State.SetItemsProcessed(State.iterations() * 100000);
}
BENCHMARK(BM_StrokeText)->Unit(benchmark::kMillisecond);

void BM_PlainText(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(PlainText(Strokes()));
  State.SetItemsProcessed(State.iterations() * 100000);
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
