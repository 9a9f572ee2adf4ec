// The painting pads, each beside the work it cannot do without:
//  - SetSize of the cutter and the Dorvane pad (the whole fixed layout,
//    built anew) beside a plain reference: a view of the same size whose
//    scene gets the same numbers of buttons and pictures by setters, at
//    made-up places, without layout (and the title text where the pad has
//    one);
//  - a polygon cut of about 1000 x 1000 on a 2000 x 1500 board, from the
//    release on the polygon face to the developed leaf (COLOR, A+S, D3 on
//    the cutter), beside RenderToCel of the same polygon and Develop of the
//    same leaf run alone.
// One thread; files in a temporary folder.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BoardBench.h"
#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibPaintPads.h"
#include "board/SondalLibPolyFace.h"
#include "foundation/Low.h"
#include "foundation/QldIoPictures.h"
#include "items/QldPoly.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() { return BoardBench::Folder("quelda-paintpads-bench"); }

using BoardBench::Register;

// ---- SetSize ------------------------------------------------------------------------------------

template <class TPad>
void PadSetSize(benchmark::State& State) {
  Register();
  auto pad = TQuelda::New<TPad>();
  for (auto _ : State) pad->SetSize(200, 200);
  int64_t items = 0;
  pad->Scene()->ForEachInTree([&](TQuelda*) { ++items; });
  State.counters["items"] = static_cast<double>(items);
}
BENCHMARK_TEMPLATE(PadSetSize, TQldCutterPad)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(PadSetSize, TQldDorvanePad)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a pad's scene holds besides its root and title: each button's size
// and caption, each other picture's size, and whether a title text is
// drawn.
struct TContents {
  int32_t W = 0, H = 0;
  struct TButton {
    int32_t W, H;
    std::string Caption;
  };
  std::vector<TButton> Buttons;
  std::vector<TPoint> Pictures;
  bool TitleText = false;
};

template <class TPad>
TContents ContentsOf() {
  Register();
  auto pad = TQuelda::New<TPad>();
  pad->SetSize(200, 200);
  TContents c;
  c.W = pad->GetWidth();
  c.H = pad->GetHeight();
  // The cutter's title text is the first picture after its title.
  c.TitleText = std::is_same_v<TPad, TQldCutterPad>;
  TQuelda* text = c.TitleText ? pad->GetTitle()->NextSibling() : nullptr;
  pad->Scene()->ForEachInTree([&](TQuelda* Q) {
    if (Q == pad->Scene() || Q == pad->GetTitle() || Q == text) return;
    if (auto* b = dynamic_cast<TQldBtn*>(Q))
      c.Buttons.push_back({b->GetWidth(), b->GetHeight(), b->Caption});
    else
      c.Pictures.push_back({Q->GetWidth(), Q->GetHeight()});
  });
  return c;
}

// The reference: a plain view of the pad's size, its scene emptied, a title
// picture filled with one colour, the title text where the pad has one,
// and buttons of the pad's sizes and captions (named, sized, placed,
// captioned, toggled and drawn by their setters) and pictures of its
// pictures' sizes, all in one list at made-up places.
template <class TPad>
void PadSetSizePeer_Setters(benchmark::State& State) {
  const TContents c = ContentsOf<TPad>();
  auto view = TQuelda::New<TQldVView>();
  for (auto _ : State) {
    view->SetSize(c.W, c.H);
    view->Mat->DeleteChildren();
    auto* title = view->Mat->NewChild<TQldImg>();
    title->SetSize(c.W, c.H);
    title->Map->SetColor(0xA0A0A0);
    title->Map->Clear();
    if (c.TitleText) view->Mat->NewChild<TQldImg>()->RenderText(90, 30, "Leaf");
    int32_t i = 0;
    for (const TContents::TButton& d : c.Buttons) {
      auto* b = view->Mat->NewChild<TQldBtn>();
      b->Name = "button";
      b->SetSize(d.W, d.H);
      b->SetPosF(4 + (i % 4) * 46, 4 + (i / 4) * 22);
      b->SetCaption(d.Caption);
      b->SetToggle(TQldBtn::RadioButton);
      b->SetDown(i == 0);
      ++i;
    }
    for (const TPoint& d : c.Pictures) {
      auto* p = view->Mat->NewChild<TQldCel>();
      p->SetSize(d.X, d.Y);
      p->SetPosF(i++, 0);
    }
    view->Mat->Refresh();
  }
  State.counters["buttons"] = static_cast<double>(c.Buttons.size());
  State.counters["pictures"] = static_cast<double>(c.Pictures.size());
}
BENCHMARK_TEMPLATE(PadSetSizePeer_Setters, TQldCutterPad)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(PadSetSizePeer_Setters, TQldDorvanePad)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- A polygon cut ----------------------------------------------------------------------------

