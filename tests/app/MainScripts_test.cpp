// Scripts and "db.txt" against a recording canvas: the script words run by
// the main timer (with the random waits drawn in order), and the splitting
// of "db.txt" into real files, hostile names and unwritable folders
// included.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QToolButton>
#include <filesystem>
#include <sys/stat.h>

#include "app/Main.h"
#include "foundation/Low.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/FakeCanvas.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TrashProbe.h"
#include "tests/support/WidgetApp.h"

namespace {

namespace fs = std::filesystem;

class ScriptTest : public AppTestEnv::SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Form = MakeForm(Canvas);
    Form->Folder = FFolder.Str();
    Canvas->Calls.clear();
    Low::ResetRandomForTests();
  }
  // Runs the timer until the script has ended (at most Limit passes); the
  // passes it took.
  int RunScript(int Limit = 1000) {
    int passes = 0;
    while (!Form->ScriptText.empty() && passes < Limit) {
      Form->Timer1Timer();
      Form->Timer1Timer();
      ++passes;
    }
    return passes;
  }
  // The script-word calls of the canvas, in order (the timer's own calls
  // left out).
  std::vector<std::string> WordCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : Canvas->Calls)
      if (c != "CameraStep" && c != "UpdateScreen" && c != "CaptureMovieFrame" && c.rfind("PhysicsStep", 0) != 0)
        out.push_back(c);
    return out;
  }
  std::string Console() const { return Form->Memo1->toPlainText().toStdString(); }

  TFakeDialogs Dialogs;
  TestEnv::TempDir FFolder;
  TRecordingCanvas* Canvas = nullptr;
  std::unique_ptr<TAppForm> Form;
};

TEST_F(ScriptTest, EachScriptWordCallsItsCanvasOperations) {
  Canvas->AddItem("a b.jpg", true);
  Canvas->AddItem("c.jpg", true);
  struct Case {
    const char* Line;
    std::vector<std::string> Calls;
  };
  const Case cases[] = {
      {"LINK \"a b.jpg\" c.jpg", {"LinkByIds(a b.jpg,c.jpg)"}},
      {"link c.jpg \"a b.jpg\"", {"LinkByIds(c.jpg,a b.jpg)"}},
      {"LINK missing.jpg", {"LinkByIds(missing.jpg,)"}},
      {"  LINK   x   y  ", {"LinkByIds(x,y)"}},
      {"LINKENDPROC", {"BringPicturesToFront", "HideUnlinkedPictures"}},
      {"RemoveLinks", {"RemoveAllLinks"}},
      {"HIDEALONE", {"HideUnlinkedPictures"}},
      {"FALLIN", {"SetCellSize(88,88)", "SetLayoutMode(0)", "ReloadFolder", "AttachRootPainter"}},
      {"JUMP a b", {}},
      {"\"LINK\" a b", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    Canvas->Calls.clear();
    Form->SetScript(c.Line);
    Form->RunScriptStep();
    EXPECT_EQ(WordCalls(), c.Calls);
    EXPECT_EQ(Form->ScriptLine, 1);
  }
}

TEST_F(ScriptTest, SimulationAndAutoZoomWordsSetTheRealButtons) {
  struct Case {
    const char* Line;
    bool Floating, AutoZoom, CameraMoving;
    std::vector<std::string> Calls;
  };
  // From the floating button and auto zoom both down and the camera moving.
  const Case cases[] = {
      {"SIMOFF", false, true, true, {}},
      {"simon", true, true, true, {"PushLayout"}},
      {"AUTOZOOMOFF", true, false, false, {}},
      {"AutoZoomOn", true, true, true, {}},
  };
  Form->OptFolder.PopAfterFloating = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    Form->SpeedButton12->setChecked(true);
    Form->SpeedButton9->setChecked(true);
    Canvas->Moving = true;
    Canvas->Calls.clear();
    Form->SetScript(c.Line);
    Form->RunScriptStep();
    EXPECT_EQ(Form->SpeedButton12->isChecked(), c.Floating);
    EXPECT_EQ(Form->SpeedButton9->isChecked(), c.AutoZoom);
    EXPECT_EQ(Canvas->Moving, c.CameraMoving);
    EXPECT_EQ(WordCalls(), c.Calls);
  }
  // SIMOFF runs the button's handler: it pops the layout when the folder asks.
  Form->OptFolder.PopAfterFloating = true;
  Form->SpeedButton12->setChecked(true);
  Canvas->Calls.clear();
  Form->SetScript("SIMOFF");
  Form->RunScriptStep();
  EXPECT_EQ(WordCalls(), std::vector<std::string>{"PopLayout"});
}

