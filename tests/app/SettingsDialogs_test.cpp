// The two settings dialogs and the version boxes as real forms, offscreen:
// their controls filled from the records, the enabling rules as the user
// clicks, and, through the main window's commands, OK writing the settings
// file and the folder's option file (read back as files), Cancel writing
// nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "app/About.h"
#include "app/DemoFolder.h"
#include "app/FolderOptions.h"
#include "app/OptDlg.h"
#include "app/about2.h"
#include "app/foldersettings.h"
#include "items/ImageCash.h"
#include "platform/IniFile.h"
#include "tests/app/FakeCanvas.h"
#include "tests/app/ModalDriver.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;
using AppSettings::TOptionDlgControls;
using FolderOptions::TOptFolder;

namespace {

// Drives the dialogs at two depths. The dialog tests build one form alone, hand it a record with
// SetControls or LoadOptions, click its controls and read a record back with Controls or
// StoreOptions. The command tests open the main window on a recording canvas and register the
// answer with ModalDriver before they trigger the command, because the dialog is answered while
// that call is still running. They then compare the files on disk, the options in memory, the
// canvas's record and ImageCash's bank, which outlives a window and is therefore reset after each
// of these tests.
std::string Text(const QLineEdit* E) { return E->text().toStdString(); }

// ---- The application settings dialog ------------------------------------------------------

struct TOptionCase {
  const char* Name;
  TOptionDlgControls Controls;
  // What the form shows.
  bool SubFolderEditEnabled;
  // Expected state of SpeedButton1, which follows the start folder choice: of the cases here only
  // the one with StartFolderButton 2 enables it.
  bool FolderButtonEnabled;
  bool SizeButtonEnabled;
  const char* Percent;
};

TEST(OptionDialog, ShowsTheRecordAndEnablesByTheSelectedButtons) {
  auto with = [](auto Change) {
    TOptionDlgControls c;
    Change(c);
    return c;
  };
  const TOptionCase cases[] = {
      {"defaults", TOptionDlgControls{}, false, false, false, "75%"},
      {"subfolder, fixed folder", with([](TOptionDlgControls& c) {
         // The two thumbnail places are separate booleans behind a pair of radio buttons, so a
         // case has to switch one off when it turns the other on.
         c.SystemFolderButton = false;
         c.SubFolderButton = true;
         c.StartFolderButton = 2;
         c.QualityBar = 10;
       }),
       true, true, false, "10%"},
      {"desktop, fixed layout", with([](TOptionDlgControls& c) {
         c.StartFolderButton = 0;
         c.ResumeLayoutButton = false;
         c.FixedLayoutButton = true;
         c.QualityBar = 100;
       }),
       false, false, true, "100%"},
  };
  for (const TOptionCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TOptionDlg dlg;
    dlg.SetControls(k.Controls);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "オプション設定");
    EXPECT_EQ(dlg.Edit1->isEnabled(), k.SubFolderEditEnabled);
    EXPECT_EQ(dlg.SpeedButton1->isEnabled(), k.FolderButtonEnabled);
    EXPECT_EQ(dlg.SpeedButton2->isEnabled(), k.SizeButtonEnabled);
    EXPECT_EQ(Text(dlg.Edit3), k.Percent);
    EXPECT_TRUE(dlg.Edit3->isReadOnly());
    // Read back unchanged: the record goes through the form whole.
    const TOptionDlgControls back = dlg.Controls();
    EXPECT_EQ(back.SystemFolderButton, k.Controls.SystemFolderButton);
    EXPECT_EQ(back.SubFolderButton, k.Controls.SubFolderButton);
    EXPECT_EQ(back.QualityBar, k.Controls.QualityBar);
    EXPECT_EQ(back.StartFolderButton, k.Controls.StartFolderButton);
    EXPECT_EQ(back.ResumeLayoutButton, k.Controls.ResumeLayoutButton);
    EXPECT_EQ(back.FixedLayoutButton, k.Controls.FixedLayoutButton);
    // These two are requests and not settings: they are false as long as neither SpeedButton1 nor
    // SpeedButton2 has been clicked.
    EXPECT_FALSE(back.SetCurrentFolder);
    EXPECT_FALSE(back.SetCurrentSize);
  }
}

