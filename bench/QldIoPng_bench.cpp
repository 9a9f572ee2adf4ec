// Writing a 1000 x 1000 ARGB map as PNG, side by side with libpng called
// directly at its default settings (default compression level, default
// filter choice, its own stdio output), both into a file in the same
// temporary folder:
//
// - sync: QldIo::SavePngARGB (temporary file, fsync, rename) against libpng
//   writing the file followed by fflush and fsync;
// - nosync: our encoder with the same safe writer told not to wait for the
//   disk, against libpng writing the file without fsync.
//
// Two maps: "grain", the drawing board's leaf of its save benchmark (slopes
// with grain in every byte, colour kept under the transparent ground, an
// opaque disc), which deflate finds few matches in; and "drawn", a painted
// disc of smooth colour with a soft edge on a clear ground. Each iteration
// runs the pair back to back, so both meet the same load on a shared
// machine. Counters: ours_ms and peer_ms per file, ratio (ours over the
// peer), and the bytes of each file; the manual time is ours.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <png.h>

#include "bench/BoardBench.h"
#include "foundation/Low.h"
#include "foundation/QldIoCodecs.h"
#include "foundation/QldIoPictures.h"

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

std::filesystem::path Folder() { return BoardBench::Folder("quelda-png-bench"); }

constexpr int32_t Side = 1000;

// Slopes with grain, opaque inside the disc that touches the edges.
std::unique_ptr<TPixelMapARGB> GrainLeaf() {
  auto m = std::make_unique<TPixelMapARGB>();
  m->SetSize(Side, Side);
  BoardBench::Paint(*m);
  for (int32_t y = 0; y < Side; ++y)
    for (int32_t x = 0; x < Side; ++x) {
      const int64_t dx = 2 * x - Side, dy = 2 * y - Side;
      m->ScanLine(y)[4 * x + 3] = dx * dx + dy * dy < int64_t{Side} * Side ? 255 : 0;
    }
  return m;
}

// A disc of radius 320 in smooth colours with a little grain, its last 20
// pixels fading out; clear (all bytes 0) outside.
std::unique_ptr<TPixelMapARGB> DrawnLeaf() {
  auto m = std::make_unique<TPixelMapARGB>();
  m->SetSize(Side, Side);
  uint32_t seed = 3;
  for (int32_t y = 0; y < Side; ++y) {
    uint8_t* row = m->ScanLine(y);
    for (int32_t x = 0; x < Side; ++x) {
      uint8_t* p = row + 4 * x;
      const double r = std::hypot(x - 500.0, y - 450.0);
      if (r > 320) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      seed = seed * 134775813u + 1;
      const int32_t grain = static_cast<int32_t>(seed >> 31);
      p[0] = static_cast<uint8_t>((x / 5 + grain) & 255);
      p[1] = static_cast<uint8_t>((y / 6 + grain) & 255);
      p[2] = 200;
      p[3] = r < 300 ? 255 : static_cast<uint8_t>(255 * (320 - r) / 20);
    }
  }
  return m;
}

const TPixelMapARGB& Leaf(bool Drawn) {
  static const auto grain = GrainLeaf();
  static const auto drawn = DrawnLeaf();
  return Drawn ? *drawn : *grain;
}

bool Ours(const TPixelMapARGB& Map, const std::string& Path, bool Sync) {
  if (Sync) return QldIo::SavePngARGB(Map, Path);
  std::string bytes;
  return QldIo::Codec::EncodePng(Map, nullptr, bytes) && Low::SafeWriteFile(Path, bytes, false) == 0;
}

// libpng with nothing set but the picture's header and the BGRA order of
// the map's bytes; errors end the program (the peer never fails here).
bool Peer(const TPixelMapARGB& Map, const std::string& Path, bool Sync) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Map.Width()), static_cast<png_uint_32>(Map.Height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  std::vector<png_bytep> rows(static_cast<size_t>(Map.Height()));
  for (int32_t y = 0; y < Map.Height(); ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(Map.ScanLine(y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  bool ok = std::fflush(f) == 0;
  if (Sync) ok = ::fsync(fileno(f)) == 0 && ok;
  return std::fclose(f) == 0 && ok;
}

// Ranges: the map (0 grain, 1 drawn); 1 with fsync, 0 without.
void SavePngARGB(benchmark::State& State) {
  const TPixelMapARGB& map = Leaf(State.range(0) != 0);
  const bool sync = State.range(1) != 0;
  const std::string ours = (Folder() / "ours.png").string();
  const std::string peer = (Folder() / "peer.png").string();
  double oursMs = 0, peerMs = 0;
  for (auto _ : State) {
    TClock::time_point t = TClock::now();
    if (!Ours(map, ours, sync)) State.SkipWithError("ours failed");
    const double o = MsSince(t);
    t = TClock::now();
    if (!Peer(map, peer, sync)) State.SkipWithError("peer failed");
    const double p = MsSince(t);
    oursMs += o;
    peerMs += p;
    State.SetIterationTime(o / 1000);
  }
  const double n = static_cast<double>(State.iterations());
  State.counters["ours_ms"] = oursMs / n;
  State.counters["peer_ms"] = peerMs / n;
  State.counters["ratio"] = peerMs > 0 ? oursMs / peerMs : 0;
  State.counters["ours_bytes"] = static_cast<double>(std::filesystem::file_size(ours));
  State.counters["peer_bytes"] = static_cast<double>(std::filesystem::file_size(peer));
}
BENCHMARK(SavePngARGB)
    ->ArgNames({"drawn", "sync"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
