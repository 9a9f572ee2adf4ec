// The main window against a recording canvas: opening and leaving folders,
// siblings, new pools, the folder browser, remote mirrors, the time table
// with an injected clock, the command line, keys, the console and shutdown.

#include <gtest/gtest.h>

#include <QFileSystemWatcher>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <ctime>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <sys/stat.h>

#include "app/Main.h"
#include "app/TimeTable.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoHttp.h"
#include "platform/WorkFolders.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/FakeCanvas.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

// A clock at Minute past the hour today (local time).
TClock ClockAt(int Minute, int Second = 7, int Millis = 0) {
  // The lambda reads the real date and hour at every call and overrides just the minute and
  // second, so a test fixes "10 past" but must not rely on the hour. ClockAt(4, 5, 42) called at
  // 14:37 gives 14:04:05.042.
  return [=] {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_min = Minute;
    tm.tm_sec = Second;
    // Minus one has mktime work out whether daylight saving applies instead of trusting the flag
    // for a changed minute.
    tm.tm_isdst = -1;
    // mktime counts whole seconds, so the milliseconds have to be added to the time point
    // afterwards.
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(Millis);
  };
}

// Fixture with one main window over a recording canvas, in a home folder set for the test. Make
// may be called again in mid-test for a window with another clock; what earlier windows left on
// disk stays, which the time table tests use for the local copy.
class FolderTest : public AppTestEnv::SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // HOME is set before the window is built, so that paths derived from it, such as the pools
    // folder, fall under this test's home.
    setenv("HOME", Home().c_str(), 1);
    Make(TClock{});
  }
  void TearDown() override {
    // The window goes while HOME still points at the test's home; whatever it does on destruction
    // then cannot land in the home set on the next line.
    Form.reset();
    setenv("HOME", (TestEnv::Root() / "home").c_str(), 1);
    SettingsTest::TearDown();
  }
  void Make(TClock Clock) {
    // The old window has to be gone before the next is built. Plain assignment would evaluate
    // MakeForm first and destroy the old one after, leaving two alive for a moment.
    Form.reset();
    Form = MakeForm(Canvas, std::move(Clock));
    // MakeForm has pointed Canvas at the new window's canvas by now. Calls recorded while building
    // are dropped, so expectations start from an empty list.
    Canvas->Calls.clear();
  }
  // A folder with subfolders Names under the scratch folder.
  std::string Folders(std::initializer_list<const char*> Names) {
    // create_directories also makes the parents, so a name may be a nested path such as
    // "pics/_qldcache/tn0256". The result is the scratch folder itself, not the folder made.
    for (const char* n : Names) fs::create_directories(Scratch.Path() / n);
    return Scratch.Str();
  }
  static bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

  TestEnv::TempDir Scratch;
  TFakeDialogs Dialogs;
  // Filled in by Make and never deleted here. It changes with each Make, so a copy of the pointer
  // taken earlier must not be used afterwards.
  TRecordingCanvas* Canvas = nullptr;
  std::unique_ptr<TAppForm> Form;
};

// ---- Opening and leaving ------------------------------------------------------------------------

TEST_F(FolderTest, OpeningAFolderHandsTheCanvasItsOptionsAndStartsTheTimer) {
  const std::string root = Folders({"pool"});
  // NeglectHiddenFile=0 has to come out as SkipHiddenFiles false, and the title, id and key file
  // name have to reach the canvas options unchanged.
  TestEnv::WriteFile(root + "/pool/vindle.qlc",
                     "[FolderSettings]\r\nFolderName=Garden\r\nFolderID=g1\r\nFixZOrder=1\r\nDelAbsentQld=0\r\n"
                     "NeglectHiddenFile=0\r\n[DataBase]\r\nFormat=keys.txt\r\n");
  EXPECT_FALSE(Form->Timer1->isActive());
  // The "/./" and the closing "/" are there to be normalised: root/./pool/ must become root/pool
  // in Folder, in the title and in the watcher's list.
  ASSERT_TRUE(Form->OpenFolder(root + "/./pool/"));
  const std::string folder = root + "/pool";
  EXPECT_EQ(Form->Folder, folder);  // absolute, no trailing "/"
  EXPECT_EQ(Form->windowTitle().toStdString(), "QUELDA - " + folder);
  EXPECT_TRUE(Form->Timer1->isActive());
  EXPECT_TRUE(Form->RefreshPending);
  EXPECT_EQ(Form->ShellChangeNotifier1->directories(), QStringList{QString::fromStdString(folder)});
  EXPECT_TRUE(Form->SpeedButton1->isChecked());
  // The whole list is compared, so both the order and the absence of further calls count. A new
  // canvas call on opening has to be added here in its place.
  const std::vector<std::string> expected = {"SetLayoutMode(1)", "SetFolderOptions", "SetFolder(" + folder + ")",
                                             "SetRaiseOnPress(0)", "PopLayout", "AttachRootPainter"};
  EXPECT_EQ(Canvas->Calls, expected);  // no purges (DelAbsentQld 0); the floating handler pops
  EXPECT_EQ(Canvas->Options.FolderTitle, "Garden");
  EXPECT_EQ(Canvas->Options.FolderId, "g1");
  EXPECT_EQ(Canvas->Options.KeyFileName, "keys.txt");
  EXPECT_FALSE(Canvas->Options.SkipHiddenFiles);

  // The same folder again, however written, changes nothing.
  Canvas->Calls.clear();
  // A folder already open counts as success, so the result is true although SetFolder is not
  // called again.
  EXPECT_TRUE(Form->OpenFolder(folder + "//"));
  EXPECT_EQ(Canvas->Called("SetFolder(" + folder + ")"), 0);
  // A missing folder, or a file, opens nothing and says nothing.
  EXPECT_FALSE(Form->OpenFolder(root + "/missing"));
  TestEnv::WriteFile(root + "/file.jpg", "x");
  EXPECT_FALSE(Form->OpenFolder(root + "/file.jpg"));
  EXPECT_EQ(Form->Folder, folder);
  EXPECT_TRUE(Dialogs.Warnings.empty());
}

