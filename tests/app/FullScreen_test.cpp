// The full-screen host with the real main window, its canvas and the tool
// console, offscreen: where the three panes live, which of the host's panes
// show for each full-screen mode, the tool dock's width as the settings keep
// it, the host's keys, and a canvas that keeps its scene and its pixels
// while it moves.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "app/DemoFolder.h"
#include "app/FolderCanvasView.h"
#include "app/ToolCons.h"
#include "app/VDock.h"
#include "canvas/FolderView2.h"
#include "platform/IniFile.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

class FullScreen : public AppTestEnv::WindowFixture {
protected:
  void TearDown() override {
    Form.reset();
    Tool.reset();
    AppTestEnv::WindowFixture::TearDown();
  }
  // The window with the tool console docked, started on a folder of Count
  // pictures and settled.
  void Start(int Count = 4) {
    ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", DemoFolder::PlainPictures(Count, 48, 40), true));
    Tool = std::make_unique<TToolView>();
    Form = std::make_unique<TAppForm>();
    Form->DockToolConsole(*Tool);
    Form->show();
    QApplication::processEvents();
    Form->StartUp({Pictures / "pool"});
    Settle();
  }
  void Settle() {
    QApplication::processEvents();
    Form->View()->ZoomToAll();
    TickUntilSettled();
  }
  TFolderViewSite& Host() const { return *Form->FullScreenHost(); }
  // The key as the user presses it in the host's window.
  void PressInHost(int Key, const QString& Text = QString()) {
    QWidget* target = Host().focusWidget() ? Host().focusWidget() : &Host();
    QTest::keyClick(target, static_cast<Qt::Key>(Key), Qt::NoModifier);
    (void)Text;
  }
  void PressCharInHost(char C) {
    QWidget* target = Host().focusWidget() ? Host().focusWidget() : &Host();
    QTest::keyClick(target, C);
  }
  void ExpectHome() {
    EXPECT_FALSE(Form->FullScreenDocked());
    EXPECT_FALSE(Host().isVisible());
    EXPECT_EQ(Form->FViewPanel->parentWidget(), Form->FViewDocksite);
    EXPECT_EQ(Tool->ToolPanel->parentWidget(), Form->tooldock);
    EXPECT_EQ(Form->TextPanel->parentWidget(), Form->textdock);
    EXPECT_TRUE(Form->FViewPanel->isVisible());
    EXPECT_TRUE(Form->TextPanel->isVisible());
  }
  void ExpectInHost() {
    EXPECT_TRUE(Form->FullScreenDocked());
    EXPECT_TRUE(Host().isVisible());
    EXPECT_EQ(Form->FViewPanel->parentWidget(), Host().ViewDock);
    EXPECT_EQ(Tool->ToolPanel->parentWidget(), Host().ToolDock);
    EXPECT_EQ(Form->TextPanel->parentWidget(), Host().textdock);
  }
  std::string SettingsValue(const std::string& Key) {
    const TIniFile ini(TestEnv::ReadFile(AppSettings::SettingsFileName()));
    return ini.ReadString("Velmoren", Key, "(none)");
  }

  std::unique_ptr<TToolView> Tool;
};

TEST_F(FullScreen, ThePanesMoveIntoTheHostAndBackAndTheCanvasKeepsItsScene) {
  Start();
  auto& canvas = static_cast<TFolderCanvasView*>(Form->View())->Canvas();
  TQlds before;
  canvas.GetPictureItems(before);
  ASSERT_EQ(before.size(), 4u);
  std::vector<TQueldaRef> held(before.begin(), before.end());
  const QImage shot = Form->Panel5->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The pictures' files go: a canvas that read anything again would lose them.
  fs::create_directories(Pictures / "away");
  for (const auto& e : fs::directory_iterator(Pictures / "pool"))
    if (e.path().extension() != ".qlc" && e.is_regular_file())
      fs::rename(e.path(), fs::path(Pictures / "away") / e.path().filename());

  const Qt::WindowFlags flags = Host().windowFlags();
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  Form->EnterFullScreenHost();
  ExpectInHost();
  EXPECT_TRUE(Host().windowState() & Qt::WindowMaximized);
  Form->EnterFullScreenHost();  // again: nothing changes
  ExpectInHost();
  QApplication::processEvents();
  TickUntilSettled();
  // In the host the console writes into the host's memo.
  Form->ConsoleMessage("", "", "in full screen");
  EXPECT_NE(Host().Memo1->toPlainText().toStdString().find("■in full screen"), std::string::npos);

  Form->LeaveFullScreenHost();
  ExpectHome();
  Form->LeaveFullScreenHost();  // again: nothing changes
  ExpectHome();
  Form->ToggleFullScreenHost();
  ExpectInHost();
  Form->ToggleFullScreenHost();
  ExpectHome();
  QApplication::processEvents();
  TickUntilSettled();

  TQlds after;
  canvas.GetPictureItems(after);
  ASSERT_EQ(after.size(), held.size());
  for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i].Get(), after[i]) << "item " << i;
  const QImage again = Form->Panel5->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(again.size(), shot.size());
  EXPECT_TRUE(again == shot);
  EXPECT_EQ(Form->Memo1->toPlainText().toStdString().find("画像を読み込めません"), std::string::npos);
}

