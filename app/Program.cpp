#include "app/Program.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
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

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Watches the canvas's paint boxes: the first paint once the canvas has
// nothing pending is the first complete frame.
class TFirstFrameProbe final : public QObject {
public:
  TFirstFrameProbe(TAppForm& Form, int64_t StartNs) : FForm(Form), FStartNs(StartNs) {
    for (QWidget* w : Form.Panel5->findChildren<QWidget*>(PaintBoxWidget::ObjectName)) w->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !FDone && !FForm.Folder.empty() && !FForm.View()->FirstFramePending()) {
      FDone = true;
      const double ms = (MonotonicNs() - FStartNs) / 1e6;
      // After this paint is done: report and close.
      QTimer::singleShot(0, &FForm, [this, ms] {
        std::printf("first frame: %.1f ms\n", ms);
        std::fflush(stdout);
        FForm.CloseQuietly();
      });
    }
    return false;
  }

private:
  TAppForm& FForm;
  int64_t FStartNs = 0;
  bool FDone = false;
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

void RegisterUnits() {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  SondalLib::RegisterClasses();
  Sondal2Lib::RegisterClasses();
}

int Run(int argc, char** argv) {
  int64_t startNs = MonotonicNs();
  const char* probe = std::getenv("QUELDA_FIRST_FRAME");
  if (const char* start = std::getenv("QUELDA_START_NS")) {
    int64_t given = 0;
    if (QueldeLow::TryStrToInt64(start, given) && given > 0 && given <= startNs) startNs = given;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QUELDA"));
  QApplication::setApplicationDisplayName(QStringLiteral("QUELDA"));
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Noto Sans CJK JP")});
  QApplication::setFont(font);
  LoadQtTranslations();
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
  // The web dialog runs the automatic web runs; while shown it pauses the
  // main timer. It goes before the window.
  auto web = std::make_unique<TWebDlg>();
  web->OnPausedChanged = [main](bool Paused) { main->SetPaused(Paused); };
  form->SetWebRunner(web.get());
  // The tool console, docked into the window; its canvas paired with the
  // window's.
  auto tool = std::make_unique<TToolView>();
  form->DockToolConsole(*tool);
  QuitSignals::Install([main] { main->CloseQuietly(); });
  std::unique_ptr<TFirstFrameProbe> frameProbe;
  if (probe) frameProbe = std::make_unique<TFirstFrameProbe>(*form, startNs);
  // Shown and laid out first: a folder opened in a scan fits its grid to the
  // canvas's size.
  form->show();
  QApplication::processEvents();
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
