// The scene painter's commit and its faces, on a folder canvas without
// windows in a folder under the temporary folder.
//
//   BM_Commit       "makelayer" of a drawing that fills the pen face, on a
//                   1920 x 1080 (0) and a 3840 x 2160 (1) screen (the face's
//                   cel twice the screen): the cel made, its PNG written,
//                   the picture item made in its place, its cache levels
//                   made and written
//   BM_CommitLevels the cache levels alone (MakeSmallerSteps of the same
//                   picture), to be taken from BM_Commit
//   BM_LibPng       the peer: libpng writing the same ARGB pixels to a file
//                   in the same folder, at the compression level and filter
//                   the picture cache writes with
//   BM_FitFaces     the faces fitted to a 3840 x 2160 screen and cleared
//                   (ClearImages), as the first tool selection after a
//                   commit does; counter peak_mb: the process's peak RSS
//   BM_Memset       the peer: memset of the two images' bytes
//
// The drawing: smooth colour and alpha ramps with a little grain, as paint
// is, so the PNG costs what a drawing's does.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibPainter.h"
#include "items/ImageCash.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQuelde.h"

namespace {

namespace fs = std::filesystem;

struct TScreenSize {
  int32_t W, H;
};
constexpr TScreenSize kScreens[] = {{1920, 1080}, {3840, 2160}};

// The drawing: ramps with grain in every channel, alpha included.
void PaintDrawing(TPixelMapARGB& M) {
  uint32_t seed = 11;
  for (int32_t y = 0; y < M.Height(); ++y) {
    uint8_t* row = M.ScanLine(y);
    for (int32_t x = 0; x < M.Width(); ++x) {
      seed = seed * 134775813u + 1u;
      const uint32_t grain = seed >> 30;
      row[x * 4 + 0] = static_cast<uint8_t>((x / 16 + grain) & 255);
      row[x * 4 + 1] = static_cast<uint8_t>((y / 12 + grain) & 255);
      row[x * 4 + 2] = static_cast<uint8_t>(((x + y) / 24) & 255);
      row[x * 4 + 3] = static_cast<uint8_t>(128 + ((x / 32 + y / 32) & 127));
    }
  }
}

// A folder canvas with the real painter over an empty folder.
struct TPainterScene {
  explicit TPainterScene(TScreenSize S) {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    Sondal2Lib::RegisterClasses();
    Folder = fs::temp_directory_path() / ("quelda-painter-bench-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    View = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    View->FloatingMat()->SetFolder(Folder.string());
    View->AttachRootPainter();
    Painter = dynamic_cast<TQldRootPainter*>(View->FloatingMat()->FindByName("sondalpainter"));
    TOnScreen& screen = *View->Screen;
    screen.Width = S.W;
    screen.Height = S.H;
    screen.Zoom = 1.0;
  }
  ~TPainterScene() {
    View.reset();
    std::error_code ec;
    fs::remove_all(Folder, ec);
    TQuelda::ResetRegistry();
  }
  // The faces fitted and the drawing on the pen face.
  void Draw() {
    Painter->FitFaces(*View->Screen);
    PaintDrawing(*Painter->PenFace()->Cel());
  }
  // The pictures the commits made, their items and files gone.
  void Sweep() {
    TQuelda* mat = View->FloatingMat();
    std::vector<TQuelda*> pictures;
    for (TQuelda* q = mat; q; q = mat->NextInTree(q))
      if (q->Name == "imgfile") pictures.push_back(q);
    for (TQuelda* q : pictures) TQuelda::DeleteItem(q);
    for (const auto& e : fs::directory_iterator(Folder)) fs::remove_all(e.path());
  }

  fs::path Folder;
  std::unique_ptr<TFolderView2> View;
  TQldRootPainter* Painter = nullptr;
};

void BM_Commit(benchmark::State& State) {
  TPainterScene scene(kScreens[State.range(0)]);
  if (!scene.Painter) {
    State.SkipWithError("no painter");
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    scene.Sweep();
    scene.Draw();
    State.ResumeTiming();
    scene.Painter->MakeLayer();
  }
  const TPixelMapARGB* cel = scene.Painter->PenFace()->Cel();
  State.counters["mpix"] = cel->Width() * double(cel->Height()) / 1e6;
}
BENCHMARK(BM_Commit)->Arg(0)->Arg(1)->ArgName("screen")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CommitLevels(benchmark::State& State) {
  TPainterScene scene(kScreens[State.range(0)]);
  scene.Draw();
  const TPixelMapARGB& drawing = *scene.Painter->PenFace()->Cel();
  const std::string file = (scene.Folder / "levels.png").string();
  for (auto _ : State) {
    State.PauseTiming();
    auto pack = ImageCash::Bank().NewPack();
    TPixelMap* m = pack->CreateOriginal(file, drawing.Width(), drawing.Height(), 4);
    m->CopyBitsFrom(drawing);
    pack->SaveOriginal();
    State.ResumeTiming();
    pack->MakeSmallerSteps();
    State.PauseTiming();
    pack->DeleteCacheFiles();
    pack.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_CommitLevels)->Arg(0)->Arg(1)->ArgName("screen")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct TPngOut {
  FILE* File = nullptr;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngOut() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    if (File) std::fclose(File);
  }
};

// The map as an RGBA PNG, libpng set up as the picture cache sets it.
bool WritePng(const TPixelMapARGB& M, const std::string& Path) {
  TPngOut out;
  out.File = std::fopen(Path.c_str(), "wb");
  if (!out.File) return false;
  out.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!out.Png) return false;
  out.Info = png_create_info_struct(out.Png);
  if (!out.Info) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(M.Height()));
  for (int32_t y = 0; y < M.Height(); ++y) rows[size_t(y)] = const_cast<png_bytep>(M.ScanLine(y));
  if (setjmp(png_jmpbuf(out.Png))) return false;
  png_init_io(out.Png, out.File);
  png_set_IHDR(out.Png, out.Info, png_uint_32(M.Width()), png_uint_32(M.Height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The committed picture is written as the picture cache writes its
  // levels: the "up" filter alone, zlib level 1.
  png_set_filter(out.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(out.Png, 1);
  png_write_info(out.Png, out.Info);
  png_set_bgr(out.Png);
  png_write_image(out.Png, rows.data());
  png_write_end(out.Png, nullptr);
  return true;
}

void BM_LibPng(benchmark::State& State) {
  const TScreenSize s = kScreens[State.range(0)];
  TPainterScene scene(s);
  TPixelMapARGB m;
  m.SetSize(s.W * 2, s.H * 2);
  PaintDrawing(m);
  const std::string file = (scene.Folder / "peer.png").string();
  for (auto _ : State)
    if (!WritePng(m, file)) State.SkipWithError("libpng failed");
}
BENCHMARK(BM_LibPng)->Arg(0)->Arg(1)->ArgName("screen")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double PeakMb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_FitFaces(benchmark::State& State) {
  TPainterScene scene(kScreens[1]);
  for (auto _ : State) {
    scene.Painter->FitFaces(*scene.View->Screen);
    scene.Painter->PenFace()->ClearImages();
    benchmark::ClobberMemory();
  }
  State.counters["peak_mb"] = PeakMb();
}
BENCHMARK(BM_FitFaces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memset(benchmark::State& State) {
  const size_t n = size_t{3840} * 2 * 2160 * 2 * 4;
  std::vector<uint8_t> a(n, 1), b(n, 1);
  for (auto _ : State) {
    std::memset(a.data(), 0, n);
    std::memset(b.data(), 0, n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