TEST_F(FolderTest, AFolderThatCannotBeReadIsNotOpenedAndSaysSo) {
  const std::string root = Folders({"a", "locked"});
  ASSERT_TRUE(Form->OpenFolder(root + "/a"));
  ::chmod((root + "/locked").c_str(), 0);
  {
    // A process running as root may read a folder of mode 0, so the mode alone would not make the
    // opening fail. The guard is scoped to the one call that must be refused.
    TestEnv::TNoPermissionOverride asUser;
    EXPECT_FALSE(Form->OpenFolder(root + "/locked"));
  }
  ::chmod((root + "/locked").c_str(), 0755);
  // The refusal comes before anything is left: the folder that was open stays open.
  EXPECT_EQ(Form->Folder, root + "/a");
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_TRUE(Has(Dialogs.Warnings[0], "フォルダを読み込めません"));
  EXPECT_TRUE(Has(Dialogs.Warnings[0], root + "/locked"));
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "cannot open the folder " + root + "/locked"));
}

TEST_F(FolderTest, LeavingSavesTheLayoutOnlyWhenTheFolderAsks) {
  const std::string root = Folders({"keep", "forget"});
  // "keep" has no settings file and so shows the default, which saves; "forget" turns saving off
  // with Resume=0.
  TestEnv::WriteFile(root + "/forget/vindle.qlc", "[FolderSettings]\r\nResume=0\r\n");
  Form->LeaveFolder();  // no folder yet: nothing to save
  EXPECT_TRUE(Canvas->Calls.empty());
  for (const char* name : {"keep", "forget"}) {
    ASSERT_TRUE(Form->OpenFolder(root + "/" + name));
    // The pressed button serves as a probe: leaving with a save releases it, leaving without one
    // does not touch it.
    Form->SpeedButton3->setChecked(true);
    Canvas->Calls.clear();
    Form->LeaveFolder();
    const bool keep = std::string(name) == "keep";
    // The painter and the system objects go before the save, so the order matters. With Resume=0
    // the canvas is not called at all.
    const std::vector<std::string> expected =
        keep ? std::vector<std::string>{"ResetPainter", "RemoveSystemObjects", "SaveLayout"}
             : std::vector<std::string>{};
    EXPECT_EQ(Canvas->Calls, expected) << name;
    EXPECT_EQ(Form->SpeedButton3->isChecked(), !keep);
  }
}

