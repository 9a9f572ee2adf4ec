// Loading a 12-megapixel JPEG (4000 x 3000), as a thumbnail (SizeHint 256,
// decoded at 1/8) and at full size, side by side with libjpeg-turbo, two
// ways:
//
// - In process: QldIo::LoadPixelMap against libjpeg-turbo's API making the
//   same calls (its own file source, the same output format and scale, the
//   rows straight into one block of the picture's size).
// - Whole process: this program decoding the file with LoadPixelMap (run as
//   "bench_QldIoPictures_bench --decode FILE HINT") against djpeg
//   ("-scale 1/8" or not, output to /dev/null), each less its own start-up,
//   measured as the same run on a 1 x 1 JPEG. Both are started through
//   /usr/bin/time, whose report gives each process's peak memory (its
//   maximum resident set; a process started straight from this one would
//   report this one's, which it inherits across exec).
//
// Each iteration runs the pair back to back, so both meet the same load on a
// shared machine. Counters: ours_ms and peer_ms per decode, ratio (ours over
// the peer); whole process also the start-ups and the peaks in MB.
//
// The pictures are made at start-up in a private temporary folder (smooth
// colours with grain, quality 90); QUELDA_BENCH_JPEG names another JPEG to
// use instead.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

#include "bench/BenchFolder.h"
#include "foundation/QldIo.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

const TBenchFolder& Folder() {
  static const TBenchFolder folder;
  return folder;
}

std::string MakeJpeg(const std::string& Name, int32_t W, int32_t H) {
  const std::string path = Folder() / Name;
  TPixelMapRGB m;
  m.SetSize(W, H);
  uint32_t seed = 1;
  for (int32_t y = 0; y < m.Height(); ++y) {
    uint8_t* row = m.ScanLine(y);
    for (int32_t x = 0; x < m.Width(); ++x) {
      seed = seed * 134775813u + 1;
      const int grain = static_cast<int>(seed >> 28) - 8;
      row[x * 3] = static_cast<uint8_t>(std::clamp(x * 255 / W + grain, 0, 255));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(y * 255 / H + grain, 0, 255));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(((x / 40 + y / 30) % 2) * 80 + 60 + grain, 0, 255));
    }
  }
  m.JpegQuality = 90;
  QldIo::SaveJpeg(m, path);
  return path;
}

const std::string& PictureFile() {
  static const std::string file = [] {
    if (const char* given = std::getenv("QUELDA_BENCH_JPEG")) return std::string(given);
    std::string path = MakeJpeg("12mp.jpg", 4000, 3000);
    std::fprintf(stderr, "picture: %s (%lld bytes)\n", path.c_str(),
                 static_cast<long long>(std::filesystem::file_size(path)));
    return path;
  }();
  return file;
}

const std::string& TinyFile() {
  static const std::string file = MakeJpeg("1x1.jpg", 1, 1);
  return file;
}

// ---- In process ---------------------------------------------------------------------

// Our loader: a map of the picture at the scale Hint asks for.
bool OursOnce(const std::string& File, int32_t Hint) {
  auto map = QldIo::LoadPixelMap(&TPixelMapRGB::Make, File, Hint);
  if (!map || map->IsEmpty()) return false;
  benchmark::DoNotOptimize(map->Bits());
  return true;
}

struct TPeerErrors {
  jpeg_error_mgr Pub{};
  std::jmp_buf Jump{};
};

[[noreturn]] void PeerErrorExit(j_common_ptr C) { std::longjmp(reinterpret_cast<TPeerErrors*>(C->err)->Jump, 1); }