TEST_F(FullScreen, EachModeShowsItsPanesAndEscapeBringsTheWindowBack) {
  Start(2);
  struct TCase {
    int32_t Mode;
    bool RightPane;
    bool BottomPane;
  };
  for (const TCase& k : {TCase{1, false, true}, TCase{2, true, false}, TCase{3, false, false}}) {
    SCOPED_TRACE(k.Mode);
    Host().Panel1->show();
    Host().Panel2->show();
    Form->BtnPanelBase->show();
    Form->Config.AllScreen = k.Mode;
    Form->EnterAllScreen();
    ExpectInHost();
    EXPECT_EQ(Host().Panel1->isVisible(), k.RightPane);
    EXPECT_EQ(Host().Panel2->isVisible(), k.BottomPane);
    EXPECT_TRUE(Host().ViewDock->isVisible());
    EXPECT_FALSE(Form->BtnPanelBase->isVisible());
    PressInHost(Qt::Key_Escape);
    ExpectHome();
  }
  // The first tick of the timer enters as the configuration asks.
  Form->Config.AllScreen = 3;
  Form->FirstTickDone = false;
  Form->Timer1Timer();
  ExpectInHost();
  EXPECT_FALSE(Host().Panel1->isVisible());
  PressInHost(Qt::Key_Escape);
  ExpectHome();
}

TEST_F(FullScreen, TheToolDockWidthIsKeptOnLeavingUnlessItIsZero) {
  Start(2);
  Form->Settings.FViewDocMargin = 150;
  Form->EnterFullScreenHost();
  EXPECT_EQ(Host().ToolDockWidth(), 150);
  Host().SetToolDockWidth(170);  // the user drags the splitter
  Form->LeaveFullScreenHost();
  EXPECT_EQ(Form->Settings.FViewDocMargin, 170);

  Form->EnterFullScreenHost();
  EXPECT_EQ(Host().ToolDockWidth(), 170);
  Host().SetToolDockWidth(0);
  Form->LeaveFullScreenHost();
  EXPECT_EQ(Form->Settings.FViewDocMargin, 170);

  // The button between none and 200.
  Form->EnterFullScreenHost();
  Form->ToggleHostToolDock();
  EXPECT_EQ(Form->Settings.FViewDocMargin, 0);
  EXPECT_EQ(Host().ToolDockWidth(), 0);
  Form->ToggleHostToolDock();
  EXPECT_EQ(Form->Settings.FViewDocMargin, 200);
  EXPECT_EQ(Host().ToolDockWidth(), 200);
  Host().SetToolDockWidth(230);
  // Closing in the full screen: the panes come home first, and the settings
  // take the host's width.
  Form->close();
  EXPECT_FALSE(Form->FullScreenDocked());
  EXPECT_EQ(Form->FViewPanel->parentWidget(), Form->FViewDocksite);
  EXPECT_EQ(SettingsValue("FViewDocMargin"), "230");
}

TEST_F(FullScreen, TheConsoleLineTogglesTheTextHeightInBothWindows) {
  Start(2);
  Form->EnterFullScreenHost();
  const auto textHeight = [](QSplitter* S) { return S->sizes().value(1); };
  const int first = textHeight(Form->ConsSplitter) > 0 ? 0 : 200;
  QApplication::processEvents();
  Form->ToggleConsoleHeight();
  EXPECT_EQ(textHeight(Host().Splitter2), first);
  Form->ToggleConsoleHeight();
  EXPECT_EQ(textHeight(Host().Splitter2), first == 0 ? 200 : 0);
}