// Leaving a folder never waits on its layout: a save that fails is told in
// the console and the log, the scene is kept in the work folder, and the
// next folder opens, for each of the commands that leave.
TEST_F(FolderTest, LeavingDoesNotDependOnTheSave) {
  const std::string root = Folders({"a", "b"});
  // An empty opened means the name cannot be known beforehand, as for a new pool named by the
  // clock; then it is only checked that the folder changed.
  struct Case {
    const char* what;
    std::function<void()> leave;
    std::string opened;
  };
  // One answer is enough, since of the three commands just the new pool asks for confirmation.
  Dialogs.Answers = {true};
  Dialogs.Folder = root + "/a";
  // The rows form a chain, each leaving the folder the one before opened: a to b as its neighbour,
  // b back to a through the browser, a to a new pool. Reordering them changes what is expected.
  const std::vector<Case> cases = {
      {"next pool", [this] { Form->SiblingPoolCommand(true); }, root + "/b"},
      {"select folder", [this] { Form->SelectFolderCommand(); }, root + "/a"},
      {"new pool", [this] { Form->NewPoolCommand(); }, ""},
  };
  ASSERT_TRUE(Form->OpenFolder(root + "/a"));
  // The fault stays set for the whole loop, so each of the three saves fails.
  Canvas->SaveFault = "read-only folder";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string left = Form->Folder;
    // Console and calls are emptied per row; otherwise the counts would add up and the search
    // below would find the path of an earlier row.
    Form->Memo1->clear();
    Canvas->Calls.clear();
    c.leave();
    if (!c.opened.empty()) {
      EXPECT_EQ(Form->Folder, c.opened);
    }
    EXPECT_NE(Form->Folder, left);
    EXPECT_EQ(Canvas->Called("SaveLayout"), 1);
    EXPECT_EQ(Canvas->Called("SetFolder(" + Form->Folder + ")"), 1);
    const std::string console = Form->Memo1->toPlainText().toStdString();
    EXPECT_TRUE(Has(console, "保存できませんでした: read-only folder")) << console;
    const std::string unsaved = WorkFolders::WorkFolder() + "/_unsaved/";
    // The path of the kept scene is cut out of the console message: it begins at the work folder's
    // "_unsaved/" and ends before " に残しました".
    const size_t at = console.find(unsaved);
    // This has to stop the test, because substr with npos as its start would throw.
    ASSERT_NE(at, std::string::npos) << console;
    const std::string kept = console.substr(at, console.find(" に残しました", at) - at);
    EXPECT_EQ(TestEnv::ReadFile(kept), "scene of the recording canvas");
    const std::string name = left.substr(left.rfind('/') + 1);
    // The kept file is named after the folder being left, followed by "-": leaving root/b gives a
    // name that starts with "b-".
    EXPECT_EQ(kept.substr(unsaved.size(), name.size() + 1), name + "-");
    EXPECT_TRUE(Has(AppTestEnv::LogText(), "layout of " + left + " not saved (read-only folder); the scene kept as " +
                                               kept));
  }
}

TEST_F(FolderTest, RefreshingARemoteFolderEmptiesTheSceneFirst) {
  // With no graph source the folder counts as local, and its contents are updated without emptying
  // the scene.
  Form->RefreshFolder();
  EXPECT_EQ(Canvas->Calls, std::vector<std::string>{"UpdateFolderContents"});
  Canvas->GraphSource = "http://h/g.xml";
  Canvas->Calls.clear();
  // Lowered by hand, so that the true seen below can come only from this refresh.
  Form->RefreshPending = false;
  Form->RefreshFolder();
  EXPECT_EQ(Canvas->Calls, (std::vector<std::string>{"ResetCanvas", "UpdateFolderContents"}));
  EXPECT_TRUE(Form->RefreshPending);
}

// ---- Siblings, new pools, the browser ------------------------------------------------------------

TEST_F(FolderTest, SiblingFoldersAreTheNeighboursByName) {
  // The extra entries are placed to be noticed. ".hidden" sorts before "Alpha", so an empty answer
  // before Alpha shows it is passed over; "between.jpg" sorts between beta and gamma, so gamma
  // after beta shows that files are too.
  const std::string root = Folders({"Alpha", "beta", "gamma", ".hidden"});
  TestEnv::WriteFile(root + "/between.jpg", "x");
  struct Case {
    const char* From;
    bool Next;
    const char* Expected;
  };
  const Case cases[] = {
      {"beta", true, "gamma"}, {"beta", false, "Alpha"}, {"gamma", true, ""},
      {"Alpha", false, ""},    {"Alpha", true, "beta"},
  };
  for (const Case& c : cases) {
    // SiblingFolder works from the Folder field alone, so setting it is enough and nothing needs
    // opening.
    Form->Folder = root + "/" + c.From;
    const std::string expected = *c.Expected ? root + "/" + c.Expected : "";
    EXPECT_EQ(Form->SiblingFolder(c.Next), expected) << c.From << (c.Next ? " next" : " previous");
  }
  Form->Folder = root + "/gone";
  // A folder no longer on disk has no place in the list, and so no neighbour.
  EXPECT_EQ(Form->SiblingFolder(true), "");

  // The command leaves the folder and opens the neighbour.
  ASSERT_TRUE(Form->OpenFolder(root + "/beta"));
  Canvas->Calls.clear();
  Form->SiblingPoolCommand(true);
  EXPECT_EQ(Form->Folder, root + "/gamma");
  // New additions are stopped first, then the three calls of leaving follow: ResetPainter at 1,
  // RemoveSystemObjects at 2, SaveLayout at 3.
  EXPECT_EQ(Canvas->Calls[0], "SetStopAdding(1)");
  EXPECT_EQ(Canvas->Calls[3], "SaveLayout");
  Canvas->Calls.clear();
  Form->SiblingPoolCommand(true);  // none after the last
  // The neighbour is looked up before the folder is left, so at the end of the row the command
  // does nothing, not even a save.
  EXPECT_TRUE(Canvas->Calls.empty());
}

