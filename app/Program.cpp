#include "app/Program.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Main.h"
#include "app/OpenForm2.h"
#include "app/ToolCons.h"
#include "app/weblink.h"
#include "board/SondalLib.h"
#include "canvas/Sondal2Lib.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "items/ImageCash.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/QueldaTree.h"
#include "items/SimpleQuelde.h"
#include "platform/Dialogs.h"
#include "platform/PaintBoxWidget.h"
#include "platform/QuitSignals.h"

namespace Program {

namespace {

int64_t ClockNs(clockid_t Clock) {
  timespec ts{};
  clock_gettime(Clock, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t MonotonicNs() { return ClockNs(CLOCK_MONOTONIC); }

// Watches the canvas's paint boxes: the first paint once the canvas has
// nothing pending is the first complete frame. From Start on it also times
// the stretches the window's thread is busy at once (from waking to waiting
// again): the longest one and how many pass a frame of 16.7 ms. With
// Settle, it closes only once the picture cache has nothing left to do
// either, and reports the stretches of that whole time too; with Idle it
// then also waits for the camera to arrive, stops watching, and reports the
// processor time of the whole process over RestMs of the event loop before
// it closes.
class TFirstFrameProbe final : public QObject {
public:
  enum class TMode { FirstFrame, Settle, Idle };
  static constexpr int RestMs = 10000;

  TFirstFrameProbe(TAppForm& Form, int64_t StartNs, TMode Mode) : FForm(Form), FStartNs(StartNs), FMode(Mode) {
    for (QWidget* w : Form.Panel5->findChildren<QWidget*>(PaintBoxWidget::ObjectName)) FBoxes.push_back(w);
  }

  // Watches from now on. A stretch ends where the event loop may wait, and
  // the next one begins with the first event handled after that (every
  // event, the timer's too, passes the application's filters).
  void Start() {
    FBusySince = MonotonicNs();
    FBusyCpuSince = ThreadCpuNs();
    FBlocking = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                        [this] { EndStretch(); });
    QCoreApplication::instance()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (FBusySince < 0) {
      FBusySince = MonotonicNs();
      FBusyCpuSince = ThreadCpuNs();
    }
    if (Event->type() == QEvent::Paint && !FDone && std::find(FBoxes.begin(), FBoxes.end(), Watched) != FBoxes.end() &&
        !FForm.Folder.empty() && !FForm.View()->FirstFramePending()) {
      FDone = true;
      const double ms = (MonotonicNs() - FStartNs) / 1e6;
      // After this paint is done: report and close.
      QTimer::singleShot(0, &FForm, [this, ms] {
        EndStretch();
        std::printf("first frame: %.1f ms\n", ms);
        ReportProcessorTime("until the first frame");
        ReportStretches("until the first frame");
        if (FMode != TMode::FirstFrame) {
          WaitForCache();
          return;
        }
        FForm.CloseQuietly();
      });
    }
    return false;
  }

private:
  void EndStretch() {
    if (FBusySince < 0) return;
    const double ms = (MonotonicNs() - FBusySince) / 1e6;
    FBusySince = -1;
    FLongest = std::max(FLongest, ms);
    FLongestCpu = std::max(FLongestCpu, (ThreadCpuNs() - FBusyCpuSince) / 1e6);
    FOverFrame += ms > 1000.0 / 60;
  }

  static int64_t ThreadCpuNs() { return ClockNs(CLOCK_THREAD_CPUTIME_ID); }

  // The processor time of the window's thread and of the whole process
  // (every thread) so far: what the load of the machine changes little.
  static void ReportProcessorTime(const char* Until) {
    std::printf("processor time %s: window thread %.1f ms, process %.1f ms\n", Until,
                ClockNs(CLOCK_THREAD_CPUTIME_ID) / 1e6, ClockNs(CLOCK_PROCESS_CPUTIME_ID) / 1e6);
  }

  void ReportStretches(const char* Until) {
    std::printf("longest block %s: %.1f ms, blocks over 16.7 ms: %d, longest in processor time: %.1f ms\n", Until,
                FLongest, FOverFrame, FLongestCpu);
    std::fflush(stdout);
  }

  void WaitForCache() {
    if (ImageCash::Bank().Busy() || FForm.View()->FirstFramePending() ||
        (FMode == TMode::Idle && FForm.View()->CameraMoving())) {
      QTimer::singleShot(20, &FForm, [this] { WaitForCache(); });
      return;
    }
    EndStretch();
    std::printf("settled: %.1f ms\n", (MonotonicNs() - FStartNs) / 1e6);
    ReportProcessorTime("until settled");
    ReportStretches("until settled");
    if (FMode == TMode::Idle) {
      // The rest is the program's alone: nothing of this probe runs in it.
      QCoreApplication::instance()->removeEventFilter(this);
      disconnect(FBlocking);
      const int64_t before = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
      QTimer::singleShot(RestMs, &FForm, [this, before] {
        std::printf("at rest: %.1f ms of processor time over %d ms\n",
                    (ClockNs(CLOCK_PROCESS_CPUTIME_ID) - before) / 1e6, RestMs);
        std::fflush(stdout);
        FForm.CloseQuietly();
      });
      return;
    }
    FForm.CloseQuietly();
  }

  TAppForm& FForm;
  std::vector<QObject*> FBoxes;  // the canvas's paint boxes
  int64_t FStartNs = 0;
  TMode FMode = TMode::FirstFrame;
  QMetaObject::Connection FBlocking;
  bool FDone = false;
  int64_t FBusySince = -1;
  int64_t FBusyCpuSince = 0;  // the window thread's processor time then
  double FLongest = 0;
  double FLongestCpu = 0;  // the most processor time of one stretch
  int32_t FOverFrame = 0;
};

} // namespace

bool LoadQtTranslations() {
  constexpr char name[] = "QueldaQtJapanese";
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  if (app->findChild<QTranslator*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) return true;
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // "qtbase" holds the standard buttons and the dialogs of Qt Widgets.
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        folder)) {
    QldIo::LogLine("Qt's Japanese translations not found in " + folder.toStdString() +
                   ": the standard buttons stay in English");
    return false;
  }
  translator->setObjectName(QLatin1String(name));
  QCoreApplication::installTranslator(translator.get());
  translator.release()->setParent(app);
  return true;
}

