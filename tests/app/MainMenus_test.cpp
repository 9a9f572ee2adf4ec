// The main window's menus and tool buttons against a recording canvas: each
// item and button as a table of command -> canvas operations, the states
// the menus take as they open, the crossbreeding and floating buttons
// together, the link-edit arrangement, the arranged layout's arithmetic and
// its refusals, and the hooks the dialogs fill.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <array>
#include <filesystem>
#include <functional>

#include "app/Main.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/FakeCanvas.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/WidgetApp.h"

namespace {

using TCalls = std::vector<std::string>;

class MenusTest : public AppTestEnv::SettingsTest {
public:
  void SetUp() override {
    SettingsTest::SetUp();
    Form = MakeForm(Canvas);
    Form->Folder = FFolder.Str();
    Canvas->Calls.clear();
  }
  QAction* Action(const char* Name) const {
    auto* a = Form->findChild<QAction*>(Name);
    EXPECT_NE(a, nullptr) << Name;
    return a;
  }
  QToolButton* Button(const char* Name) const {
    auto* b = Form->findChild<QToolButton*>(Name);
    EXPECT_NE(b, nullptr) << Name;
    return b;
  }
  // Triggers a menu item or clicks a button by name; the canvas's log of it.
  TCalls Run(const std::string& Name) {
    Canvas->Calls.clear();
    if (auto* a = Form->findChild<QAction*>(QString::fromStdString(Name))) a->trigger();
    else if (auto* b = Form->findChild<QToolButton*>(QString::fromStdString(Name))) b->click();
    else ADD_FAILURE() << "no item or button " << Name;
    return Canvas->Calls;
  }

