// Turning a 12-megapixel photo a quarter turn to the right, beside its
// peers. Each iteration runs ours and the peer back to back, so that both
// meet the same load on a shared machine; counters ours_ms and peer_ms per
// turn (wall time), ratio (ours over the peer), and the processor time of
// each (ours_cpu_ms, peer_cpu_ms: this thread's, or the process's), which a
// loaded machine bends less.
//
//  - Lossless_InProcess: a 4032 x 3024 photo (whole MCUs: a lossless turn)
//    through Codec::TurnJpeg (TurboJPEG's transform, markers kept, the Exif
//    orientation reset) against the bare library call it makes
//    (tjTransform, markers copied). Argument 0: the photo has the standard
//    Huffman tables, as many cameras write; 1: tables made for its data,
//    as editors write, which the transform does not keep, so ours codes
//    the blocks once more to keep the photo's size.
//  - Lossless_File: the same two photos, RotateImageFile on the photo's file (read, turned,
//    written through a temporary file that is synced and renamed) against
//    "jpegtran -rotate 90 -copy all" as a process, file to file; jpegtran's
//    start-up, the same run on a 16 x 16 photo, is counted apart
//    (peer_startup_ms) and taken off peer_ms.
//  - Reencode_InProcess: a 4000 x 3000 photo (half an MCU at its foot: no
//    lossless turn to the right) through Codec::TurnJpeg (its planes turned
//    and coded again with its own tables) against TurboJPEG decoding it to
//    RGB, the pixels turned and coded again at its quality (88) and
//    sampling (tjDecompress2, tjCompress2).
//
// Counters of each photo, from its first run: bytes before (bytes) and
// after four quarter turns (four_turns_bytes), and whether one turn
// decodes to the pixels of "jpegtran -rotate 90 -copy all" (same_as_jpegtran,
// 1 or 0).
//
// The photos (smooth colours with grain and stripes, quality 88, colour at
// half resolution both ways, with Exif: camera, date and orientation 6; an
// sRGB colour profile; XMP) are made at start in a private temporary folder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "bench/BenchFolder.h"
#include "foundation/QldIo.h"
#include "foundation/QldIoCodecs.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

// This thread's processor time, and that of the processes it waited for.
double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double ChildrenCpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  auto ms = [](const timeval& T) { return static_cast<double>(T.tv_sec) * 1e3 + static_cast<double>(T.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// Wall and processor time of a run.
struct TTimes {
  double Wall = 0, Cpu = 0;
  TTimes& operator+=(const TTimes& O) {
    Wall += O.Wall;
    Cpu += O.Cpu;
    return *this;
  }
};

// Times Work in this thread.
template <class F>
TTimes Timed(F&& Work) {
  const TClock::time_point start = TClock::now();
  const double cpu = ThreadCpuMs();
  Work();
  return {MsSince(start), ThreadCpuMs() - cpu};
}

TBenchFolder& Folder() {
  static TBenchFolder f("quelda-turn-bench-");
  return f;
}

// Exif of a camera, little-endian: make, orientation 6 (to be shown turned
// right), date.
std::string Exif() {
  std::string t("II*\0\x08\0\0\0", 8);
  auto le = [&](uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i) t.push_back(static_cast<char>(V >> (8 * i)));
  };
  le(3, 2);
  le(0x010F, 2), le(2, 2), le(10, 4), le(50, 4);   // Make at 50
  le(0x0112, 2), le(3, 2), le(1, 4), le(6, 4);     // Orientation
  le(0x0132, 2), le(2, 2), le(20, 4), le(60, 4);   // DateTime at 60
  le(0, 4);
  t.append("QueldaCam", 10);
  t.append("2024:05:01 10:20:30", 20);
  return std::string("Exif\0\0", 6) + t;
}

std::string Icc() {
  std::string p;
  for (const char* f : {"/usr/share/color/icc/ghostscript/srgb.icc", "/usr/share/color/icc/sRGB.icc"}) {
    std::error_code ec;
    p = std::filesystem::is_regular_file(f, ec) ? QldIo::ReadFileToString(f) : std::string();
    if (!p.empty()) break;
  }
  if (p.empty()) p.assign(3144, '\x11');  // the size of a usual sRGB profile
  return std::string("ICC_PROFILE\0\x01\x01", 14) + p;
}

// A photo of W x H at quality 88 with its markers; its Huffman tables the
// standard ones (as many cameras write) or, with Optimized, made for its
// data (as editors write).
std::string MakePhoto(int32_t W, int32_t H, bool Optimized) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(W);
  c.image_height = static_cast<JDIMENSION>(H);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 88, TRUE);
  c.optimize_coding = Optimized ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  const std::string markers[] = {Exif(), Icc(),
                                 std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                                     "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>"};
  const int codes[] = {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 1};
  for (int i = 0; i < 3; ++i)
    jpeg_write_marker(&c, codes[i], reinterpret_cast<const JOCTET*>(markers[i].data()),
                      static_cast<unsigned>(markers[i].size()));
  std::vector<uint8_t> row(static_cast<size_t>(W) * 3);
  uint32_t seed = 1;
  const int32_t stripe = std::max(31 * W / 4000, 1), band = std::max(30 * H / 3000, 1);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      seed = seed * 134775813u + 1;
      const int grain = static_cast<int>(seed >> 28) - 8;
      uint8_t* p = row.data() + static_cast<size_t>(x) * 3;
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / (W + W / 4) + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / H + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x / stripe + y / band) % 2) * 80 + 60 + grain, 0, 255));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<const char*>(buf), size);
  std::free(buf);
  jpeg_destroy_compress(&c);
  return out;
}