// A hand's outline of about 1000 x 1000 around (1000, 750) of the picture:
// once round, then out across its own start, which closes it.
std::vector<TPointF> Outline() {
  std::vector<TPointF> p;
  const int n = 600;
  for (int i = 0; i < n; ++i) {
    const double a = 0.1 + (2 * M_PI - 0.1) * i / n;
    const double r = 500 + 8 * std::sin(7 * a);
    p.push_back({1000 + r * std::cos(a), 750 + r * std::sin(a)});
  }
  for (int i = 0; i <= 12; ++i) {
    const double a = -0.05 + 0.03 * i, r = 470 + 6.0 * i;
    p.push_back({1000 + r * std::cos(a), 750 + r * std::sin(a)});
  }
  return p;
}

std::string Jpeg() {
  const std::string path = (Folder() / "cut.jpg").string();
  if (!fs::exists(path)) {
    TPixelMapRGB m;
    m.SetSize(2000, 1500);
    BoardBench::Paint(m);
    QldIo::SavePixelMap(m, path);
  }
  return path;
}

// A board of the 2000 x 1500 picture in an outer scene with a cutter
// connected to it (COLOR, A+S, D3 down).
struct TCutScene {
  TCutScene() {
    Register();
    Outer = TQuelda::New();
    Board = Outer->NewChild<TQldSondal>("");
    fs::remove_all(Folder() / "cut.sndl");
    if (!Board->Open(Jpeg())) return;
    Cutter = Outer->NewChild<TQldCutterPad>("");
    Cutter->SetSize(200, 600);
    SondalLib::FindButton(Cutter->Scene(), "Air", "A+S")->Press();
    Link.Connect(Cutter->Node.get(), Board->Node.get());
    Face = dynamic_cast<TQldPolyFace*>(Board->SceneItem("polyface"));
  }
  ~TCutScene() { Link.Disconnect(); }
  void Send(TPointF P, uint8_t Kind) {
    const double m = Board->Margin;
    Board->OffScreen->InjectPointing(TPointF{P.X + m, P.Y + m}, Kind, false, Kind <= 1, 0, -1, Kind == 0);
  }
  // Every leaf off the board again.
  void Clear() {
    std::vector<TQuelda*> leaves;
    Board->Scene()->ForEachInTree([&](TQuelda* Q) {
      if (SondalLib::AsLeaf(Q)) leaves.push_back(Q);
    });
    for (auto it = leaves.rbegin(); it != leaves.rend(); ++it) TQuelda::DeleteItem(*it);
  }
  TQueldaPtr Outer;
  TQldSondal* Board = nullptr;
  TQldCutterPad* Cutter = nullptr;
  TQldPolyFace* Face = nullptr;
  TConnector Link;
};

void PolygonCut(benchmark::State& State) {
  TCutScene s;
  if (!s.Face) {
    State.SkipWithError("no board");
    return;
  }
  const std::vector<TPointF> outline = Outline();
  for (auto _ : State) {
    State.PauseTiming();
    Low::ResetRandomForTests(0);
    s.Send(outline.front(), 0);
    for (size_t i = 1; i + 1 < outline.size(); ++i) s.Send(outline[i], 1);
    State.ResumeTiming();
    s.Send(outline.back(), 2);
    State.PauseTiming();
    int32_t leaves = 0;
    s.Board->Scene()->ForEachInTree([&](TQuelda* Q) { leaves += SondalLib::AsLeaf(Q) != nullptr; });
    if (leaves != 2) State.SkipWithError("no developed leaf");
    s.Clear();
    State.ResumeTiming();
  }
}
BENCHMARK(PolygonCut)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same polygon rendered into a leaf by a polygon drafter, the leaf put
// on the board with the cutter's script, and developed: nothing of the
// pointer, the face or the pads.
void PolygonCutPeer_RenderToCelAndDevelop(benchmark::State& State) {
  TCutScene s;
  if (!s.Face) {
    State.SkipWithError("no board");
    return;
  }
  const std::vector<TPointF> outline = Outline();
  const std::string script = s.Cutter->BuildLeafScript();
  auto poly = TQuelda::New<TQldPoly>();
  poly->SetScript("polygon;");
  poly->SetFaceColor(s.Face->FaceColor);
  poly->SetFaceOpacity(1.0f);
  for (auto _ : State) {
    State.PauseTiming();
    Low::ResetRandomForTests(0);
    for (const TPointF& p : outline) poly->Poly.AddSmoothPoint(static_cast<float>(p.X), static_cast<float>(p.Y));
    State.ResumeTiming();
    auto cel = TQuelda::New<TQldSondalCel>();
    if (!poly->RenderToCel(*cel)) State.SkipWithError("nothing rendered");
    TQldSondalCel* leaf = s.Board->PlaceLeaf(std::move(cel));
    leaf->MakeFound();
    leaf->SetScript(script);
    if (!leaf->Develop(false)) State.SkipWithError("not developed");
    State.PauseTiming();
    s.Clear();
    State.ResumeTiming();
  }
}
BENCHMARK(PolygonCutPeer_RenderToCelAndDevelop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