  TFakeDialogs Dialogs;
  TestEnv::TempDir FFolder;
  TRecordingCanvas* Canvas = nullptr;
  std::unique_ptr<TAppForm> Form;
};

TEST_F(MenusTest, MenusCarryTheirItemsCaptionsAndStartingStates) {
  struct Case {
    const char* Name;
    const char* Caption;
    bool Enabled;
    bool Visible;
  };
  const Case cases[] = {
      {"L1", "レイアウトを開く(&O)", true, true},
      {"S1", "レイアウトを保存(&S)", true, true},
      {"N50", "スクリーン画像の保存", true, true},
      {"HelpAboutItem", "このプログラムについて(&A)...", true, false},
      {"N61", "関連づけ", true, true},
      {"N30", "全画面表示(&D)", true, true},
      {"N46", "全画面", true, true},
      {"N6", "全貌表示", true, true},
      {"N73", "ステータス", true, true},
      {"N53", "コマンドライン", true, true},
      {"P1", "P", true, false},
      {"L2", "L", true, false},
      {"SelectAll2", "すべて選択(&A)", true, true},
      {"N23", "すべて非選択(&N)", true, true},
      {"copy1", "選択ファイルをコピー(&C)", true, true},
      {"move2", "選択ファイルを移動(&M)", true, true},
      {"D1", "選択ファイルを削除(&D)", true, true},
      {"N903", "右90度", true, true},
      {"N902", "左90度", true, true},
      {"N1803", "180度", true, true},
      {"N27", "現在のレイアウトを固定(&S)", true, true},
      {"N28", "整列レイアウト(&L)", true, true},
      {"N29", "固有レイアウト(&O)", true, true},
      {"N18", "最適位置(&I)", true, true},
      {"N74", "レイアウト復帰", true, true},
      {"VindleGraphXML1", "VindleGraphXML作成(ローカル）", true, true},
      {"movie1", "capture movie", true, true},
      {"obujekuto1", "オブジェクトツリー表示", true, true},
      {"VindleCSV1", "Vindle.CSV 作成", true, true},
      {"NCapDraw1", "キャプション表示(&P)", false, true},
      {"N31", "キャプション非表示(&Q)", false, true},
      {"N37", "背景色(&B)", true, true},
      {"web1", "Webページ生成(&W)", true, true},
      {"N10", "自動実行(&A)", true, true},
      {"tools1", "tools1", true, true},
      {"tools3", "tools3", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QAction* a = Action(c.Name);
    if (!a) continue;
    EXPECT_EQ(a->text().toStdString(), c.Caption);
    // A hidden item reads as disabled, yet runs when triggered.
    EXPECT_EQ(a->isEnabled(), c.Enabled && c.Visible);
    EXPECT_EQ(a->isVisible(), c.Visible);
  }
  // The file menu's new items come before "終了(&X)", which stays last.
  const QList<QAction*> file = Form->FileMenu->actions();
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(file.back()->objectName().toStdString(), "FileExitItem");

  // Buttons: captions and hints; the five pointing tools are one group.
  const std::vector<std::array<const char*, 3>> buttons = {
      {"SpeedButton9", "Z", "オートズーム"},         {"SpeedButton12", "F", "フローティングモード"},
      {"SpeedButton3", "X", "交配"},                 {"SpeedButton4", "pl", "ジーン・プールも表示"},
      {"SpeedButton5", "Lnk", "ジーンのリンクも表示"}, {"SpeedButton6", "all", "全パラダイム表示"},
      {"SpeedButton7", "phs", "１フェーズ表示"},       {"SpeedButton17", "^", "全画面表示"},
      {"SpeedButton18", "<>", ""},                   {"SpeedButton22", "U", ""},
      {"SpeedButton23", "C", ""},                    {"SpeedButton26", "AL", ""},
      {"SpeedButton8", "S", "左：選択 右：選択メニュー"}, {"SpeedButton16", "E", "エディット"},
  };
  for (const auto& [name, caption, hint] : buttons) {
    SCOPED_TRACE(name);
    QToolButton* b = Button(name);
    if (!b) continue;
    EXPECT_EQ(b->text().toStdString(), caption);
    EXPECT_EQ(b->toolTip().toStdString(), hint);
  }
  Form->SpeedButton1->setChecked(true);
  Form->SpeedButton14->click();
  EXPECT_TRUE(Form->SpeedButton14->isChecked());
  EXPECT_FALSE(Form->SpeedButton1->isChecked());
}

TEST_F(MenusTest, EachItemAndButtonRunsItsCanvasOperations) {
  struct Case {
    const char* Name;
    TCalls Calls;
  };
  // From the same start each time: crossbreeding, floating and auto zoom up.
  const std::vector<Case> cases = {
      {"N6", {"GoHomePosition(1)", "RefreshRoot"}},
      {"SelectAll2", {"SelectAll(1)", "RefreshScreen"}},
      {"N23", {"SelectAll(0)", "RefreshScreen"}},
      {"N27", {"RemoveSystemObjects", "SaveLayout", "AttachRootPainter"}},
      {"N29", {"SetLayoutMode(1)", "ReloadFolder", "AttachRootPainter"}},
      {"N18", {"GoHomePosition(1)", "RefreshRoot"}},
      {"N74", {"PopLayout"}},
      {"VindleGraphXML1", {"SaveVindleGraphXml"}},
      {"VindleCSV1", {"SaveVindleCsv"}},
      {"SpeedButton23", {"PainterCommand(makelayer)"}},
      {"SpeedButton24", {"PainterCommand(undo)"}},
      {"SpeedButton25", {"PainterCommand(redo)"}},
      {"SpeedButton26", {"PainterCommand(alplock)"}},
      // Shown only while crossbreeding is off.
      {"SpeedButton4", {}},
      {"SpeedButton5", {}},
      {"SpeedButton6", {"PainterCommand(viewall)"}},
      {"SpeedButton7", {"PainterCommand(aphase)"}},
      {"GPAll", {"PainterCommand(viewall)"}},
      {"GPPhase", {"PainterCommand(aphase)"}},
      {"GPPool", {}},
      // The layout back, then floating released (and the layout back again).
      {"SpeedButton22", {"PopLayout", "PopLayout"}},
      // "f" only while the link-edit layout is shown.
      {"SpeedButton21", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->SpeedButton3->setChecked(false);
    Form->SpeedButton12->setChecked(false);
    Form->SpeedButton9->setChecked(false);
    EXPECT_EQ(Run(c.Name), c.Calls);
  }
  EXPECT_TRUE(Dialogs.Warnings.empty());
}

TEST_F(MenusTest, CrossbreedingHoldsFloatingAndChoosesItsPainterWords) {
  // Down: floating pressed with its handler, then the painter's timer.
  EXPECT_EQ(Run("SpeedButton3"), (TCalls{"PushLayout", "PainterCommand(starttimer)"}));
  EXPECT_TRUE(Form->SpeedButton12->isChecked());
  // Floating cannot be released while crossbreeding is on.
  EXPECT_EQ(Run("SpeedButton12"), TCalls{});
  EXPECT_TRUE(Form->SpeedButton12->isChecked());
  // The display words now, and not the phase words.
  EXPECT_EQ(Run("SpeedButton4"), TCalls{"PainterCommand(fader2)"});
  EXPECT_EQ(Run("SpeedButton5"), TCalls{"PainterCommand(fader3)"});
  EXPECT_EQ(Run("SpeedButton6"), TCalls{});
  // Up: the timer stops, then floating is released and the layout comes back.
  EXPECT_EQ(Run("SpeedButton3"), (TCalls{"PainterCommand(stoptimer)", "PopLayout"}));
  EXPECT_FALSE(Form->SpeedButton12->isChecked());
  // The hidden menu's first item presses and releases the same button.
  EXPECT_EQ(Run("GPCross"), (TCalls{"PushLayout", "PainterCommand(starttimer)"}));
  EXPECT_TRUE(Form->SpeedButton3->isChecked());
}

TEST_F(MenusTest, MenusTakeTheirStatesAsTheyOpen) {
  struct Case {
    bool Crossbreeding;
    const char* Caption;
  };
  for (const Case& c : {Case{false, "交配開始"}, Case{true, "交配停止"}}) {
    SCOPED_TRACE(c.Caption);
    Form->SpeedButton3->setChecked(c.Crossbreeding);
    emit Form->GP1->aboutToShow();
    EXPECT_EQ(Form->GP1Cross->text().toStdString(), c.Caption);
    EXPECT_EQ(Form->GP1Pool->isEnabled(), c.Crossbreeding);
    EXPECT_EQ(Form->GP1Links->isEnabled(), c.Crossbreeding);
    EXPECT_EQ(Form->GP1All->isEnabled(), !c.Crossbreeding);
    EXPECT_EQ(Form->GP1Phase->isEnabled(), !c.Crossbreeding);
  }
  for (bool capture : {true, false}) {
    Canvas->Capture = capture;
    emit Form->EditMenu->aboutToShow();
    EXPECT_EQ(Form->movie1->isChecked(), capture);
  }
  // The item toggles the canvas's capture and its mark follows.
  Run("movie1");
  EXPECT_TRUE(Canvas->Capture);
  EXPECT_TRUE(Form->movie1->isChecked());
}

TEST_F(MenusTest, TheLinkEditArrangementSwitchesLayoutFilesAndArranges) {
  Form->SpeedButton1->setChecked(true);
  Form->SpeedButton3->setChecked(true);
  // "L" from the folder's own layout: crossbreeding released, the link-edit
  // file, then boxes as wide as high with 30 % spacing, floating and auto
  // zoom on, the whole scene, the selection tool and the pictures chained.
  EXPECT_EQ(Run("L2"), (TCalls{"SetLayoutFileName(linkedit.qld2,0)", "AttachRootPainter", "SetCellSize(104,104)",
                               "SetLayoutMode(0)", "ReloadFolder", "AttachRootPainter", "PushLayout",
                               "GoHomePosition(1)", "RefreshRoot", "ChainLinkPictures",
                               "SetLayoutFileName(linkedit.qld2,1)"}));
  EXPECT_FALSE(Form->SpeedButton3->isChecked());
  EXPECT_TRUE(Form->SpeedButton12->isChecked());
  EXPECT_TRUE(Form->SpeedButton9->isChecked());
  EXPECT_TRUE(Canvas->Moving);
  EXPECT_TRUE(Form->SpeedButton8->isChecked());
  // Again: nothing, the link-edit layout is shown already.
  EXPECT_EQ(Run("L2"), TCalls{});
  // "P": floating released, back to the folder's own file.
  Form->SpeedButton3->setChecked(true);
  Form->SpeedButton3->setChecked(false);
  EXPECT_EQ(Run("P1"), (TCalls{"PopLayout", "SetLayoutFileName(quelda01.qld2,0)", "AttachRootPainter"}));
  EXPECT_FALSE(Form->SpeedButton12->isChecked());
  // Button "L" only switches; button "P" keeps crossbreeding.
  EXPECT_EQ(Run("SpeedButton20"), (TCalls{"SetLayoutFileName(linkedit.qld2,0)", "AttachRootPainter"}));
  Form->SpeedButton3->setChecked(true);
  Run("SpeedButton19");
  EXPECT_TRUE(Form->SpeedButton3->isChecked());
  EXPECT_EQ(Canvas->Layout, "quelda01.qld2");
}

TEST_F(MenusTest, TheArrangedLayoutComputesInSixtyFourBitsAndRefusesWhatItCannotLayOut) {
  struct Case {
    int32_t BoxHeight;
    const char* Box;
    const char* Spacing;
    // Box width and cell sizes; 0 for a refusal.
    int32_t Width, CellWidth, CellHeight;
  };
  const Case cases[] = {
      {80, "100", "10", 80, 88, 88},
      {80, "150", "30", 120, 104, 144},
      {80, " 200 ", "-50", 160, 40, 120},
      {80, "11", "0", 8, 80, 8},
      // Not numbers: a box of 10 % and a spacing of -90 %: refused.
      {80, "abc", "10", 0, 0, 0},
      {80, "100", "x", 0, 0, 0},
      {80, "10", "10", 0, 0, 0},
      {80, "100", "-90", 0, 0, 0},
      // Sizes that a 32-bit product would wrap, or past 1,000,000.
      {100000, "2000000", "10", 0, 0, 0},
      {1000000, "100", "10", 0, 0, 0},
      {80, "2000000000", "10", 0, 0, 0},
      // A spacing that leaves no cell.
      {80, "11", "-85", 0, 0, 0},
      {80, "12", "-80", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Box) + " / " + c.Spacing + " at " + std::to_string(c.BoxHeight));
    Canvas->BoxW = 1;
    Canvas->BoxH = c.BoxHeight;
    Canvas->Calls.clear();
    Dialogs.Warnings.clear();
    const bool done = Form->ApplyArrangedLayout(c.Box, c.Spacing);
    if (c.Width == 0) {
      EXPECT_FALSE(done);
      EXPECT_EQ(Dialogs.Warnings, TCalls{"設定エラー"});
      EXPECT_EQ(Canvas->Calls, TCalls{});
      EXPECT_EQ(Canvas->BoxW, 1);
      continue;
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(Dialogs.Warnings.empty());
    EXPECT_EQ(Canvas->BoxW, c.Width);
    EXPECT_EQ(Canvas->BoxH, c.BoxHeight);
    EXPECT_EQ(Canvas->Calls, (TCalls{"SetCellSize(" + std::to_string(c.CellWidth) + "," +
                                         std::to_string(c.CellHeight) + ")",
                                     "SetLayoutMode(0)", "ReloadFolder", "AttachRootPainter"}));
  }
}

TEST_F(MenusTest, TheArrangementDialogAsksAndAppliesOnlyOnOk) {
  // Cancelled: nothing.
  EXPECT_EQ(Run("N28"), TCalls{});
  ASSERT_EQ(Dialogs.Forms.size(), 1u);
  const Dialogs::TForm& asked = Dialogs.Forms[0];
  EXPECT_EQ(asked.Name, "TarrangeDlg");
  EXPECT_EQ(asked.Caption, "整列レイアウトの設定");
  ASSERT_EQ(asked.Edits.size(), 2u);
  EXPECT_EQ(asked.Edits[0].Label, "ガイドボックスの縦／横比率(%)");
  EXPECT_EQ(asked.Edits[0].Text, "100");
  EXPECT_EQ(asked.Edits[1].Label, "画像間のスペース／横比率(%)");
  EXPECT_EQ(asked.Edits[1].Text, "10");
  Dialogs.AnswerForm = [](Dialogs::TForm& F) {
    F.Edits[0].Text = "50";
    F.Edits[1].Text = "25";
    return true;
  };
  EXPECT_EQ(Run("N28"), (TCalls{"SetCellSize(100,60)", "SetLayoutMode(0)", "ReloadFolder", "AttachRootPainter"}));
  EXPECT_EQ(Canvas->BoxW, 40);
}

TEST_F(MenusTest, FullScreenItemsAndButtonsMoveThePanesAndSizeTheDocks) {
  Form->show();
  // "全画面" into the host; "^" back and in again.
  Run("N46");
  EXPECT_TRUE(Form->FullScreenDocked());
  Run("N46");
  EXPECT_TRUE(Form->FullScreenDocked());
  Run("SpeedButton17");
  EXPECT_FALSE(Form->FullScreenDocked());
  Run("SpeedButton17");
  EXPECT_TRUE(Form->FullScreenDocked());
  // "<>": the host's tool dock shut and opened.
  std::vector<int32_t> margins;
  for (int i = 0; i < 2; ++i) {
    Run("SpeedButton18");
    margins.push_back(Form->Settings.FViewDocMargin);
  }
  EXPECT_EQ(margins[0] + margins[1], 200);
  Run("SpeedButton17");
  EXPECT_FALSE(Form->FullScreenDocked());
  EXPECT_TRUE(Dialogs.Warnings.empty());
}

TEST_F(MenusTest, ViewFileAndWebItemsChangeTheWindowRegisterTheTypesAndReachTheWebDialog) {
  Form->show();
  // The status bar, hidden at creation, shown and hidden again.
  for (bool shown : {true, false}) {
    Run("N73");
    EXPECT_EQ(Form->StatusBar->isHidden(), !shown);
  }
  // Without a border and maximised, then back.
  Run("N30");
  EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
  Run("N30");
  EXPECT_FALSE(Form->windowFlags() & Qt::FramelessWindowHint);
  // The console's text: 0 when it shows, else 200.
  std::vector<int> heights;
  for (int i = 0; i < 2; ++i) {
    Run("N53");
    heights.push_back(Form->ConsSplitter->sizes().value(1));
  }
  EXPECT_NE(heights[0], heights[1]);
  EXPECT_TRUE(heights[0] == 0 || heights[1] == 0);

  // The web dialog with the folder and its options; the automatic run only
  // when the folder asks for one.
  TRecordingWebRunner web;
  Form->SetWebRunner(&web);
  Run("web1");
  EXPECT_EQ(web.Calls, TCalls{"Execute(" + FFolder.Str() + ")"});
  EXPECT_EQ(web.Last.Canvas, Canvas);
  EXPECT_EQ(web.Last.OptHtml, &Form->OptHtml);
  web.Calls.clear();
  Run("N10");
  EXPECT_EQ(web.Calls, TCalls{});
  Form->OptFolder.AutoMakePages = true;
  Form->OptFolder.AutoMakePagesMonitor = false;
  Run("N10");
  EXPECT_EQ(web.Calls, (TCalls{"HandOver(" + FFolder.Str() + ")", "AutoRun"}));
  Form->SetWebRunner(nullptr);

  // The file types, registered under the data home.
  Run("N61");
  EXPECT_TRUE(std::filesystem::exists(Home() + "/data/applications/quelda.desktop"));
  EXPECT_TRUE(std::filesystem::exists(Home() + "/data/mime/packages/quelda.xml"));
  EXPECT_TRUE(Dialogs.Warnings.empty()) << Dialogs.Warnings.front();
}

} // namespace