struct TPhoto {
  std::string Bytes;
  std::string File;
  double FourTurnsBytes = 0;
  double SameAsJpegtran = 0;
};

// Runs Args as a process and waits for it; aborts when it fails.
TTimes RunProcess(std::vector<std::string> Args) {
  std::vector<char*> argv;
  for (std::string& a : Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const TClock::time_point start = TClock::now();
  const double cpu = ChildrenCpuMs();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return {MsSince(start), ChildrenCpuMs() - cpu};
}

TTimes Jpegtran(const std::string& In, const std::string& Out) {
  return RunProcess({"jpegtran", "-rotate", "90", "-copy", "all", "-outfile", Out, In});
}

const TPhoto& Photo(int32_t W, int32_t H, bool Optimized) {
  static std::vector<std::pair<int64_t, TPhoto>> made;
  const int64_t key = int64_t{W} << 32 | H << 1 | (Optimized ? 1 : 0);
  for (const auto& [k, p] : made)
    if (k == key) return p;
  TPhoto p;
  p.Bytes = MakePhoto(W, H, Optimized);
  p.File = Folder() / (std::to_string(W) + "x" + std::to_string(H) + (Optimized ? "o" : "") + ".jpg");
  // Four quarter turns of a copy, and one turn beside jpegtran's.
  const std::string copy = Folder() / "four.jpg";
  QldIo::WriteStringToFile(p.Bytes, copy);
  for (int i = 0; i < 4; ++i)
    if (!QldIo::RotateImageFile(copy, 1)) std::abort();
  p.FourTurnsBytes = static_cast<double>(QldIo::FileSizeOf(copy));
  QldIo::WriteStringToFile(p.Bytes, copy);
  if (!QldIo::RotateImageFile(copy, 1)) std::abort();
  QldIo::WriteStringToFile(p.Bytes, p.File);
  const std::string theirs = Folder() / "jpegtran.jpg";
  Jpegtran(p.File, theirs);
  auto ours = QldIo::LoadPixelMapAs<TPixelMapRGB>(copy), peer = QldIo::LoadPixelMapAs<TPixelMapRGB>(theirs);
  bool same = ours->Width() == peer->Width() && ours->Height() == peer->Height();
  for (int32_t y = 0; same && y < ours->Height(); ++y)
    same = std::equal(ours->ScanLine(y), ours->ScanLine(y) + ours->Width() * 3, peer->ScanLine(y));
  p.SameAsJpegtran = same ? 1 : 0;
  made.emplace_back(key, std::move(p));
  return made.back().second;
}

void Report(benchmark::State& State, const TPhoto& P, const TTimes& Ours, const TTimes& Peer) {
  const double n = static_cast<double>(State.iterations());
  State.counters["ours_ms"] = Ours.Wall / n;
  State.counters["peer_ms"] = Peer.Wall / n;
  State.counters["ratio"] = Peer.Wall > 0 ? Ours.Wall / Peer.Wall : 0;
  State.counters["ours_cpu_ms"] = Ours.Cpu / n;
  State.counters["peer_cpu_ms"] = Peer.Cpu / n;
  State.counters["cpu_ratio"] = Peer.Cpu > 0 ? Ours.Cpu / Peer.Cpu : 0;
  State.counters["bytes"] = static_cast<double>(P.Bytes.size());
  State.counters["four_turns_bytes"] = P.FourTurnsBytes;
  State.counters["same_as_jpegtran"] = P.SameAsJpegtran;
}

// The bare library call: tjTransform, markers copied.
void TjTransform(const std::string& Bytes) {
  tjhandle h = tjInitTransform();
  tjtransform x{};
  x.op = TJXOP_ROT90;
  x.options = TJXOPT_PERFECT;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjTransform(h, reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(), 1, &out, &size, &x, 0) != 0)
    std::abort();
  benchmark::DoNotOptimize(out);
  tjFree(out);
  tjDestroy(h);
}