TEST_F(FolderTest, ANewPoolIsNamedByTheClockAndFindsItsNeighbours) {
  Make(ClockAt(4, 5, 42));
  // A declined question must leave no folder open.
  Dialogs.Answers = {false};
  Form->NewPoolCommand();
  EXPECT_EQ(Dialogs.Confirms, std::vector<std::string>{"新しいプールを作ります（新規フォルダ作成）"});
  EXPECT_TRUE(Form->Folder.empty());

  Dialogs.Answers = {true};
  Form->NewPoolCommand();
  const std::string pools = WorkFolders::PoolsFolder();
  EXPECT_EQ(pools, Home() + "/dodovadore");
  // The prefix is asserted, since the name is cut off by its length on the next line.
  ASSERT_EQ(Form->Folder.rfind(pools + "/", 0), 0u);
  const std::string name = Form->Folder.substr(pools.size() + 1);
  // 8 digits of date, 6 of time and 3 of milliseconds, with two dashes, make 19.
  ASSERT_EQ(name.size(), 19u);  // yyyymmdd-hhmmss-zzz
  // The hour comes from the real clock, so it is taken from the name itself and only the rest is
  // compared. At 14 o'clock the tail is "-140405-042": hour 14, minute 04, second 05, 42 ms.
  EXPECT_EQ(name.substr(8), "-" + name.substr(9, 2) + "0405-042");
  EXPECT_TRUE(fs::is_directory(Form->Folder));

  // Among other pools it has neighbours, as a folder chosen in the browser would.
  fs::create_directories(pools + "/00000000-000000-000");
  fs::create_directories(pools + "/99999999-000000-000");
  // Names of all zeros and of nines sort before and after whatever date the clock gave, so the new
  // pool lies between them on any day.
  EXPECT_EQ(Form->SiblingFolder(false), pools + "/00000000-000000-000");
  EXPECT_EQ(Form->SiblingFolder(true), pools + "/99999999-000000-000");
}

TEST_F(FolderTest, TheFolderBrowserRefusesCacheFoldersSilently) {
  const std::string root = Folders({"pics/_qldcache/tn0256", "other"});
  // Set so the test can tell a refused choice, which leaves the time table alone, from an accepted
  // one, which clears it.
  Form->Config.RemoteTimeTable = "http://h/table.txt";
  Dialogs.Folder = root + "/pics/_qldcache/tn0256";
  Form->SelectFolderCommand();
  EXPECT_TRUE(Form->Folder.empty());
  EXPECT_EQ(Form->Config.RemoteTimeTable, "http://h/table.txt");
  EXPECT_TRUE(Dialogs.Warnings.empty());

  Dialogs.Folder = root + "/other";
  Form->SelectFolderCommand();
  EXPECT_EQ(Form->Folder, root + "/other");
  EXPECT_EQ(Form->Config.RemoteTimeTable, "");  // the time table no longer rules
  EXPECT_EQ(Dialogs.Browsed.back(), "folder|");
  // An empty folder is how the fake dialog reports a cancelled choice.
  Dialogs.Folder.clear();  // cancelled
  Form->SelectFolderCommand();
  EXPECT_EQ(Form->Folder, root + "/other");
}

// ---- Remote mirrors ---------------------------------------------------------------------------------

TEST_F(FolderTest, ARemoteGraphOpensItsMirrorFolderWithOptionsForThisVisit) {
  const std::string address = "http://mirror.test/pools/one/graph.xml";
  ASSERT_TRUE(Form->OpenRemoteFolder(address));
  // The expected folder is built with the same two steps, mirror path and then normal form,
  // because Folder is held without a closing "/".
  const std::string mirror = QldIo::NormalFolderPath(QldIo::UrlToMirrorFolder(address));
  EXPECT_EQ(Form->Folder, mirror);
  EXPECT_TRUE(fs::is_directory(mirror));
  EXPECT_EQ(Form->OptFolder.ReferentialWeb, address);
  EXPECT_EQ(Form->OptFolder.Resume, 1);
  EXPECT_FALSE(Form->OptFolder.PopAfterFloating);
  EXPECT_FALSE(fs::exists(mirror + "/vindle.qlc"));  // not written
  EXPECT_EQ(Canvas->GraphSource, address);
  // The root is hidden before the first change and shown after the last, so everything else the
  // canvas is asked to do happens in between.
  EXPECT_EQ(Canvas->Calls.front(), "SetRootVisible(0)");
  EXPECT_EQ(Canvas->Calls.back(), "SetRootVisible(1)");
  EXPECT_EQ(Canvas->Called("ResetCanvas"), 1);

  // The same mirror again (the case of the letters aside) opens nothing.
  Canvas->Calls.clear();
  // Another file name at the same address maps to the same mirror folder. Unlike OpenFolder, which
  // answers true for the folder already open, this answers false.
  EXPECT_FALSE(Form->OpenRemoteFolder("http://mirror.test/pools/one/other.xml"));
  EXPECT_TRUE(Canvas->Calls.empty());
}

