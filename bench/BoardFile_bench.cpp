// What a hostile board file of about 1 MB can cost: a picture's board folder
// holds it, and the board opens the picture (the file read into a scene,
// the faces made), paints itself once as it is shown, and saves. Each shape
// is timed from the open to the paint; the save is timed once beside it
// ("save_ms"), and the peak memory of open, paint and save together is
// measured in a child process (counter "peak_MiB", above what a child that
// does nothing holds). The peer is a plain read of the same bytes
// (ReadWholeFile), which the board must do at least.
//
// The shapes are the worst found for the board: lines as short as the
// format allows (blank lines, braces, comments), as many items as a board
// file may hold asking for the most (leaves, faces, boards, views and
// pictures of the largest size, meshes of the most divisions, chunk leaves),
// and one leaf whose single line, statement or chunk name is the whole
// file. The picture is small, so that what is measured is what the file
// asks for.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/BoardBench.h"
#include "bench/PeakMemory.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibFolder.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "platform/Dialogs.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBytes = 1000000;
constexpr std::string_view kHead =
    "QldMat name(matbase)\n{\n  QldMat name(floatingmat)\n  {\n    QldImg name(org);file(rose.jpg)\n";
constexpr std::string_view kTail = "  }\n}\n";

// The lines Line(0), Line(1), ... up to about kBytes (at most Count of
// them) between kHead and kTail; what room is left after Count lines goes
// to blank lines.
std::string Lines(const std::function<std::string(int64_t)>& Line, int64_t Count) {
  std::string s(kHead);
  for (int64_t i = 0; i < Count; ++i) {
    const std::string line = Line(i);
    if (s.size() + line.size() + kTail.size() > kBytes) break;
    s += line;
  }
  if (s.size() + kTail.size() < kBytes) s.append(kBytes - s.size() - kTail.size(), '\n');
  return s + std::string(kTail);
}

// Line repeated up to about kBytes (at most Count times), as Lines.
std::string Repeated(const std::string& Line, int64_t Count = INT64_MAX) {
  return Lines([&](int64_t) { return Line; }, Count);
}

// One item line between kHead and kTail: Start, Statement repeated to about
// kBytes in all, End.
std::string OneLine(const std::string& Start, const std::string& Statement, const std::string& End) {
  std::string s = std::string(kHead) + "    " + Start;
  while (s.size() + Statement.size() + End.size() + kTail.size() + 1 < kBytes) s += Statement;
  return s + End + "\n" + std::string(kTail);
}

// As many items as a board file may hold, with what each line asks for.
std::string Items(const std::string& Line) { return Repeated("    " + Line + "\n", TQldSondal::MaxBoardItems - 8); }

struct TShape {
  const char* Name;
  std::function<std::string()> Text;
};

const TShape kShapes[] = {
    {"blank_lines", [] { return Repeated("\n"); }},
    {"open_braces", [] { return Repeated("{\n"); }},
    {"close_braces", [] { return Repeated("}\n"); }},
    {"comments", [] { return Repeated("//\n"); }},
    {"plain_items", [] { return Items("Quelde posf(1,2);posf(1,2);posf(1,2);posf(1,2);posf(1,2)"); }},
    {"nested_items", [] { return Repeated("Quelde\n{\n", TQldSondal::MaxBoardItems - 8); }},
    {"leaves_largest", [] { return Items("QldSndlCel size(16384,16384);Synth(W);Diffusion(0.9)"); }},
    // Each leaf of a file of its own: a board file naming one file twice
    // is refused.
    {"leaves_files",
     [] {
       return Lines([](int64_t I) { return "    QldSndlCel file(cel" + std::to_string(I) + ".png);size(4096,4096)\n"; },
                    TQldSondal::MaxBoardItems - 8);
     }},
    {"chunk_leaves", [] { return Items("QldSndlCel SproutCmd(Chunk);CelState(Script);ChunkName(\",\"x)"); }},
    {"meshes", [] { return Items("QldMeshDr foundmesh(256,256)"); }},
    {"small_meshes", [] { return Items("QldMeshDr foundmesh(2,2)"); }},
    {"pen_faces", [] { return Items("QldPenFace size(16384,16384)"); }},
    {"poly_faces", [] { return Items("QldPolyFace size(16384,16384)"); }},
    {"boards", [] { return Items("QldSondal size(16384,16384)"); }},
    {"views", [] { return Items("QldVView size(4096,4096)"); }},
    {"pictures", [] { return Items("QldImg size(16384,16384)"); }},
    {"one_long_line", [] { return OneLine("QldSndlCel ", "posf(1,2);", ""); }},
    {"one_long_name", [] { return OneLine("QldSndlCel ChunkName(\"", "a", "\")"); }},
    {"one_long_file", [] { return OneLine("QldSndlCel file(", "a/", "x.png)"); }},
};