void OursInProcess(const std::string& Bytes) {
  std::string out;
  if (!QldIo::Codec::TurnJpeg(Bytes, 1, out).Turned) std::abort();
  benchmark::DoNotOptimize(out.data());
}

void Lossless_InProcess(benchmark::State& State) {
  const TPhoto& p = Photo(4032, 3024, State.range(0) != 0);
  TTimes ours, peer;
  for (auto _ : State) {
    ours += Timed([&] { OursInProcess(p.Bytes); });
    peer += Timed([&] { TjTransform(p.Bytes); });
  }
  Report(State, p, ours, peer);
}
BENCHMARK(Lossless_InProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void Lossless_File(benchmark::State& State) {
  const TPhoto& p = Photo(4032, 3024, State.range(0) != 0);
  const std::string tiny = Folder() / "tiny.jpg", ours = Folder() / "ours.jpg", out = Folder() / "out.jpg";
  QldIo::WriteStringToFile(MakePhoto(16, 16, false), tiny);
  TTimes oursT, peerT, startup;
  for (auto _ : State) {
    State.PauseTiming();
    QldIo::WriteStringToFile(p.Bytes, ours);
    State.ResumeTiming();
    oursT += Timed([&] {
      if (!QldIo::RotateImageFile(ours, 1)) std::abort();
    });
    const TTimes whole = Jpegtran(p.File, out), bare = Jpegtran(tiny, out);
    peerT += TTimes{whole.Wall - bare.Wall, whole.Cpu - bare.Cpu};
    startup += bare;
  }
  Report(State, p, oursT, peerT);
  State.counters["peer_startup_ms"] = startup.Wall / static_cast<double>(State.iterations());
}
BENCHMARK(Lossless_File)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The peer of a turn coded again: TurboJPEG to RGB, turned, coded at
// quality 88 with colour at half resolution.
void DecodeTurnEncode(const std::string& Bytes) {
  tjhandle d = tjInitDecompress(), e = tjInitCompress();
  int w = 0, h = 0, sub = 0, space = 0;
  const auto* src = reinterpret_cast<const unsigned char*>(Bytes.data());
  if (tjDecompressHeader3(d, src, Bytes.size(), &w, &h, &sub, &space) != 0) std::abort();
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3), turned(rgb.size());
  if (tjDecompress2(d, src, Bytes.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) std::abort();
  // Clockwise: (x, y) of the turned picture (h wide) takes (y, h - 1 - x).
  constexpr int Tile = 64;
  for (int ty = 0; ty < w; ty += Tile)
    for (int tx = 0; tx < h; tx += Tile)
      for (int y = ty; y < std::min(ty + Tile, w); ++y)
        for (int x = tx; x < std::min(tx + Tile, h); ++x) {
          const unsigned char* s = rgb.data() + (static_cast<size_t>(h - 1 - x) * w + y) * 3;
          unsigned char* t = turned.data() + (static_cast<size_t>(y) * h + x) * 3;
          t[0] = s[0], t[1] = s[1], t[2] = s[2];
        }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(e, turned.data(), h, 0, w, TJPF_RGB, &out, &size, sub, 88, 0) != 0) std::abort();
  benchmark::DoNotOptimize(out);
  tjFree(out);
  tjDestroy(d);
  tjDestroy(e);
}

void Reencode_InProcess(benchmark::State& State) {
  const TPhoto& p = Photo(4000, 3000, true);
  TTimes ours, peer;
  for (auto _ : State) {
    ours += Timed([&] { OursInProcess(p.Bytes); });
    peer += Timed([&] { DecodeTurnEncode(p.Bytes); });
  }
  Report(State, p, ours, peer);
}
BENCHMARK(Reencode_InProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