TEST_F(FolderTest, AnEmptyOrRefusedAddressOpensNothingWithALogLine) {
  // Three ways to have no mirror: no address, a path that climbs with "..", and an address without
  // a scheme.
  for (const char* address : {"", "http://h/../escape/graph.xml", "ftp-less/graph.xml"}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(Form->OpenRemoteFolder(address));
    EXPECT_TRUE(Form->Folder.empty());
    EXPECT_TRUE(Canvas->Calls.empty());
  }
  const std::string log = AppTestEnv::LogText();
  EXPECT_TRUE(Has(log, "remote folder: no address, nothing opened"));
  EXPECT_TRUE(Has(log, "remote folder: no mirror folder for http://h/../escape/graph.xml"));
  // Followed literally, the ".." would step out of the host's folder "h" and end in http/escape,
  // so that folder must not exist.
  EXPECT_FALSE(fs::exists(QldIo::RemoteMirrorFolder() + "http/escape"));
}

// ---- The time table ---------------------------------------------------------------------------------

class TimeTableTest : public FolderTest {
protected:
  void SetUp() override {
    FolderTest::SetUp();
    Server = std::make_unique<TestEnv::HttpServer>(Site.Str());
  }
  std::string Table(const std::string& Name, const std::string& Text) {
    // Writing the same name again replaces what the server hands out under an unchanged address.
    TestEnv::WriteFile(Site / Name, Text);
    return Server->Url("/" + Name);
  }
  // The table asked for, and its reply taken as the next timer pass does;
  // whether that opened a folder.
  bool Poll() {
    // False covers two cases: no fetch was started, or a reply came but opened no folder. Tests
    // that must tell them apart look at the log or at the window.
    if (!Form->PollRemoteTimeTable()) return false;
    // Waiting makes the result certain: the reply has arrived when it is taken, without running
    // the timer.
    Form->TimeTableFetch->Wait();
    return Form->TakeTimeTableReply();
  }

  // Declared before Server, so it is destroyed after it and the folder outlives the server that
  // reads from it.
  TestEnv::TempDir Site;
  std::unique_ptr<TestEnv::HttpServer> Server;
};

TEST_F(TimeTableTest, ThePollOpensTheGraphDueAtTheClocksMinute) {
  const std::string a = "http://tt.test/a/graph.xml", b = "http://tt.test/b/graph.xml";
  const std::string url = Table("table.txt", "; shows\r\n0 " + a + "\r\n30 " + b + "\r\nsoon=x\r\n");
  struct Case {
    int Minute;
    const std::string* Expected;
  };
  // An entry holds from its own minute until the next one: 10 falls to the entry at 0, 30 already
  // to the entry at 30, and 59 still to that one as the last.
  for (const Case& c : {Case{10, &a}, Case{30, &b}, Case{59, &b}}) {
    // A fresh window for each minute, so that no folder opened by the previous row is open
    // already.
    Make(ClockAt(c.Minute));
    Canvas->Title = "Show";
    Form->Config.RemoteTimeTable = url;
    EXPECT_TRUE(Poll()) << c.Minute;
    EXPECT_EQ(Canvas->GraphSource, *c.Expected);
    EXPECT_EQ(Form->Folder, QldIo::NormalFolderPath(QldIo::UrlToMirrorFolder(*c.Expected)));
    EXPECT_EQ(Form->Memo1->toPlainText().toStdString(), "Show ●最新情報を取得しています\n");
    // Polled again within the same entry: nothing changes.
    Canvas->Calls.clear();
    EXPECT_FALSE(Poll());
    EXPECT_TRUE(Canvas->Calls.empty());
  }
  // The line whose minute is not a number was skipped, and said so.
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "line skipped, its minute is not a whole number: soon=x"));
  // The table's copy is kept where its address says.
  EXPECT_TRUE(fs::exists(QldIo::UrlToMirrorFile(url)));
}

TEST_F(TimeTableTest, AnUnreachableTableFallsBackToItsCopyOrOpensNothing) {
  const std::string a = "http://tt.test/copy/graph.xml";
  const std::string url = Table("kept.txt", "0 " + a + "\r\n");
  Make(ClockAt(20));
  Form->Config.RemoteTimeTable = url;
  ASSERT_TRUE(Poll());  // keeps the copy
  // The copy fetched above lies on disk and survives both the server and the next Make.
  Server.reset();       // the server is gone
  Make(ClockAt(20));
  Form->Config.RemoteTimeTable = url;
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Canvas->GraphSource, a);

  // No server and no copy: nothing opens, nothing is raised.
  Make(ClockAt(20));
  Form->Config.RemoteTimeTable = "http://127.0.0.1:" + std::to_string(TestEnv::ClosedPort()) + "/never.txt";
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Form->Folder.empty());
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "time table: nothing read from"));
}