// The picture rose.jpg of shape Index with the board file Text in its
// board folder; the picture's path.
std::string Picture(int64_t Index, const std::string& Text) {
  BoardBench::Register();
  // The board's refusals are told to nobody.
  static Dialogs::TSilentHost silent;
  Dialogs::SetHost(&silent);
  const fs::path dir = BoardBench::Folder("quelda-boardfile-bench") / std::to_string(Index);
  const std::string pic = (dir / "rose.jpg").string();
  if (!fs::exists(pic)) {
    fs::create_directories(dir);
    TPixelMapRGB m;
    m.SetSize(64, 48);
    BoardBench::Paint(m);
    QldIo::SavePixelMap(m, pic);
    fs::create_directories(SondalLib::BoardFolderOf(pic));
    fs::copy_file(pic, SondalLib::BoardCopyOf(pic));
  }
  QldIo::WriteStringToFile(Text, QldIo::ChangeFileExt(SondalLib::BoardCopyOf(pic), ".qld"));
  return pic;
}

// Opens Pic on a new board and paints it once; the board (nil when refused).
TQueldaPtrOf<TQldSondal> OpenAndShow(const std::string& Pic) {
  TQueldaPtrOf<TQldSondal> board = TQuelda::New<TQldSondal>();
  if (!board->Open(Pic)) return nullptr;
  board->PrepareBuffer(1.0);
  return board;
}

void BM_BoardFileOpen(benchmark::State& State) {
  const TShape& shape = kShapes[State.range(0)];
  const std::string text = shape.Text();
  const std::string pic = Picture(State.range(0), text);
  const std::string file = QldIo::ChangeFileExt(SondalLib::BoardCopyOf(pic), ".qld");
  bool opened = false;
  for (auto _ : State) {
    TQueldaPtrOf<TQldSondal> board = OpenAndShow(pic);
    opened = board != nullptr;
    State.PauseTiming();
    board.reset();
    State.ResumeTiming();
  }
  // The save once, of what the file made.
  double saveMs = 0;
  if (TQueldaPtrOf<TQldSondal> board = OpenAndShow(pic)) {
    const auto t0 = std::chrono::steady_clock::now();
    board->SaveBoard();
    saveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  // Each run starts from the input again (a save rewrote it, a damaged one
  // was kept beside it).
  QldIo::WriteStringToFile(text, file);
  State.counters["peak_MiB"] = PeakMemory::ChildPeakMiB([&] {
    if (TQueldaPtrOf<TQldSondal> board = OpenAndShow(pic)) board->SaveBoard();
  });
  QldIo::WriteStringToFile(text, file);
  State.counters["save_ms"] = saveMs;
  State.counters["opened"] = opened ? 1 : 0;
  State.counters["file_KB"] = static_cast<double>(text.size()) / 1000.0;
  State.SetLabel(shape.Name);
}
BENCHMARK(BM_BoardFileOpen)
    ->DenseRange(0, static_cast<int64_t>(std::size(kShapes)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: the bytes read, nothing made of them.
void BM_BoardFilePlainRead(benchmark::State& State) {
  const std::string pic = Picture(0, kShapes[0].Text());
  const std::string file = QldIo::ChangeFileExt(SondalLib::BoardCopyOf(pic), ".qld");
  std::string bytes;
  for (auto _ : State) {
    Low::ReadWholeFile(file, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_BoardFilePlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