void SetUpApplication() {
  // The name only: a display name set apart would be appended to every
  // window title by the window system's integration ("QUELDA - folder —
  // QUELDA"); message boxes read the name through the display name anyway.
  QApplication::setApplicationName(QStringLiteral("QUELDA"));
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Noto Sans CJK JP")});
  QApplication::setFont(font);
  LoadQtTranslations();
}

void RegisterUnits() {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  SondalLib::RegisterClasses();
  Sondal2Lib::RegisterClasses();
}

std::unique_ptr<TWebRunnerOnDemand> MakeWebRunner(TAppForm& Form, std::function<void(TWebDlg&)> Made) {
  TAppForm* main = &Form;
  return std::make_unique<TWebRunnerOnDemand>([main, Made = std::move(Made)]() -> std::unique_ptr<IWebRunner> {
    auto dialog = std::make_unique<TWebDlg>();
    // While shown it pauses the main timer.
    dialog->OnPausedChanged = [main](bool Paused) { main->SetPaused(Paused); };
    if (Made) Made(*dialog);
    return dialog;
  });
}

int Run(int argc, char** argv) {
  int64_t startNs = MonotonicNs();
  const char* probe = std::getenv("QUELDA_FIRST_FRAME");
  if (const char* start = std::getenv("QUELDA_START_NS")) {
    int64_t given = 0;
    if (QueldeLow::TryStrToInt64(start, given) && given > 0 && given <= startNs) startNs = given;
  }

  QApplication app(argc, argv);
  SetUpApplication();
  RegisterUnits();

  std::unique_ptr<TAppForm> form;
  {
    auto splash = std::make_unique<TOpening2>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    try {
      form = std::make_unique<TAppForm>();
    } catch (const std::exception& e) {
      splash.reset();
      QldIo::LogLine(std::string("start-up failed: ") + e.what());
      Dialogs::Warning(std::string("起動できませんでした: ") + e.what());
      return 1;
    }
  }

  TAppForm* main = form.get();
  // The web dialog runs the automatic web runs; it is made on its first
  // use. It goes before the window.
  std::unique_ptr<TWebRunnerOnDemand> web = MakeWebRunner(*form);
  form->SetWebRunner(web.get());
  // The tool console, docked into the window; its canvas paired with the
  // window's.
  auto tool = std::make_unique<TToolView>();
  form->DockToolConsole(*tool);
  QuitSignals::Install([main] { main->CloseQuietly(); });
  std::unique_ptr<TFirstFrameProbe> frameProbe;
  if (probe) {
    using TMode = TFirstFrameProbe::TMode;
    const std::string_view mode(probe);
    frameProbe = std::make_unique<TFirstFrameProbe>(*form, startNs,
                                                    mode == "settle" ? TMode::Settle
                                                    : mode == "idle" ? TMode::Idle
                                                                     : TMode::FirstFrame);
  }
  // Shown and laid out first: a folder opened in a scan fits its grid to the
  // canvas's size.
  form->show();
  QApplication::processEvents();
  if (frameProbe) frameProbe->Start();
  form->StartUp(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));

  const int rc = QApplication::exec();
  QuitSignals::Uninstall();
  frameProbe.reset();
  form->SetWebRunner(nullptr);
  web.reset();
  // The tool console saves its layout and takes its pane with it.
  tool.reset();
  form.reset();
  ImageCash::FreeBank();
  return rc;
}

} // namespace Program
