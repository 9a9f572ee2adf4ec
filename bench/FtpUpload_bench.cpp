// The upload run of the web dialog's upload page (waits at 0) to a
// pyftpdlib server on 127.0.0.1, beside the peer: the curl program putting
// the same files over one connection (curl -T "{a,b,...}" ftp://host/dir/).
//
//   BM_Upload_Quelda/0       500 files of 2 KB
//   BM_Upload_Quelda/1       50 files of 2 MB; the counter max_event_gap_ms
//                            is the longest time between two rounds of
//                            event processing during the puts
//   BM_Upload_CurlProgram/0  the same 500 files
//   BM_Upload_CurlProgram/1  the same 50 files
//
// Both log in the same way (the server offers no TLS: our client's AUTH TLS
// is refused and it goes on in the clear) and send in binary mode. Ours
// also lists the folder first and writes its upload list at the end, as a
// run does.
//
// The curl program's libcurl (7.88) now and then stops for its whole wait
// of one second between the EPSV answer and the connect of the data
// connection, with no socket to wait on; our client calls libcurl again at
// once there. The counters stalled_files (transfers of the curl program
// that took a second or more) and ms_less_stalls (its time less a second
// for each) give its time without them, the fair peer of ours.

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/weblinkFtp.h"
#include "bench/FtpBenchServer.h"
#include "bench/QtBenchMain.h"
#include "foundation/QldIo.h"

namespace fs = std::filesystem;

namespace {

using FtpBenchServer::kPassword;
using FtpBenchServer::kUser;

struct TSet {
  std::string Folder;
  std::vector<std::string> Files;
};

TSet MakeSet(const std::string& Name, int Count, size_t Bytes) {
  TSet s;
  s.Folder = (fs::temp_directory_path() / ("quelda-bench-ftp-" + Name)).string();
  fs::create_directories(s.Folder);
  std::string body(Bytes, '\0');
  for (size_t i = 0; i < Bytes; ++i) body[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  for (int i = 0; i < Count; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "%s%03d.jpg", Name.c_str(), i);
    const std::string path = s.Folder + "/" + n;
    if (!fs::exists(path) || fs::file_size(path) != Bytes) QldIo::WriteStringToFile(body, path);
    s.Files.push_back(path);
  }
  return s;
}

const TSet& Set(int Kind) {
  static const TSet small = MakeSet("s", 500, 2048);
  static const TSet large = MakeSet("l", 50, 2 << 20);
  return Kind == 0 ? small : large;
}

// The server, started once for the run.
using TServer = FtpBenchServer::TServer;

TServer& Server() {
  static TServer server("quelda-bench-ftp-root");
  return server;
}

void BM_Upload_Quelda(benchmark::State& State) {
  const TSet& set = Set(static_cast<int>(State.range(0)));
  if (Server().Port <= 0) return State.SkipWithError("the FTP server did not start");
  TWebFtpPage page;
  page.Wait = [](int32_t) {};
  FolderOptions::TOptFtp opt;
  opt.FtpHost = "127.0.0.1:" + std::to_string(Server().Port);
  opt.FtpId = kUser;
  opt.FtpPw = kPassword;
  opt.FtpRemote = "/pub";
  page.SetOptFtp(opt);
  // The longest time between two work events of one put, from its begin
  // to its end: events run at each.
  double maxGap = 0;
  auto last = std::chrono::steady_clock::now();
  page.OnWorkShown = [&](const Ftp::TWork& W) {
    const auto now = std::chrono::steady_clock::now();
    if (W.Upload && W.Phase != Ftp::TWorkPhase::Begin)
      maxGap = std::max(maxGap, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  };
  for (auto _ : State) {
    page.SetPageRun(set.Folder, set.Files, set.Files);
    if (!page.SendPages(false)) {
      State.SkipWithError(page.LastError().c_str());
      break;
    }
  }
  State.counters["max_event_gap_ms"] = maxGap;
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(set.Files.size()) *
                          static_cast<int64_t>(fs::file_size(set.Files.front())));
}
BENCHMARK(BM_Upload_Quelda)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Upload_CurlProgram(benchmark::State& State) {
  const TSet& set = Set(static_cast<int>(State.range(0)));
  if (Server().Port <= 0) return State.SkipWithError("the FTP server did not start");
  std::string names;
  for (const std::string& f : set.Files) names += (names.empty() ? "" : ",") + fs::path(f).filename().string();
  const std::string times = set.Folder + ".times";
  const std::string command = "cd '" + set.Folder + "' && curl -s -S --user " + kUser + ":" + kPassword +
                              " -w '%{time_total}\\n' -T '{" + names + "}' ftp://127.0.0.1:" +
                              std::to_string(Server().Port) + "/pub/ > '" + times + "'";
  int64_t stalled = 0;
  double wallMs = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      State.SkipWithError("curl failed");
      break;
    }
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (std::FILE* f = std::fopen(times.c_str(), "r")) {
      double t = 0;
      while (std::fscanf(f, "%lf", &t) == 1) stalled += t >= 1.0;
      std::fclose(f);
    }
  }
  const double runs = static_cast<double>(std::max<int64_t>(1, State.iterations()));
  State.counters["stalled_files"] = static_cast<double>(stalled) / runs;
  State.counters["ms_less_stalls"] = (wallMs - 1000.0 * static_cast<double>(stalled)) / runs;
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(set.Files.size()) *
                          static_cast<int64_t>(fs::file_size(set.Files.front())));
}
BENCHMARK(BM_Upload_CurlProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return QtBenchMain::Run(argc, argv); }