TEST_F(TimeTableTest, ATableLongerThanAnyRealOneIsNotRead) {
  // A sound table is kept as the local copy; then the server's table grows
  // past the cap: the body is refused, and the copy chooses.
  const std::string a = "http://tt.test/small/graph.xml", b = "http://tt.test/huge/graph.xml";
  const std::string url = Table("grows.txt", "0 " + a + "\r\n");
  Make(ClockAt(20));
  Form->Config.RemoteTimeTable = url;
  ASSERT_TRUE(Poll());
  std::string huge = "0 " + b + "\r\n";
  // One byte over the cap. The filler is line ends, so the table stays well formed and its size is
  // the one reason to refuse it; if it were read, b would open instead of a.
  huge.resize(static_cast<size_t>(TimeTable::MaxBytes) + 1, '\n');
  Table("grows.txt", huge);
  Make(ClockAt(20));
  Form->Config.RemoteTimeTable = url;
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Canvas->GraphSource, a);
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "body larger than " + std::to_string(TimeTable::MaxBytes) + " bytes"));

  // A local copy past the cap (put there by hand) is not read either.
  TestEnv::WriteFile(QldIo::UrlToMirrorFile(url), huge);
  // Without the server the oversized copy is the last source left, so nothing may open.
  Server.reset();
  Make(ClockAt(20));
  Form->Config.RemoteTimeTable = url;
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Form->Folder.empty());
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "local copy larger than " + std::to_string(TimeTable::MaxBytes)));
}

TEST_F(TimeTableTest, SkippedLinesAreLoggedUpToACountAndThenCounted) {
  const std::string a = "http://tt.test/many/graph.xml";
  std::string text = "0 " + a + "\r\n";
  // Lines "n0=x" to "n499=x", none with a number for its minute, after one sound entry that must
  // still open.
  for (int i = 0; i < 500; ++i) text += "n" + std::to_string(i) + "=x\r\n";
  const std::string url = Table("skips.txt", text);
  Make(ClockAt(5));
  Form->Config.RemoteTimeTable = url;
  EXPECT_TRUE(Poll());
  const std::string log = AppTestEnv::LogText();
  size_t lines = 0;
  const std::string skip = "skips.txt: line skipped";
  // Counts the log lines for this table; the search moves on by one character past each hit so
  // that it ends.
  for (size_t at = log.find(skip); at != std::string::npos; at = log.find(skip, at + 1)) ++lines;
  EXPECT_EQ(lines, TimeTable::MaxSkippedKept);
  // Lines logged one by one and lines merely counted must add up to the 500 written.
  EXPECT_TRUE(Has(log, std::to_string(500 - TimeTable::MaxSkippedKept) + " more lines skipped"));
}

TEST_F(TimeTableTest, AnEntryWithoutAddressLeavesTheRemoteFolderAsItIs) {
  // A runs from 10 to 20, then an entry without an address to 70.
  const std::string a = "http://tt.test/kept/graph.xml";
  const std::string url = Table("gap.txt", "10 " + a + "\r\n20=\r\n");
  int minute = 15;
  // The lambda reads minute anew at each call, so time can move on for the same window. A new Make
  // would lose the open folder this test is about.
  Make([&minute] { return ClockAt(minute)(); });
  Form->Config.RemoteTimeTable = url;
  ASSERT_TRUE(Poll());
  const std::string folder = Form->Folder;
  minute = 30;
  Canvas->Calls.clear();
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Form->Folder, folder);  // not the mirror folder itself
  EXPECT_EQ(Canvas->GraphSource, a);
  EXPECT_TRUE(Canvas->Calls.empty());
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "remote folder: no address, nothing opened"));
}

TEST_F(TimeTableTest, ASlowTableLeavesTheTimerTickingAndOpensItsChoiceWhenItComes) {
  const std::string a = "http://tt.test/late/graph.xml";
  Table("late.txt", "0 " + a + "\r\n");
  Make(ClockAt(10));
  // The server answers after 1.5 s.
  Form->Config.RemoteTimeTable = Server->Url("/_test/late/1500/late.txt");
  ASSERT_TRUE(Form->PollRemoteTimeTable());
  EXPECT_FALSE(Form->PollRemoteTimeTable());  // one fetch at a time
  int ticks = 0;
  bool openedEarly = false;
  // The loop ends when the reply has been taken. The cap of 20000 passes, at least 20 s with the
  // sleep below, turns a fetch that never ends into a failure instead of a hang.
  while (Form->TimeTableFetch && ticks < 20000) {
    Form->Timer1Timer();
    // Checked after every pass: a folder open while the fetch is still pending would mean the
    // window had not waited for the table.
    openedEarly = openedEarly || (Form->TimeTableFetch && !Form->Folder.empty());
    ++ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the timer's pace, about
  }
  // More than one pass shows that the timer handler returned while the answer was outstanding; a
  // handler that blocked would finish everything in its first call.
  EXPECT_GT(ticks, 1);
  EXPECT_FALSE(openedEarly);
  EXPECT_EQ(Canvas->GraphSource, a);
  EXPECT_EQ(Form->Folder, QldIo::NormalFolderPath(QldIo::UrlToMirrorFolder(a)));
  // A window that closes while the table is on its way stops the fetch.
  Form->Config.RemoteTimeTable = Server->Url("/_test/late/60000/late.txt");
  // The test ends with this fetch open on purpose. TearDown destroys the window first, and were
  // the fetch not stopped there, the test would hang on the delayed answer.
  ASSERT_TRUE(Form->PollRemoteTimeTable());
}