TEST(OptionDialog, ClicksChangeTheEnablingAndTheButtonsOnlySetTheirRequests) {
  TOptionDlg dlg;
  TOptionDlgControls c;
  c.SubFolderEdit = "_thumbs";
  c.SystemFolderEdit = "/var/cache/q";
  dlg.SetControls(c);
  dlg.show();
  dlg.RadioButton2->click();
  EXPECT_TRUE(dlg.Edit1->isEnabled());
  dlg.RadioButton1->click();
  EXPECT_FALSE(dlg.Edit1->isEnabled());
  dlg.ScrollBar1->setValue(42);
  EXPECT_EQ(Text(dlg.Edit3), "42%");

  dlg.PageControl1->setCurrentIndex(1);
  dlg.RadioButton5->click();
  // An assertion, since click() does nothing on a disabled button and the request checks at the
  // end would then fail for the wrong reason.
  ASSERT_TRUE(dlg.SpeedButton1->isEnabled());
  dlg.SpeedButton1->click();
  // Leaving the fixed folder disables SpeedButton1 but does not take the request back: the record
  // ends with SetCurrentFolder true and StartFolderButton 1.
  dlg.RadioButton4->click();
  EXPECT_FALSE(dlg.SpeedButton1->isEnabled());
  dlg.RadioButton7->click();
  ASSERT_TRUE(dlg.SpeedButton2->isEnabled());
  dlg.SpeedButton2->click();
  dlg.RadioButton6->click();
  EXPECT_FALSE(dlg.SpeedButton2->isEnabled());

  const TOptionDlgControls back = dlg.Controls();
  EXPECT_TRUE(back.SetCurrentFolder);
  EXPECT_TRUE(back.SetCurrentSize);
  EXPECT_EQ(back.StartFolderButton, 1);
  EXPECT_TRUE(back.ResumeLayoutButton);
  // The subfolder text survives although Edit1 was enabled and disabled again; a disabled edit
  // still gives its text to the record.
  EXPECT_EQ(back.SubFolderEdit, "_thumbs");
  EXPECT_EQ(back.SystemFolderEdit, "/var/cache/q");
  EXPECT_EQ(back.QualityBar, 42);
  // tabText returns the raw caption, so the ampersand that marks the access key is part of the
  // expected string.
  EXPECT_EQ(dlg.PageControl1->tabText(0).toStdString(), "サムネイル(&T)");
  EXPECT_EQ(dlg.PageControl1->tabText(1).toStdString(), "そのほか(&M)");
}

// ---- The folder settings dialog -----------------------------------------------------------

TEST(FolderDialog, FivePagesOfWhichTheDrawingBoardPageIsHidden) {
  TFolderDlg dlg;
  dlg.show();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "フォルダの設定");
  ASSERT_EQ(dlg.PageControl1->count(), 5);
  std::vector<std::string> shown;
  for (int i = 0; i < 5; ++i)
    if (dlg.PageControl1->isTabVisible(i)) shown.push_back(dlg.PageControl1->tabText(i).toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"基本設定(&B)", "データベース設定(&D)", "物理モデル", "フォルダ属性"}));
  EXPECT_FALSE(dlg.PageControl1->isTabVisible(dlg.PageControl1->indexOf(dlg.TabSheet4)));
  // LabeledEdit5 sits on the hidden page; it is still filled from the record, as the NewnamePrefix
  // value in the next test shows.
  EXPECT_TRUE(dlg.TabSheet4->isAncestorOf(dlg.LabeledEdit5));
  EXPECT_FALSE(dlg.findChildren<QLabel*>().empty());
  bool hint = false;
  for (QLabel* l : dlg.findChildren<QLabel*>()) hint = hint || l->text() == QStringLiteral("例： txt  （ピリオド不要）");
  EXPECT_TRUE(hint);
}

