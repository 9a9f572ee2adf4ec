// What a hostile file of about 1 MB can cost each reader of outside input:
// the folder option file and the settings file (INI), a layout, an item
// file, a tree file of views, pictures, cels and meshes (read and then
// painted once, as a scene is shown), a key block, a mesh file, a picture
// graph, the remote time table and the upload list of an output folder. Each case is timed, and its
// peak memory is measured in a child process that reads the file once
// (counter "peak_MiB": the child's peak resident memory above that of a
// child that reads nothing). The peer of each reader is a plain read of the
// same bytes (ReadWholeFile), which every reader must do at least.
//
// The files are the worst shapes found for each reader: lines as short as
// the format allows (blank lines, "a=" keys, "[s]" sections, braces), and
// for item trees the lines that ask for the most (views loading views,
// pictures and cels of the largest size, meshes of the most divisions).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppSettings.h"
#include "app/FolderOptions.h"
#include "app/FtpUpload.h"
#include "app/TimeTable.h"
#include "bench/InputCost.h"
#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
#include "foundation/KeyBlock.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "items/OnScreen.h"
#include "items/QldDrafter.h"
#include "items/QldMeshDraft.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"
#include "platform/XmlDocument.h"

namespace {

using InputCost::kBytes;
using InputCost::Repeated;
using InputCost::Report;

std::string g_dir;

void SetUpOnce() {
  if (!g_dir.empty()) return;
  g_dir = InputCost::ScratchHome("quelda_outside_bench");
  std::filesystem::create_directories(g_dir + "/config/ORMIELAB");
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
}

std::string Write(const std::string& Name, const std::string& Text) {
  const std::string path = g_dir + "/" + Name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  QldIo::WriteStringToFile(Text, path);
  return path;
}

// ---- INI: the option file and the settings file ----------------------------------

const char* const kIniShapes[] = {"\n", "a=\n", "[s]\n", "[FolderSettings]\n", "Resume=1\n"};

std::string IniText(int Shape) {
  return Repeated(Shape == 1 || Shape == 4 ? "[FolderSettings]\n" : "", kIniShapes[Shape], "");
}

void BM_OptionFileRead(benchmark::State& State) {
  SetUpOnce();
  const std::string folder = g_dir + "/opt" + std::to_string(State.range(0));
  const std::string file = Write("opt" + std::to_string(State.range(0)) + "/vindle.qlc", IniText(State.range(0)));
  Report(State, file, [&] {
    FolderOptions::TOptFolder f;
    FolderOptions::TOptHtml h;
    FolderOptions::TOptFtp t;
    benchmark::DoNotOptimize(FolderOptions::ReadFolderOptions(folder, f, h, t));
  });
}
BENCHMARK(BM_OptionFileRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The dialog's OK: the file read, every key written, the file written.
void BM_OptionFileWrite(benchmark::State& State) {
  SetUpOnce();
  const std::string text = IniText(State.range(0));
  const std::string file = Write("optw/vindle.qlc", text);
  // The file put back each time (a plain write, about a millisecond).
  Report(State, file, [&] {
    QldIo::WriteStringToFile(text, file);
    benchmark::DoNotOptimize(FolderOptions::WriteOptFolder(file, FolderOptions::TOptFolder{}));
  });
}
BENCHMARK(BM_OptionFileWrite)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_SettingsFileRead(benchmark::State& State) {
  SetUpOnce();
  const std::string file = Write("config/ORMIELAB/Quelda.ini",
                                 Repeated(State.range(0) == 1 ? "[Velmoren]\n" : "", kIniShapes[State.range(0)], ""));
  Report(State, file, [&] {
    AppSettings::TAppSettings s;
    benchmark::DoNotOptimize(AppSettings::ReadRegistry(s, AppSettings::TWindowBounds{}));
  });
}
BENCHMARK(BM_SettingsFileRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- Layouts ----------------------------------------------------------------------

// After one item line, so that the block is not empty.
const char* const kLayoutShapes[] = {"\n", "{\n", "}\n", "Quelde\n", "Quelde\n{\n", "//\n"};

void BM_LayoutRead(benchmark::State& State) {
  SetUpOnce();
  const std::string folder = g_dir + "/layout" + std::to_string(State.range(0));
  const std::string file = Write("layout" + std::to_string(State.range(0)) + "/quelda01.qld2",
                                 Repeated(std::string(TFolderView2::LayoutOpenMarker) + "\r\nQuelde name(a)\n",
                                          kLayoutShapes[State.range(0)],
                                          std::string(TFolderView2::LayoutCloseMarker) + "\r\n"));
  Report(State, file, [&] {
    TFolderView2 view(std::make_unique<TNoControl>(), nullptr, nullptr);
    view.Folder = folder;
    benchmark::DoNotOptimize(view.ReadLayoutFile(file));
  });
}
BENCHMARK(BM_LayoutRead)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// ---- Item files -------------------------------------------------------------------

// 0: a picture of the largest size asked again and again; 1: meshes of the
// most divisions; 2: statements of the base; 3: lines the value lookup walks
// past before the class line.
std::string ItemFileText(int Shape) {
  switch (Shape) {
  case 0:
    return Repeated("<quelde>\r\nClass=QldImg\r\nDefaultParam=", "size(16384,16384);", "\r\n</quelde>\r\n");
  case 1:
    return Repeated("<quelde>\r\nClass=QldMeshDr\r\nDefaultParam=", "foundmesh(256,256);", "\r\n</quelde>\r\n");
  case 2:
    return Repeated("<quelde>\r\nClass=Quelde\r\nDefaultParam=", "posf(1,2);", "\r\n</quelde>\r\n");
  default:
    return Repeated("<quelde>\r\n", "a=\r\n", "Class=Quelde\r\nDefaultParam=size(5,5)\r\n</quelde>\r\n");
  }
}

void BM_ItemFileRead(benchmark::State& State) {
  SetUpOnce();
  const std::string folder = g_dir + "/items" + std::to_string(State.range(0));
  const std::string file =
      Write("items" + std::to_string(State.range(0)) + "/thing.quelde", ItemFileText(static_cast<int>(State.range(0))));
  Report(State, file, [&] {
    TFolderView2 view(std::make_unique<TNoControl>(), nullptr, nullptr);
    view.Folder = folder;
    view.FloatingMat()->SetFolder(folder);
    benchmark::DoNotOptimize(view.LoadItemFile(file));
  });
}
BENCHMARK(BM_ItemFileRead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ---- Item trees that ask for much -----------------------------------------------

// A screen that keeps nothing it is shown.
class TSinkScreen : public TOnScreen {
public:
  TSinkScreen() { FitMode = 0; }
  void Present(TPixelMapRGB&, const TRect&) override {}
};

// 0: views naming the same small tree file (each shown 1000 x 1000);
// 1: views nested 4 a file, 8 deep (one file per depth);
// 2: pictures of the largest size; 3: cels of the largest size;
// 4: meshes of the most divisions; 5: plain items of the largest size one
// unit off the origin, so that none covers the whole screen.
std::string TreeFile(int Shape) {
  const std::string dir = "tree" + std::to_string(Shape) + "/";
  switch (Shape) {
  case 0:
    Write(dir + "inner.qld", "QldMat col(1,2,3)\n");
    return Write(dir + "top.qld", Repeated("QldMat size(2000,2000)\n{\n",
                                           "QldVView file(inner.qld);orgbox(0,0,1000,1000,1)\n", "}\n"));
  case 1: {
    for (int d = 0; d < 8; ++d) {
      std::string text = "QldMat size(1000,1000)\n{\n";
      for (int i = 0; i < 4; ++i) text += "QldVView file(d" + std::to_string(d + 1) + ".qld);orgbox(0,0,500,500,1)\n";
      Write(dir + "d" + std::to_string(d) + ".qld", text + "}\n");
    }
    Write(dir + "d8.qld", "QldMat size(10,10)\n");
    return g_dir + "/" + dir + "d0.qld";
  }
  case 2:
    return Write(dir + "top.qld", Repeated("QldMat size(2000,2000)\n{\n", "QldImg size(16384,16384)\n", "}\n"));
  case 3:
    return Write(dir + "top.qld",
                 Repeated("QldMat size(2000,2000)\n{\n", "QldVCel col(1,2,3);size(16384,16384)\n", "}\n"));
  case 4:
    return Write(dir + "top.qld",
                 Repeated("QldMat size(2000,2000)\n{\n", "QldMeshDr foundmesh(256,256)\n", "}\n"));
  default:
    return Write(dir + "top.qld",
                 Repeated("QldMat size(2000,2000)\n{\n", "Quelde pos(1,1);size(16384,16384)\n", "}\n"));
  }
}

void BM_TreeReadAndPaint(benchmark::State& State) {
  SetUpOnce();
  const std::string file = TreeFile(static_cast<int>(State.range(0)));
  Report(State, file, [&] {
    TQueldaPtr root = TQuelda::New<TQldMat>();
    TSinkScreen screen;
    screen.SetRoot(root.get());
    screen.SetSize(1000, 1000);
    root->LoadTreeFromFile(file);
    screen.Paint(screen.GetClientRect());
    benchmark::DoNotOptimize(root.get());
  });
}
BENCHMARK(BM_TreeReadAndPaint)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// ---- Other readers of a folder's files -----------------------------------------

// 0: a key block of short fields; 1: a mesh file of the most divisions and
// lines that are no tags; 2: a picture graph of many leaves (parsed, then
// read into a canvas's leaves).
void BM_FolderFileRead(benchmark::State& State) {
  SetUpOnce();
  const int shape = static_cast<int>(State.range(0));
  const std::string name = shape == 0 ? "keys.txt" : shape == 1 ? "mesh.msh" : "vindlegraph.xml";
  std::string text;
  if (shape == 0)
    text = Repeated("<qldkeys>\n", "k=v\n", "</qldkeys>\n");
  else if (shape == 1)
    text = Repeated("System=Quelda\nversion=1.0\ndrafter=FaceMesh\nxdiv=256\nydiv=256\nMeshData\n", "x\n", "");
  else
    text = Repeated("<VindleGraph>", "<leaf id=\"a.png\"/>", "</VindleGraph>");
  const std::string file = Write("other/" + name, text);
  Report(State, file, [&] {
    if (shape == 0) {
      std::string bytes;
      Low::ReadWholeFile(file, bytes);
      benchmark::DoNotOptimize(KeyBlock::ReadFields(bytes));
    } else if (shape == 1) {
      TQueldaPtr mesh = TQuelda::New<TQldMeshDraft>();
      benchmark::DoNotOptimize(static_cast<TQldMeshDraft*>(mesh.get())->LoadMeshFile(file));
    } else {
      std::string bytes;
      Low::ReadWholeFile(file, bytes);
      TXmlDocument doc;
      if (!doc.LoadFromText(bytes)) return;
      TFolderView2 view(std::make_unique<TNoControl>(), nullptr, nullptr);
      view.Folder = g_dir + "/other";
      benchmark::DoNotOptimize(view.ReadVindleGraph(doc.DocumentElement(), view.Leaves.get()));
    }
  });
}
BENCHMARK(BM_FolderFileRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- The remote time table --------------------------------------------------------

const char* const kTableShapes[] = {"1 a\n", "x\n", "\n", "5 http://example.org/g.xml ; comment\n"};

void BM_TimeTableParse(benchmark::State& State) {
  SetUpOnce();
  const std::string text = Repeated("", kTableShapes[State.range(0)], "");
  const std::string file = Write("table" + std::to_string(State.range(0)) + ".txt", text);
  Report(State, file, [&] { benchmark::DoNotOptimize(TimeTable::Parse(text)); });
}
BENCHMARK(BM_TimeTableParse)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ---- The upload list --------------------------------------------------------------

// Unique names as short as they come: "0", "1", ... "zz", ... after Prefix,
// one a line, up to about kBytes.
std::string ShortNames(const std::string& Head, const std::string& Prefix) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s = Head;
  for (uint64_t i = 0; s.size() < kBytes - 16; ++i) {
    s += Prefix;
    uint64_t v = i;
    do {
      s += digits[v % 62];
      v /= 62;
    } while (v);
    s += '\n';
  }
  return s;
}

// The list of an output folder as its first load reads it. 0: unique short
// names; 1: one name again and again; 2: lines that are no plain names; 3:
// names of many segments; 4: the list older versions left in the output
// folder, of unique short names beginning with "#" (read, taken over into
// the program's own list, and removed).
void BM_UploadListRead(benchmark::State& State) {
  SetUpOnce();
  const int shape = static_cast<int>(State.range(0));
  const std::string out = g_dir + "/upload" + std::to_string(shape);
  std::filesystem::create_directories(out);
  const std::string head = FtpUpload::FormatList(out, {});
  std::string text;
  switch (shape) {
  case 0: text = ShortNames(head, ""); break;
  case 1: text = Repeated(head, "a\n", ""); break;
  case 2: text = Repeated(head, "../a\n/b\n", ""); break;
  case 3: text = Repeated(head, "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p\n", ""); break;
  default: text = ShortNames("# Quelda: files still to upload\n", "#"); break;
  }
  FtpUpload::TPendingList list(out);
  const std::string file = shape == 4 ? out + "/" + FtpUpload::OldListName : list.FileName();
  Write(file.substr(g_dir.size() + 1), text);
  // The old list goes with each load: its size from a copy.
  const std::string sized = shape == 4 ? Write("upload4-copy.txt", text) : file;
  Report(State, sized, [&] {
    if (shape == 4) {
      // The old list put back and the program's own removed (plain steps).
      std::filesystem::remove(list.FileName());
      Low::SafeWriteFile(file, text, false);
    }
    FtpUpload::TPendingList l(out);
    l.Load();
    benchmark::DoNotOptimize(l.Names().size());
  });
}
BENCHMARK(BM_UploadListRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// ---- The peer: the bytes read whole ---------------------------------------------

void BM_PlainRead(benchmark::State& State) {
  SetUpOnce();
  InputCost::ReportPlainRead(State, Write("plain.txt", Repeated("", "\n", "")));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
