// The whole automatic web run in the real main window (offscreen), with the
// web dialog and its FTP client and a pyftpdlib server on 127.0.0.1: the
// time from the link (a picture with a side text naming "linkfrom" copied
// into the open folder, and the folder's watcher reporting it) to the last
// page on the server. The main timer is ticked by hand, one tick after the
// other; the folder asks for the run one pass after the link, and the
// upload page's waits are 0. The folder holds 20 plain pictures; every
// round brings one more.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/DemoFolder.h"
#include "app/FolderOptions.h"
#include "app/Main.h"
#include "app/Program.h"
#include "app/weblink.h"
#include "app/weblinkFtp.h"
#include "bench/BenchHome.h"
#include "bench/FtpBenchServer.h"
#include "bench/QtBenchMain.h"
#include "foundation/QldIoFiles.h"
#include "items/ImageCash.h"

namespace fs = std::filesystem;

namespace {

struct TBench {
  FtpBenchServer::TServer Server{"quelda-bench-endtoend-ftp"};
  fs::path Home;
  std::string Pool;
  std::string Out;
  std::unique_ptr<TAppForm> Form;
  std::unique_ptr<TWebDlg> Web;
  int Round = 0;

  TBench() {
    Home = BenchHome::Enter("quelda-bench-endtoend", DemoFolder::PlainPictures(20, 64, 48), true);
    // A fresh copy of the folder for every run of the program.
    Pool = (Home / "pool").string();
    Out = (Home / "out").string();
    fs::remove_all(Pool);
    fs::remove_all(Out);
    fs::create_directories(Out);
    fs::copy(Home / "pictures", Pool);
    QldIo::WriteStringToFile("<html><body>pool</body></html>\n", Pool + "/template1.htm");
    FolderOptions::TOptFolder folder;
    folder.path = Pool;
    folder.AutoMakePages = true;
    folder.AutoPushPages = true;
    folder.AutoMakePagesMonitor = false;
    folder.AutoMakePagesDelay = 1;
    folder.QuickWebDelay = 0;
    FolderOptions::TOptHtml html;
    html.OutPath = Out;
    html.MainTemplate = "template1.htm";
    FolderOptions::TOptFtp ftp;
    ftp.FtpHost = "127.0.0.1:" + std::to_string(Server.Port);
    ftp.FtpId = FtpBenchServer::kUser;
    ftp.FtpPw = FtpBenchServer::kPassword;
    ftp.FtpRemote = "/pub";
    const std::string file = FolderOptions::OptionFileName(Pool);
    if (!FolderOptions::WriteOptFolder(file, folder) || !FolderOptions::WriteOptHtml(file, html) ||
        !FolderOptions::WriteOptFtp(file, ftp)) {
      std::fprintf(stderr, "the option file was not written\n");
      std::exit(1);
    }
    Program::RegisterUnits();
    Form = std::make_unique<TAppForm>();
    Web = std::make_unique<TWebDlg>();
    TAppForm* main = Form.get();
    Web->OnPausedChanged = [main](bool Paused) { main->SetPaused(Paused); };
    Web->FtpPage->Wait = [](int32_t) {};
    Form->SetWebRunner(Web.get());
    Form->show();
    QApplication::processEvents();
    Form->StartUp({Pool});
    for (int i = 0; i < 20000 && Form->View()->PendingPictures() > 0; ++i) {
      Form->Timer1Timer();
      ImageCash::Bank().WaitForWork(5000);
    }
  }
  ~TBench() {
    Form->SetWebRunner(nullptr);
    Web.reset();
    Form->CloseQuietly();
    Form.reset();
  }
  std::string ServerPage() const { return Server.Root + "/pub/index.htm"; }
  // A new picture that its side text links from the first one, not yet in
  // the folder (made beside it).
  std::string MakeIncoming() {
    const std::string name = "late" + std::to_string(Round++);
    const std::string incoming = (Home / "incoming").string();
    DemoFolder::TPicture p{name + ".jpg", 0x3366CC, 64, 48, "p00.jpg"};
    if (!DemoFolder::Make(incoming, {p}, true)) std::exit(1);
    return name;
  }
  // The picture comes in and the watcher reports it; ticks until the page
  // is on the server. False when it never came.
  bool Run(const std::string& Name) {
    const fs::path incoming = Home / "incoming";
    fs::rename(incoming / (Name + ".txt"), fs::path(Pool) / (Name + ".txt"));
    fs::rename(incoming / (Name + ".jpg"), fs::path(Pool) / (Name + ".jpg"));
    Form->ShellChangeNotifier1Change();
    for (int i = 0; i < 100000; ++i) {
      Form->Timer1Timer();
      if (fs::exists(ServerPage())) return true;
    }
    return false;
  }
};

TBench* Bench = nullptr;

void BM_LinkToServer(benchmark::State& State) {
  if (Bench->Server.Port <= 0) return State.SkipWithError("the FTP server did not start");
  for (auto _ : State) {
    State.PauseTiming();
    // The page is made anew and sent again every round.
    fs::remove(Bench->ServerPage());
    fs::remove(Bench->Out + "/index.htm");
    const std::string name = Bench->MakeIncoming();
    State.ResumeTiming();
    if (!Bench->Run(name)) {
      State.SkipWithError("the page never reached the server");
      break;
    }
  }
}
BENCHMARK(BM_LinkToServer)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
  std::unique_ptr<TBench> bench;
  return QtBenchMain::Run(
      argc, argv,
      [&bench] {
        bench = std::make_unique<TBench>();
        Bench = bench.get();
      },
      [&bench] {
        Bench = nullptr;
        bench.reset();
        ImageCash::FreeBank();
      });
}