// libjpeg-turbo's API with the calls our decoder makes: BGR rows, scale
// 1/Denom, up to 16 rows a call straight into a block of the picture's size.
bool PeerOnce(const std::string& File, int Denom) {
  FILE* f = std::fopen(File.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct info{};
  TPeerErrors errors;
  info.err = jpeg_std_error(&errors.Pub);
  errors.Pub.error_exit = PeerErrorExit;
  uint8_t* volatile pixels = nullptr;
  bool ok = false;
  if (setjmp(errors.Jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(Denom);
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t{info.output_width} * 3;
    pixels = static_cast<uint8_t*>(std::malloc(rowBytes * info.output_height));
    if (pixels) {
      while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        const unsigned n = std::min(16u, info.output_height - info.output_scanline);
        for (unsigned i = 0; i < n; ++i) rows[i] = pixels + (info.output_scanline + i) * rowBytes;
        jpeg_read_scanlines(&info, rows, n);
      }
      jpeg_finish_decompress(&info);
      benchmark::DoNotOptimize(pixels);
      ok = true;
    }
  }
  jpeg_destroy_decompress(&info);
  std::free(pixels);
  std::fclose(f);
  return ok;
}

// Range: the SizeHint (256: decoded at 1/8, -1: full size).
void InProcess(benchmark::State& State) {
  const std::string& file = PictureFile();
  const auto hint = static_cast<int32_t>(State.range(0));
  const int denom = hint == -1 ? 1 : 8;
  double ours = 0, peer = 0;
  for (auto _ : State) {
    auto start = TClock::now();
    if (!OursOnce(file, hint)) State.SkipWithError("the picture did not load");
    const double o = MsSince(start);
    start = TClock::now();
    if (!PeerOnce(file, denom)) State.SkipWithError("libjpeg failed");
    const double p = MsSince(start);
    ours += o;
    peer += p;
    State.SetIterationTime(o / 1000);
  }
  State.counters["ours_ms"] = benchmark::Counter(ours, benchmark::Counter::kAvgIterations);
  State.counters["peer_ms"] = benchmark::Counter(peer, benchmark::Counter::kAvgIterations);
  State.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

// ---- Whole process -------------------------------------------------------------------

struct TRun {
  double Ms = 0;
  double PeakMB = 0;  // maximum resident set
  bool Ok = false;
};

constexpr const char* TimeProgram = "/usr/bin/time";

// Args run under /usr/bin/time, which writes the peak in KB to a file.
TRun RunProcess(const std::vector<std::string>& Args) {
  const std::string report = Folder() / "peak.txt";
  std::vector<std::string> all = {TimeProgram, "-f", "%M", "-o", report};
  all.insert(all.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  TRun r;
  const auto start = TClock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return r;
  r.Ms = MsSince(start);
  r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (FILE* f = std::fopen(report.c_str(), "r")) {
    long kb = 0;
    if (std::fscanf(f, "%ld", &kb) == 1) r.PeakMB = static_cast<double>(kb) / 1024;
    std::fclose(f);
  }
  return r;
}

std::string SelfPath() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string DjpegPath() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string p = std::string(dir) + "/djpeg";
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// Range: the SizeHint (256: djpeg -scale 1/8, -1: full size).
void WholeProcess(benchmark::State& State) {
  const std::string &file = PictureFile(), &tiny = TinyFile();
  const std::string self = SelfPath(), djpeg = DjpegPath();
  if (djpeg.empty() || ::access(TimeProgram, X_OK) != 0) {
    State.SkipWithError("djpeg (libjpeg-turbo-progs) or /usr/bin/time (time) not found");
    return;
  }
  const auto hint = static_cast<int32_t>(State.range(0));
  auto ours = [&](const std::string& F) { return RunProcess({self, "--decode", F, std::to_string(hint)}); };
  auto peer = [&](const std::string& F) {
    std::vector<std::string> args = {djpeg};
    if (hint != -1) args.insert(args.end(), {"-scale", "1/8"});
    args.insert(args.end(), {"-outfile", "/dev/null", F});
    return RunProcess(args);
  };
  double oursMs = 0, peerMs = 0, oursStart = 0, peerStart = 0;
  double oursPeak = 0, peerPeak = 0, oursStartPeak = 0, peerStartPeak = 0;
  for (auto _ : State) {
    const TRun o = ours(file), o0 = ours(tiny), p = peer(file), p0 = peer(tiny);
    if (!o.Ok || !o0.Ok || !p.Ok || !p0.Ok) {
      State.SkipWithError("a decoding process failed");
      break;
    }
    oursMs += o.Ms - o0.Ms;
    peerMs += p.Ms - p0.Ms;
    oursStart += o0.Ms;
    peerStart += p0.Ms;
    oursPeak = std::max(oursPeak, o.PeakMB);
    peerPeak = std::max(peerPeak, p.PeakMB);
    oursStartPeak = std::max(oursStartPeak, o0.PeakMB);
    peerStartPeak = std::max(peerStartPeak, p0.PeakMB);
    State.SetIterationTime(std::max(o.Ms - o0.Ms, 0.0) / 1000);
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  State.counters["ours_ms"] = benchmark::Counter(oursMs, avg);
  State.counters["peer_ms"] = benchmark::Counter(peerMs, avg);
  State.counters["ratio"] = peerMs > 0 ? oursMs / peerMs : 0;
  State.counters["ours_start_ms"] = benchmark::Counter(oursStart, avg);
  State.counters["peer_start_ms"] = benchmark::Counter(peerStart, avg);
  State.counters["ours_peak_MB"] = oursPeak;
  State.counters["peer_peak_MB"] = peerPeak;
  State.counters["ours_start_peak_MB"] = oursStartPeak;
  State.counters["peer_start_peak_MB"] = peerStartPeak;
}

// The decoding process of WholeProcess: 0 when the picture decoded.
int DecodeOnce(const std::string& File, int32_t Hint) {
  return QldIo::ReadPixelMap(&TPixelMapRGB::Make, File, Hint).Decoded ? 0 : 1;
}

} // namespace

BENCHMARK(InProcess)->Arg(256)->Arg(-1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WholeProcess)->Arg(256)->Arg(-1)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--decode") return DecodeOnce(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