// ---- The command line ------------------------------------------------------------------------------

TEST_F(TimeTableTest, StartUpOpensTheFirstChoiceThatOpensSomething) {
  const std::string root = Folders({"start", "given"});
  TestEnv::WriteFile(root + "/given/pic.jpg", "x");
  TestEnv::WriteFile(root + "/given/remote.VINDLE",
                     "RemoteVindle=http://tt.test/vindle/graph.xml\r\nRemoteTimeTable=\r\n");
  const std::string due = "http://tt.test/due/graph.xml";
  const std::string table = Table("start.txt", "0 " + due + "\r\n");
  const std::string nothingDue = Table("none.txt", "zzz\r\n");
  const std::string dead = "http://127.0.0.1:" + std::to_string(TestEnv::ClosedPort()) + "/dead.txt";
  const std::string vindleMirror = QldIo::NormalFolderPath(QldIo::UrlToMirrorFolder("http://tt.test/vindle/graph.xml"));
  const std::string dueMirror = QldIo::NormalFolderPath(QldIo::UrlToMirrorFolder(due));
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    uint8_t Mode;
    std::string Table;
    std::string Expected;  // the folder open at the end
    bool Timer;
  };
  // Mode 0 has no start folder, while 1 and 2 open StartingFolder. A file or folder on the command
  // line goes before that, a missing file falls back to it, and a time table with an entry due
  // goes before both. The timer runs once a folder is open or a table is to be polled, hence true
  // for the unreachable table with no folder.
  const Case cases[] = {
      {"nothing, desktop mode", {}, 0, "", "", false},
      {"the start folder", {}, 1, "", root + "/start", true},
      {"the fixed folder", {}, 2, "", root + "/start", true},
      {"a file's folder", {root + "/given/pic.jpg"}, 1, "", root + "/given", true},
      {"a folder", {root + "/given/"}, 2, "", root + "/given", true},
      {"a missing file", {root + "/given/gone.jpg"}, 1, "", root + "/start", true},
      {"a .vindle file", {root + "/given/remote.VINDLE"}, 1, "", vindleMirror, true},
      {"the time table overrides", {root + "/given"}, 1, table, dueMirror, true},
      {"nothing due: the start folder", {}, 1, nothingDue, root + "/start", true},
      {"unreachable: the start folder", {}, 1, dead, root + "/start", true},
      {"unreachable, no folder: the timer polls", {}, 0, dead, "", true},
      {"switches only", {"-btn1", "-", "-nonsense"}, 0, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(ClockAt(5));
    // Set after Make, since they belong to the window, and before StartUp, which reads them.
    Form->Settings.StartingFolderMode = c.Mode;
    Form->Settings.StartingFolder = root + "/start/";
    Form->Config.RemoteTimeTable = c.Table;
    Form->StartUp(c.Args);
    // The table's reply, taken on a later pass, decides the rest.
    if (Form->TimeTableFetch) {
      Form->TimeTableFetch->Wait();
      // The result is not checked, because a reply that opens nothing is a valid row too: the
      // start folder then takes over, as with "zzz" or the dead address.
      Form->TakeTimeTableReply();
    }
    EXPECT_EQ(Form->TimeTableFetch, nullptr);
    EXPECT_EQ(Form->Folder, c.Expected);
    EXPECT_EQ(Form->Timer1->isActive(), c.Timer);
    EXPECT_TRUE(Dialogs.Warnings.empty());
  }
  // Form is the window of the last row here, the one given "-btn1", so that row has to stay last.
  EXPECT_TRUE(Form->Config.ShowButtons);  // "-btn1", in any case
}

TEST_F(FolderTest, TheAssociateSwitchRegistersTheFileTypesInAnyCase) {
  Form->StartUp({"-associate"});
  EXPECT_TRUE(fs::exists(WorkFolders::DataHome() + "/applications/quelda.desktop"));
  // The counterpart to "-btn1": without that switch the buttons stay off.
  EXPECT_FALSE(Form->Config.ShowButtons);
}

// ---- Keys, activation, the console ---------------------------------------------------------------------