TEST_F(ScriptTest, TheTimerRunsOneLinePerPassAfterTheWaitsDrawnInOrder) {
  const std::vector<std::string> lines = {"LINK a b", "REMOVELINKS", "LINK \"c d\" e", "HIDEALONE"};
  std::string script;
  for (const std::string& l : lines) script += l + "\r\n";

  // The pass on which each line should run: the first at once, each next
  // one after the wait drawn when the line before it ran.
  std::vector<int> expected;
  int pass = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    expected.push_back(pass);
    pass += 1 + Low::Random(3);
  }
  const int lastPass = pass;  // the pass that finds no line left
  Low::ResetRandomForTests();

  Form->SetScript(script);
  std::vector<int> seen;
  std::vector<std::string> calls;
  int passes = 0;
  while (!Form->ScriptText.empty() && passes < 100) {
    Canvas->Calls.clear();
    Form->Timer1Timer();
    Form->Timer1Timer();
    ++passes;
    const std::vector<std::string> now = WordCalls();
    if (!now.empty()) seen.push_back(passes);
    calls.insert(calls.end(), now.begin(), now.end());
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(passes, lastPass);
  EXPECT_EQ(calls, (std::vector<std::string>{"LinkByIds(a,b)", "RemoveAllLinks", "LinkByIds(c d,e)",
                                             "HideUnlinkedPictures"}));
  EXPECT_EQ(Form->ScriptLine, 5);

  // A script set anew (same length, other text) starts from its own lines.
  Form->SetScript("LINK x y\r\nLINK z w\r\nHIDEALONE\r\nHIDEALONE");
  Canvas->Calls.clear();
  RunScript();
  EXPECT_EQ(WordCalls()[0], "LinkByIds(x,y)");
  EXPECT_EQ(WordCalls()[1], "LinkByIds(z,w)");
}

// ---- db.txt ---------------------------------------------------------------------------------

class SpreadDbTest : public ScriptTest {
protected:
  std::string Db() const { return FFolder / "db.txt"; }
  bool Exists(const std::string& Name) const { return fs::exists(fs::path(FFolder / Name)); }
};

