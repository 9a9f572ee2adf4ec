// What a layout of about 1 MB aimed at the scene can cost, each case timed
// and its peak memory measured in a child process (bench/InputCost.h):
//
//   BM_LinkList/0       a layout of two pictures and as many links from the
//                       first to the second as 1 MB holds, read
//   BM_LinkList/1       one move of the picture every link ends at (each of
//                       its links invalidated)
//   BM_LinkList/2       the picture graph's XML of that scene
//   BM_InitTree         a layout of empty stems, each with a seat in its
//                       group, read; the painter attached; "inittree"
//                       deleting them all
//   BM_KindLines/K/S    1 MB of lines of one board or painter kind K (its
//                       index in kKinds) in the shape S (kShapes), read as
//                       a layout and painted once on a 1000 x 1000 screen
//   BM_PlainRead        the peer: the bytes of a 1 MB layout read whole
//
// The layouts name no picture file of the folder: every picture item is
// made, none is decoded.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Program.h"
#include "bench/InputCost.h"
#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIoFiles.h"
#include "items/SimpleQueldePbox.h"

namespace {

using InputCost::Repeated;
using InputCost::Report;

std::string g_dir;

void SetUpOnce() {
  if (!g_dir.empty()) return;
  g_dir = InputCost::ScratchHome("quelda_scene_input_bench");
  Program::RegisterUnits();
}

// A layout file in its own folder Name: inside the floating mat, Head, then
// Line repeated up to about 1 MB (none for an empty Line).
std::string WriteLayout(const std::string& Name, const std::string& Head, const std::string& Line) {
  const std::string folder = g_dir + "/" + Name;
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/quelda01.qld2";
  const std::string head = std::string(TFolderView2::LayoutOpenMarker) + "\r\nQldMat name(floatingmat);\r\n{\r\n" + Head;
  const std::string tail = "}\r\n" + std::string(TFolderView2::LayoutCloseMarker) + "\r\n";
  QldIo::WriteStringToFile(Line.empty() ? head + tail : Repeated(head, Line, tail), file);
  return file;
}

std::unique_ptr<TFolderView2> NewCanvas(const std::string& File) {
  auto view = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
  view->Folder = std::filesystem::path(File).parent_path().string();
  return view;
}

// ---- Links on one picture ---------------------------------------------------------

void BM_LinkList(benchmark::State& State) {
  SetUpOnce();
  const std::string file =
      WriteLayout("links", "  QldViPack name(imgfile);file(\"a.png\");orgbox(0,0,80,60,1);\r\n"
                           "  QldViPack name(imgfile);file(\"b.png\");orgbox(200,0,280,60,1);\r\n",
                  "  QldLink name(link);LinkFrom(\"a.png\");LinkTo(\"b.png\");\r\n");
  const int64_t what = State.range(0);
  std::unique_ptr<TFolderView2> view;
  TQuelda* picture = nullptr;
  if (what > 0) {
    view = NewCanvas(file);
    view->ReadLayoutFile(file);
    picture = view->Root->FindById("b.png");
    if (!picture) {
      State.SkipWithError("the layout was not read");
      return;
    }
  }
  double x = 0;
  Report(State, file, [&] {
    if (what == 0) {
      std::unique_ptr<TFolderView2> v = NewCanvas(file);
      benchmark::DoNotOptimize(v->ReadLayoutFile(file));
    } else if (what == 1) {
      x = x == 0 ? 1 : 0;
      picture->MoveToF(200 + x, 0);
    } else {
      std::string xml;
      view->BuildVindleGraphXml(xml);
      benchmark::DoNotOptimize(xml.data());
    }
  });
}
BENCHMARK(BM_LinkList)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- Empty stems cleared by "inittree" ------------------------------------------------

void BM_InitTree(benchmark::State& State) {
  SetUpOnce();
  // Each stem heads a group holding only a seat: no picture, so it goes.
  std::string stems;
  for (int i = 0; i < 20000 && stems.size() < InputCost::kBytes - 200; i += 2) {
    char s[256];
    std::snprintf(s, sizeof s,
                  "  QldStem name(Stem);file(\"cntrl%05d.quelde\");control(\"cntrl%05d.quelde\");StemType(\"t\");\r\n"
                  "  QldStemSeat name(StemSeat);file(\"cntrl%05d.quelde\");control(\"cntrl%05d.quelde\");\r\n",
                  i + 1, i + 1, i + 2, i + 1);
    stems += s;
  }
  const std::string file = WriteLayout("stems", stems, "");
  Report(State, file, [&] {
    std::unique_ptr<TFolderView2> view = NewCanvas(file);
    view->ReadLayoutFile(file);
    view->AttachRootPainter();
    view->ExecuteCommand("parser=sondal2\r\ncommand=inittree\r\n");
    benchmark::DoNotOptimize(view->FloatingMat()->FirstChild());
  });
}
BENCHMARK(BM_InitTree)->Unit(benchmark::kMillisecond);

// ---- Lines of the board's and the painter's kinds -------------------------------------

const char* const kKinds[] = {
    // The scene painter's.
    "QldVPenFace", "QldVPolyFace", "QldSndlVCel", "TQldSndlVImg", "TQldCelPainter", "QldVNibPencil",
    "QldVNibSplotter", "QldVNibBrush1", "QldVNibDryPoint", "QldVNibBlotBr", "QldVNibFinger", "TQldUI",
    "QldStem", "QldStemSeat", "TQldRootPainter",
    // The board's.
    "QldCColor", "QldColChip", "QldBtn", "QldSondal", "QldSondalPad", "QldPalPad", "QldCutterPad",
    "QldMediumChip", "QldSndlCel", "QldComposer", "QldChunkerPad", "TQldSndlImg", "QldPenFace", "QldPolyFace",
    "QldStrokePad", "QldDorvanePad", "QldNibPencil", "QldNibSplotter", "QldNibBrush1", "QldNibDryPoint",
    "QldNibBlotBr", "QldNibFinger"};
const char* const kShapes[] = {"size(200,200);", "size(16384,16384);", "size(200,200);orgbox(0,0,900,900,1);"};

void BM_KindLines(benchmark::State& State) {
  SetUpOnce();
  const std::string kind = kKinds[State.range(0)];
  const std::string shape = kShapes[State.range(1)];
  State.SetLabel(kind + " " + shape);
  const std::string file = WriteLayout("kinds/" + kind + std::to_string(State.range(1)), "",
                                       "  " + kind + " " + shape + "\r\n");
  Report(State, file, [&] {
    std::unique_ptr<TFolderView2> view = NewCanvas(file);
    view->ReadLayoutFile(file);
    view->Screen->SetSize(1000, 1000);
    view->Screen->Paint(view->Screen->GetClientRect());
    benchmark::DoNotOptimize(view->FloatingMat()->FirstChild());
  });
}
BENCHMARK(BM_KindLines)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int64_t>(std::size(kKinds)) - 1, 1),
                   benchmark::CreateDenseRange(0, static_cast<int64_t>(std::size(kShapes)) - 1, 1)})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- The peer ------------------------------------------------------------------------

void BM_PlainRead(benchmark::State& State) {
  SetUpOnce();
  InputCost::ReportPlainRead(State, WriteLayout("plain", "", "  Quelde name(a);\r\n"));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