TEST_F(FolderTest, ActivationHidesTheMenusAndTheButtonPanels) {
  // Shown first, so that the hiding checked below is a change made by the activation.
  Form->BtnPanel->show();
  Form->FormActivate();
  for (QMenu* m : {Form->FileMenu, Form->ViewMenu, Form->EditMenu, Form->GraphMenu, Form->SettingsMenu, Form->GP1})
    EXPECT_FALSE(m->menuAction()->isVisible());
  // The window itself is never shown here, and isVisible would be false for its children in any
  // case; isHidden tells whether they were hidden explicitly.
  EXPECT_TRUE(Form->menuBar()->isHidden());
  EXPECT_TRUE(Form->BtnPanel->isHidden());
  EXPECT_TRUE(Form->Panel4->isHidden());
  EXPECT_EQ(Form->BtnPanelBase->width(), 4);
  EXPECT_EQ(Form->textdock->objectName(), "textdock");
}

TEST_F(FolderTest, AnExclamationMarkAsksToQuit) {
  // Shown, because the test tells by isVisible whether the window has closed.
  Form->show();
  Form->Memo1->setFocus();
  Dialogs.Answers = {false};
  QTest::keyClick(Form->Memo1, '!');
  // The key goes to the console and may travel on to its parents, so a second question would
  // appear if both handled it.
  EXPECT_EQ(Dialogs.Confirms, std::vector<std::string>{"プログラムを終了します"});  // once, not again on the way up
  EXPECT_TRUE(Form->isVisible());
  EXPECT_FALSE(fs::exists(AppSettings::SettingsFileName()));

  Dialogs.Answers = {true};
  QTest::keyClick(Form->Memo1, '!');
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(fs::exists(AppSettings::SettingsFileName()));  // closing wrote the settings
  // Other keys ask nothing.
  QTest::keyClick(Form->Memo1, 'a');
  // Two questions in total, one for each "!", and none for the "a".
  EXPECT_EQ(Dialogs.Confirms.size(), 2u);
}

TEST_F(FolderTest, ConsoleMessagesAreDecodedAndMarked) {
  struct Case {
    const char* Command;
    const char* Name;
    const char* Text;
    const char* Memo;  // the whole console after the message
  };
  // The rows run on one console, so each expected text contains what the rows before it left.
  // "cls" in either case empties the console and writes the text undecoded; other messages are
  // appended after an empty line with "■", and with "名前＝" in front when a name is given.
  const Case cases[] = {
      {"cls", "ignored", "Title &amp; more", "Title &amp; more\n"},
      {"", "", "a&lt;b&GT;c", "Title &amp; more\n\n■a<b>c  \n"},
      {"CLS", "", "fresh", "fresh\n"},
      {"msg", "名前", "x&nbsp;y&quot;z", "fresh\n\n■名前＝x y\"z  \n"},
  };
  for (const Case& c : cases) {
    Form->ConsoleMessage(c.Command, c.Name, c.Text);
    EXPECT_EQ(Form->Memo1->toPlainText().toStdString(), c.Memo) << c.Text;
  }
  // Decoding makes a single pass: "&AMP;amp;" becomes "&amp;" and is not decoded again to "&".
  // Tags and entities are matched in any case, and a break becomes CR LF.
  EXPECT_EQ(TAppForm::DecodeEntities("a<BR>b&AMP;amp;"), "a\r\nb&amp;");
}

// ---- Shutdown ----------------------------------------------------------------------------------------------

TEST_F(FolderTest, ShutdownRunsEveryStepAndReportsWhatFailed) {
  const std::string root = Folders({"pool"});
  ASSERT_TRUE(Form->OpenFolder(root + "/pool"));
  Canvas->SaveFault = "disk full";
  // Emptied after opening, so that the counts below cover the closing alone.
  Canvas->Calls.clear();
  Form->close();
  EXPECT_FALSE(Form->Timer1->isActive());
  EXPECT_EQ(Canvas->Called("SaveLayout"), 1);
  // The settings were written all the same, with the folder to start in.
  ASSERT_TRUE(fs::exists(AppSettings::SettingsFileName()));
  // The failed layout save comes with a complete settings file: one failing step does not keep the
  // others from running.
  EXPECT_TRUE(Has(TestEnv::ReadFile(AppSettings::SettingsFileName()), "StartingFolder=" + root + "/pool\r\n"));
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_TRUE(Has(Dialogs.Warnings[0], "レイアウトを保存できませんでした: disk full"));
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "on closing: レイアウトを保存できませんでした: disk full"));
  // Once only.
  Form->Shutdown();
  EXPECT_EQ(Canvas->Called("SaveLayout"), 1);
}

TEST_F(FolderTest, AQuietCloseReportsOnlyToTheLog) {
  // The settings cannot be written: their folder is a file.
  fs::create_directories(fs::path(AppSettings::SettingsFileName()).parent_path().parent_path());
  // A plain file where the settings folder should be makes the write fail whatever the permissions
  // are, even for root.
  TestEnv::WriteFile(fs::path(AppSettings::SettingsFileName()).parent_path().string(), "not a folder");
  // Unlike close, which warns in a dialog, this way of closing leaves the same kind of failure in
  // the log alone.
  Form->CloseQuietly();
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_TRUE(Has(AppTestEnv::LogText(), "on closing: 設定を保存できませんでした"));
}

} // namespace