TEST(FolderDialog, EveryControlShowsItsFieldAndReadsBackAsTyped) {
  TOptFolder o;
  o.Resume = 1;
  o.FixZOrder = true;
  o.DelAbsentQld = false;
  o.NeglectHiddenFile = false;
  o.PopAfterFloating = false;
  o.AutoMakePages = true;
  o.AutoPushPages = true;
  // The delay boxes show a tenth of the stored number, cut to a whole one: 600 appears as 60 and
  // 75 as 7. Typed numbers are multiplied back, so 9 is stored as 90.
  o.AutoMakePagesDelay = 600;
  o.QuickWebDelay = 75;
  o.AutoMakePagesMonitor = false;
  o.Format = "keys.txt";
  o.DbExt = "rec";
  o.UnTangleOn = false;
  o.NewnamePrefix = "pic";
  o.FolderType = "album";
  o.FolderID = "A1";
  o.FolderName = "旅";
  o.FolderDescription = "desc";
  o.ReferentialWeb = "http://127.0.0.1/vindlegraph.xml";
  o.path = "/was/here";
  TFolderDlg dlg;
  dlg.LoadOptions(o);
  EXPECT_TRUE(dlg.CheckBox1->isChecked());
  EXPECT_TRUE(dlg.CheckBox5->isChecked());
  EXPECT_FALSE(dlg.CheckBox6->isChecked());
  EXPECT_TRUE(dlg.CheckBox7->isChecked());  // hidden files are taken
  EXPECT_FALSE(dlg.CheckBox9->isChecked());
  EXPECT_TRUE(dlg.CheckBox2->isChecked());
  EXPECT_TRUE(dlg.CheckBox3->isChecked());
  EXPECT_EQ(Text(dlg.LabeledEdit3), "60");
  EXPECT_EQ(Text(dlg.LabeledEdit4), "7");
  EXPECT_FALSE(dlg.CheckBox8->isChecked());
  EXPECT_EQ(Text(dlg.LabeledEdit1), "keys.txt");
  EXPECT_EQ(Text(dlg.LabeledEdit2), "rec");
  EXPECT_FALSE(dlg.CheckBox4->isChecked());
  EXPECT_EQ(Text(dlg.LabeledEdit5), "pic");
  EXPECT_EQ(Text(dlg.LabeledEditFType), "album");
  EXPECT_EQ(Text(dlg.LabeledEditFID), "A1");
  EXPECT_EQ(Text(dlg.LabeledEditFTitle), "旅");
  EXPECT_EQ(Text(dlg.LabeledEditFDcrpt), "desc");
  EXPECT_EQ(Text(dlg.LabeledEditRefURL), "http://127.0.0.1/vindlegraph.xml");

  // Typed: a delay that is no number keeps the old one.
  dlg.LabeledEdit3->setText("abc");
  dlg.LabeledEdit4->setText("9");
  // CheckBox7 has the opposite sense of its field, so this click unticks it and NeglectHiddenFile
  // becomes true.
  dlg.CheckBox7->click();
  dlg.LabeledEditFTitle->setText("新しい");
  // This record starts from defaults, so the values checked below came through StoreOptions: the
  // typed ones, and the loaded ones for controls left alone.
  TOptFolder back;
  dlg.StoreOptions(back);
  EXPECT_EQ(back.AutoMakePagesDelay, 600);
  EXPECT_EQ(back.QuickWebDelay, 90);
  EXPECT_TRUE(back.NeglectHiddenFile);
  EXPECT_EQ(back.FolderName, "新しい");
  EXPECT_EQ(back.path, "/was/here");  // the dialog's copy carries what it has no control for
  EXPECT_EQ(back.Format, "keys.txt");
  EXPECT_EQ(back.Resume, 1);
}

// ---- The version boxes ----------------------------------------------------------------------

TEST(VersionBoxes, ShowTheVersionWhenShownAndHideTheirSmallButton) {
  TAboutBox a;
  TAboutBox1 b;
  for (TAboutBox* box : {static_cast<TAboutBox*>(&a), static_cast<TAboutBox*>(&b)}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // The version text is set by showing the box, so it is still empty here.
    EXPECT_EQ(box->Version->text().toStdString(), "");
    box->show();
    EXPECT_EQ(box->windowTitle().toStdString(), "バージョン情報");
    EXPECT_EQ(box->Version->text().toStdString(), "ver.1.00");
    EXPECT_EQ(box->ProductName->text().toStdString(), "QUELDA");
    EXPECT_FALSE(box->Button1->isVisible());
    box->OKButton->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), QDialog::Accepted);
  }
}

// ---- Through the main window ------------------------------------------------------------------

// A window whose canvas records what it is asked (Canvas points at it).
TAppFormParts Recording(TRecordingCanvas** Canvas = nullptr) {
  TAppFormParts parts;
  parts.MakeCanvas = [Canvas](const TCanvasPlace&) {
    auto c = std::make_unique<TRecordingCanvas>();
    // The raw pointer is taken before ownership passes to the caller of MakeCanvas. The canvas
    // belongs to the window from then on, so a test may use the pointer only while that canvas
    // lives.
    if (Canvas) *Canvas = c.get();
    return c;
  };
  return parts;
}