TEST_F(FullScreen, TheBangKeyLeavesAndAsksToQuit) {
  Start(2);
  Form->EnterFullScreenHost();
  Dialogs.Answers = {false};
  PressCharInHost('!');
  ExpectHome();
  ASSERT_EQ(Dialogs.Confirms.size(), 1u);
  EXPECT_EQ(Dialogs.Confirms[0], "プログラムを終了します");
  EXPECT_TRUE(Form->isVisible());

  Form->EnterFullScreenHost();
  Dialogs.Answers = {true};
  PressCharInHost('!');
  EXPECT_EQ(Dialogs.Confirms.size(), 2u);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Form->FViewPanel->parentWidget(), Form->FViewDocksite);
  EXPECT_TRUE(fs::exists(AppSettings::SettingsFileName()));
}

// Records each parent a widget takes, in order.
class TParentTrail : public QObject {
public:
  explicit TParentTrail(QWidget* W) : FWidget(W) { W->installEventFilter(this); }
  ~TParentTrail() override {
    if (FWidget) FWidget->removeEventFilter(this);
  }
  std::vector<QWidget*> Parents;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FWidget && Event->type() == QEvent::ParentChange) Parents.push_back(FWidget->parentWidget());
    return false;
  }

private:
  QPointer<QWidget> FWidget;
};

// Two trips into the host and back: each pane ends where it started, held
// by its dock's layout, sized to it and shown; on the way home each moves
// once, straight to its own dock.
TEST_F(FullScreen, TwoTripsPutEachPaneBackWhereItStartedInOneMove) {
  Start(2);
  struct TPane {
    const char* Name;
    QWidget* Pane;
    QWidget* Home;
  };
  const TPane panes[] = {{"view", Form->FViewPanel, Form->FViewPanel->parentWidget()},
                         {"tool", Tool->ToolPanel.data(), Tool->ToolPanel->parentWidget()},
                         {"text", Form->TextPanel, Form->TextPanel->parentWidget()}};
  ASSERT_EQ(panes[0].Home, Form->FViewDocksite);
  ASSERT_EQ(panes[1].Home, Form->tooldock);
  ASSERT_EQ(panes[2].Home, Form->textdock);
  for (int trip = 1; trip <= 2; ++trip) {
    SCOPED_TRACE(trip);
    Form->EnterFullScreenHost();
    ExpectInHost();
    std::vector<std::unique_ptr<TParentTrail>> trails;
    for (const TPane& p : panes) trails.push_back(std::make_unique<TParentTrail>(p.Pane));
    Form->LeaveFullScreenHost();
    QApplication::processEvents();
    ExpectHome();
    for (size_t i = 0; i < std::size(panes); ++i) {
      const TPane& p = panes[i];
      EXPECT_EQ(p.Pane->parentWidget(), p.Home) << p.Name;
      EXPECT_EQ(trails[i]->Parents, std::vector<QWidget*>{p.Home}) << p.Name;
      EXPECT_GE(p.Home->layout()->indexOf(p.Pane), 0) << p.Name;
      EXPECT_TRUE(p.Pane->isVisible()) << p.Name;
      EXPECT_EQ(p.Pane->geometry(), p.Home->contentsRect()) << p.Name;
    }
    EXPECT_LT(Tool->ToolSite->layout()->indexOf(Tool->ToolPanel), 0);
  }
}

// The view menu's items and the two buttons reach the host.
TEST_F(FullScreen, TheWindowsItemsAndButtonsMoveThePanes) {
  Start(2);
  auto action = [this](const char* Name) {
    QAction* a = Form->findChild<QAction*>(QLatin1String(Name));
    EXPECT_NE(a, nullptr) << Name;
    return a;
  };
  action("N46")->trigger();
  ExpectInHost();
  Form->SpeedButton17->click();
  ExpectHome();
  Form->SpeedButton17->click();
  ExpectInHost();
  Form->SpeedButton18->click();
  EXPECT_EQ(Host().ToolDockWidth(), 0);
  Form->SpeedButton18->click();
  EXPECT_EQ(Host().ToolDockWidth(), 200);
  QApplication::processEvents();
  const int before = Host().Splitter2->sizes().value(1);
  action("N53")->trigger();
  EXPECT_EQ(Host().Splitter2->sizes().value(1), before > 0 ? 0 : 200);
  Form->SpeedButton17->click();
  ExpectHome();
  EXPECT_EQ(Form->Settings.FViewDocMargin, 200);
}

// Tearing the window down in the full screen frees every pane once: the
// sanitizer build reports a pane freed twice or used after it went.
TEST_F(FullScreen, TheWindowGoesInTheFullScreenWithoutAClose) {
  Start(2);
  Form->EnterFullScreenHost();
  Form.reset();
  ASSERT_TRUE(Tool->ToolPanel);
  EXPECT_EQ(Tool->ToolPanel->parentWidget(), Tool->ToolSite);
  Tool.reset();
}

} // namespace