TEST_F(SpreadDbTest, BlocksBecomeFilesWithCrLfLines) {
  struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::pair<std::string, std::string>> Files;
  };
  const Case cases[] = {
      {"LF, Japanese names, lines before the first name dropped",
       "dropped\nalso dropped\n■画像一.txt\n題名=春\n作者=山田\n■b.txt\nx\n",
       {{"画像一.txt", "題名=春\r\n作者=山田\r\n"}, {"b.txt", "x\r\n"}}},
      {"CR LF, a lone mark is an ordinary line, no final line end",
       "■a.txt\r\nfirst\r\n■\r\nlast", {{"a.txt", "first\r\n■\r\nlast\r\n"}}},
      {"an empty block still replaces its file", "■e.txt\n■f.txt\ny", {{"e.txt", ""}, {"f.txt", "y\r\n"}}},
      {"a block named db.txt, its source read whole first", "■db.txt\nnew db\n■g.txt\nafter\n",
       {{"db.txt", "new db\r\n"}, {"g.txt", "after\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& [name, text] : c.Files) TestEnv::WriteFile(FFolder / name, "old record");
    TestEnv::WriteFile(Db(), c.Text);
    Form->SpreadDb();
    for (const auto& [name, text] : c.Files) EXPECT_EQ(TestEnv::ReadFile(FFolder / name), text) << name;
  }
  EXPECT_FALSE(Exists("dropped"));
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(FFolder.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SpreadDbTest, HostileNamesAreSkippedAndTheRestStillWritten) {
  fs::create_directory(fs::path(FFolder / "sub"));
  const std::string outside = (FFolder.Path().parent_path() / "outside.txt").string();
  TestEnv::WriteFile(Db(), "■../outside.txt\nevil\n■sub/x.txt\nevil\n■..\nevil\n■/etc/x\nevil\n■a\tb\nevil\n"
                           "■" + std::string(300, 'n') + "\nevil\n■ok.txt\ngood\n■sub\ninto a folder\n");
  Form->SpreadDb();
  EXPECT_EQ(TestEnv::ReadFile(FFolder / "ok.txt"), "good\r\n");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(Exists("sub/x.txt"));
  EXPECT_TRUE(fs::is_directory(fs::path(FFolder / "sub")));
  const std::string console = Console();
  for (const char* name : {"../outside.txt", "sub/x.txt", "/etc/x"})
    EXPECT_NE(console.find(std::string("ファイル名として使えません: ") + name), std::string::npos) << name;
  EXPECT_NE(console.find("書き込めません: sub"), std::string::npos);
  const std::string log = AppTestEnv::LogText();
  EXPECT_NE(log.find("not a plain file name: ../outside.txt"), std::string::npos);
  EXPECT_NE(log.find("cannot write"), std::string::npos);
}

// "db.txt" may come with a received folder: its blocks never replace a
// picture or a file of the program's own, and a file they do replace can
// be had back from the trash.
TEST_F(SpreadDbTest, PicturesAndTheProgramsFilesAreRefusedAndReplacedFilesGoToTheTrash) {
  const std::vector<std::string> kept = {"a.jpg", "b.PNG", "c.jpeg", "d.bmp", "e.ipr", "e.rgb", "vindle.qlc",
                                         "quelda01.qld2", "quelda01.bak", "board.qld", "pad.quelde", "m.msh",
                                         "s.strk", "x.vindle", ".quelda-upload-pending"};
  std::string db;
  for (const std::string& name : kept) {
    TestEnv::WriteFile(FFolder / name, "original " + name);
    db += "■" + name + "\nreplaced\n";
  }
  TestEnv::WriteFile(FFolder / "rec.txt", "old record");
  TestEnv::WriteFile(FFolder / "same.txt", "same\r\n");
  db += "■rec.txt\nnew record\n■same.txt\nsame\n■new.txt\nfresh\n■dup.txt\nfirst\n■dup.txt\nsecond\n";
  TestEnv::WriteFile(Db(), db);
  Form->SpreadDb();
  for (const std::string& name : kept) {
    EXPECT_EQ(TestEnv::ReadFile(FFolder / name), "original " + name) << name;
    EXPECT_TRUE(TestEnv::TrashedFrom(FFolder / name).empty()) << name;
  }
  EXPECT_EQ(TestEnv::ReadFile(FFolder / "rec.txt"), "new record\r\n");
  const fs::path old = TestEnv::TrashedFrom(FFolder / "rec.txt");
  ASSERT_FALSE(old.empty());
  EXPECT_EQ(TestEnv::ReadFile(old.string()), "old record");
  // A file that holds the text already stays as it is, out of the trash.
  EXPECT_EQ(TestEnv::ReadFile(FFolder / "same.txt"), "same\r\n");
  EXPECT_TRUE(TestEnv::TrashedFrom(FFolder / "same.txt").empty());
  EXPECT_EQ(TestEnv::ReadFile(FFolder / "new.txt"), "fresh\r\n");
  EXPECT_EQ(TestEnv::ReadFile(FFolder / "dup.txt"), "second\r\n");
  EXPECT_TRUE(TestEnv::TrashedFrom(FFolder / "dup.txt").empty());
  const std::string log = AppTestEnv::LogText();
  EXPECT_NE(log.find("a picture or a file of the program's own: a.jpg"), std::string::npos) << log;
  EXPECT_NE(log.find("a picture or a file of the program's own: vindle.qlc"), std::string::npos) << log;
  EXPECT_NE(Console().find("画像やプログラムのファイルには書きません: quelda01.qld2"), std::string::npos);

  // Many blocks left out are told one by one up to a point, then as a count.
  std::string many;
  for (int i = 0; i < 30; ++i) many += "■p" + std::to_string(i) + ".jpg\nx\n";
  TestEnv::WriteFile(Db(), many);
  Form->Memo1->clear();
  Form->SpreadDb();
  const std::string console = Console();
  EXPECT_NE(console.find("p19.jpg"), std::string::npos);
  EXPECT_EQ(console.find("p20.jpg"), std::string::npos);
  EXPECT_NE(console.find("ほか 10 件は書きませんでした"), std::string::npos);
}

TEST_F(SpreadDbTest, AMissingOrUnreadableDbWritesNothingAndSaysSo) {
  Form->SpreadDb();
  EXPECT_NE(Console().find("ファイルを読み込めません: db.txt"), std::string::npos);

  // A folder in its place cannot be read either.
  fs::create_directory(Db());
  Form->Memo1->clear();
  Form->SpreadDb();
  EXPECT_NE(Console().find("ファイルを読み込めません: db.txt"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder.Path()), fs::directory_iterator()), 1);
}

TEST_F(SpreadDbTest, AFolderThatCannotBeWrittenKeepsItsFiles) {
  TestEnv::WriteFile(FFolder / "a.txt", "old");
  TestEnv::WriteFile(Db(), "■a.txt\nnew\n■b.txt\nnew\n");
  chmod(FFolder.Str().c_str(), 0555);
  {
    TestEnv::TNoPermissionOverride asUser;
    Form->SpreadDb();
  }
  chmod(FFolder.Str().c_str(), 0755);
  EXPECT_EQ(TestEnv::ReadFile(FFolder / "a.txt"), "old");
  EXPECT_FALSE(Exists("b.txt"));
  const std::string console = Console();
  EXPECT_NE(console.find("書き込めません: a.txt"), std::string::npos);
  EXPECT_NE(console.find("書き込めません: b.txt"), std::string::npos);
}

TEST_F(ScriptTest, TheScriptWordLoadsScriptTxtOrSaysItCannot) {
  // Missing: what the word changed before the read stays, the script as it was.
  Form->SetScript("HIDEALONE");
  Form->ScriptLine = 1;
  Canvas->Springs = 0;
  Form->OptFolder.UnTangleOn = true;
  Form->RunConsoleLine("script");
  EXPECT_EQ(Canvas->Springs, 1);
  EXPECT_FALSE(Form->OptFolder.UnTangleOn);
  EXPECT_EQ(Canvas->Called("RemoveAllLinks"), 1);
  EXPECT_EQ(Form->ScriptText, "HIDEALONE");
  EXPECT_EQ(Form->ScriptLine, 1);
  EXPECT_NE(Console().find("ファイルを読み込めません: script.txt"), std::string::npos);

  // Present (CP932 bytes are read as such): it runs from its first line.
  TestEnv::WriteFile(FFolder / "script.txt", "LINK \"\x89\xe6\x91\x9c.jpg\" b\r\nSIMON\r\n");
  Form->ScriptWait = 2;
  Form->RunConsoleLine("SCRIPT");
  EXPECT_EQ(Form->ScriptText, "LINK \"画像.jpg\" b\r\nSIMON\r\n");
  EXPECT_EQ(Form->ScriptLine, 0);
  EXPECT_EQ(Form->ScriptWait, 0);
  Canvas->Calls.clear();
  RunScript();
  EXPECT_EQ(WordCalls(), (std::vector<std::string>{"LinkByIds(画像.jpg,b)", "PushLayout"}));
}

} // namespace