class DialogCommands : public AppTestEnv::WindowFixture {
protected:
  void TearDown() override {
    // The base's part runs before the bank is reset, so nothing it does can leave its mark on the
    // restored defaults.
    AppTestEnv::WindowFixture::TearDown();
    // The bank is the program's one: the next test starts from its defaults.
    TCashBank& bank = ImageCash::Bank();
    const AppSettings::TCashSettings d = AppSettings::DefaultCashSettings();
    bank.UseSystemFolder = d.UseSystemFolder;
    bank.SubFolder = d.SubFolder;
    bank.SetQuality(d.Quality);
    bank.SystemFolder = d.SystemFolder;
  }
  std::string Value(const std::string& File, const std::string& Section, const std::string& Key) {
    // Parses the file anew at each call, so a check sees what is on disk and not what the program
    // holds in memory.
    const TIniFile ini(TestEnv::ReadFile(File));
    // The fallback (none) tells a missing key from one that is present but empty.
    return ini.ReadString(Section, Key, "(none)");
  }
};

TEST_F(DialogCommands, OkInTheApplicationSettingsWritesTheSettingsFileAndTheCache) {
  ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", DemoFolder::PlainPictures(2, 32, 32), true));
  Open(Recording(), {Pictures / "pool"});
  Form->resize(777, 555);
  ModalDriver::Answer<TOptionDlg>([](TOptionDlg& D) {
    EXPECT_TRUE(D.RadioButton1->isChecked());
    EXPECT_EQ(D.ScrollBar1->value(), 75);
    D.RadioButton2->click();
    D.Edit1->setText("_small");
    D.ScrollBar1->setValue(50);
    D.PageControl1->setCurrentIndex(1);
    // The radio button has to come before its SpeedButton, which is disabled until then and would
    // ignore the click. The same holds for RadioButton7 and SpeedButton2.
    D.RadioButton5->click();
    D.SpeedButton1->click();
    D.RadioButton7->click();
    D.SpeedButton2->click();
    D.OKBtn->click();
  });
  // As the settings menu's item asks.
  QAction* item = Form->findChild<QAction*>(QStringLiteral("OptionItem"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  const std::string ini = AppSettings::SettingsFileName();
  ASSERT_TRUE(fs::exists(ini));
  // 0 because the subfolder was chosen in place of the system folder; the 2 and the pool's path
  // below come from RadioButton5 and the request made by SpeedButton1.
  EXPECT_EQ(Value(ini, "Velmoren", "CbUseThumbnailCash"), "0");
  EXPECT_EQ(Value(ini, "Velmoren", "CbThumbnailSubDir"), "_small");
  EXPECT_EQ(Value(ini, "Velmoren", "CbThumbnailQuality"), "50");
  EXPECT_EQ(Value(ini, "Velmoren", "StartingFolderMode"), "2");
  EXPECT_EQ(Value(ini, "Velmoren", "StartingFolder"), Pictures / "pool");
  EXPECT_EQ(Value(ini, "Velmoren", "StartupWindowResume"), "0");
  // Taken from the window itself and not from 777 by 555, so the check holds even if the resize
  // was not granted exactly.
  EXPECT_EQ(Value(ini, "Velmoren", "WWidth"), std::to_string(Form->width()));
  EXPECT_EQ(Value(ini, "Velmoren", "WHeight"), std::to_string(Form->height()));
  // The bank has the new values at once.
  EXPECT_FALSE(ImageCash::Bank().UseSystemFolder);
  EXPECT_EQ(ImageCash::Bank().SubFolder, "_small");
  EXPECT_EQ(ImageCash::Bank().Quality(), 50);

  // Cancel writes nothing.
  const std::string before = TestEnv::ReadFile(ini);
  ModalDriver::Answer<TOptionDlg>([](TOptionDlg& D) {
    EXPECT_TRUE(D.RadioButton2->isChecked());
    EXPECT_FALSE(D.Controls().SetCurrentFolder);  // cleared for every showing
    D.ScrollBar1->setValue(90);
    D.CancelBtn->click();
  });
  Form->OptionDlgCommand();
  EXPECT_EQ(TestEnv::ReadFile(ini), before);
  EXPECT_EQ(ImageCash::Bank().Quality(), 50);
}

TEST_F(DialogCommands, OkInTheFolderSettingsWritesTheOptionFileAndHandsTheCanvasItsValues) {
  ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", DemoFolder::PlainPictures(2, 32, 32), true));
  // An option file copied from elsewhere: the automatic run is off for this visit.
  TestEnv::WriteFile(Pictures / "pool/vindle.qlc",
                     "[FolderSettings]\npath=/some/other\nAutoMakePages=1\nQuickWebDelay=75\n");
  TRecordingCanvas* canvas = nullptr;
  Open(Recording(&canvas), {Pictures / "pool"});
  ASSERT_NE(canvas, nullptr);
  EXPECT_FALSE(Form->OptFolder.AutoMakePages);
  // Clears what opening the folder recorded, so that the calls found below come from the OK.
  canvas->Calls.clear();
  ModalDriver::Answer<TFolderDlg>([](TFolderDlg& D) {
    // The dialog shows the options in force, not the file: AutoMakePages is 1 there but off here,
    // and the click below turns it on.
    EXPECT_FALSE(D.CheckBox2->isChecked());
    EXPECT_EQ(Text(D.LabeledEdit4), "7");
    D.CheckBox2->click();
    D.CheckBox5->click();
    D.CheckBox7->click();
    D.LabeledEdit3->setText("7");
    D.LabeledEditFTitle->setText("Title");
    D.LabeledEditRefURL->setText("http://127.0.0.1:1/g.xml");
    D.OKBtn->click();
  });
  QAction* item = Form->findChild<QAction*>(QStringLiteral("FolderOptionItem"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  const std::string file = Pictures / "pool/vindle.qlc";
  // The foreign path is replaced by this folder's own, in the same save that writes AutoMakePages
  // as 1.
  EXPECT_EQ(Value(file, "FolderSettings", "path"), Pictures / "pool");
  EXPECT_EQ(Value(file, "FolderSettings", "AutoMakePages"), "1");
  EXPECT_EQ(Value(file, "FolderSettings", "AutoMakePagesDelay"), "70");
  // Nothing was typed in this box, yet the number changes: 75 was shown as 7 and is stored as 70.
  EXPECT_EQ(Value(file, "FolderSettings", "QuickWebDelay"), "70");
  EXPECT_EQ(Value(file, "FolderSettings", "FixZOrder"), "1");
  EXPECT_EQ(Value(file, "FolderSettings", "NeglectHiddenFile"), "0");
  EXPECT_EQ(Value(file, "FolderSettings", "FolderName"), "Title");
  EXPECT_TRUE(Form->OptFolder.AutoMakePages);
  // The canvas: z order kept, the new titles and graph, hidden files only
  // at the next opening; a refresh asked for, missing files dropped.
  EXPECT_NE(std::find(canvas->Calls.begin(), canvas->Calls.end(), "SetRaiseOnPress(0)"), canvas->Calls.end());
  EXPECT_EQ(canvas->Options.FolderTitle, "Title");
  EXPECT_EQ(canvas->Options.GraphSourceUrl, "http://127.0.0.1:1/g.xml");
  EXPECT_TRUE(canvas->Options.SkipHiddenFiles);
  EXPECT_TRUE(Form->RefreshPending);
  EXPECT_NE(std::find(canvas->Calls.begin(), canvas->Calls.end(), "PurgeMissingFiles"), canvas->Calls.end());

  // Cancel leaves file and options alone.
  const std::string before = TestEnv::ReadFile(file);
  ModalDriver::Answer<TFolderDlg>([](TFolderDlg& D) {
    D.LabeledEditFTitle->setText("not taken");
    D.CancelBtn->click();
  });
  Form->FolderDlgCommand();
  EXPECT_EQ(TestEnv::ReadFile(file), before);
  EXPECT_EQ(Form->OptFolder.FolderName, "Title");
}

TEST_F(DialogCommands, WithoutAFolderTheFolderSettingsWriteNoFile) {
  Open(Recording(), {});
  ASSERT_TRUE(Form->Folder.empty());
  ModalDriver::Answer<TFolderDlg>([](TFolderDlg& D) {
    D.LabeledEditFTitle->setText("nowhere");
    D.OKBtn->click();
  });
  Form->FolderDlgCommand();
  // OK still takes the options into memory; only the file is left out.
  EXPECT_EQ(Form->OptFolder.FolderName, "nowhere");
  // An empty folder name joined with the file name would give this path at the root of the disk.
  EXPECT_FALSE(fs::exists("/vindle.qlc"));
  EXPECT_TRUE(Dialogs.Warnings.empty());
}

TEST_F(DialogCommands, TheVersionBoxShowsModallyAndCloses) {
  Open(Recording(), {});
  std::string version;
  // The text is copied out while the box is up. If the box never appeared, version would stay
  // empty and the last check would fail.
  ModalDriver::Answer<TAboutBox1>([&version](TAboutBox1& B) {
    version = B.Version->text().toStdString();
    B.OKButton->click();
  });
  QAction* item = Form->findChild<QAction*>(QStringLiteral("HelpAboutItem"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(version, "ver.1.00");
}

} // namespace
