// The upload page against a real pyftpdlib server on 127.0.0.1 (and its
// fault-injecting variants), on a real window under the offscreen platform:
// what goes, under which name and type, what a second run sends, test mode,
// abort and disconnect, and that a failed run is said, kept pending and
// completed later, without the password ever showing.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include "app/FtpTlsHosts.h"
#include "app/FtpUpload.h"
#include "app/weblinkFtp.h"
#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "platform/EventPump.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFtpServer.h"
#include "tests/support/WidgetApp.h"

namespace {

namespace fs = std::filesystem;
using TestEnv::FtpServer;
using TestEnv::FtpServerOptions;

// Reads the log file afresh at each call, so a test sees what the run just before it wrote. The
// result of the read is not checked here.
std::string DailyLog() {
  std::string text;
  Low::ReadWholeFile(QldIo::LogFileName(), text);
  return text;
}

std::string Text(const QPlainTextEdit* M) { return M->toPlainText().toStdString(); }

TEST(FtpUploadList, NamesTypesAndTheListFollowTheServerAndThePendingFiles) {
  struct Case {
    std::string File, Remote;
    Ftp::TTransferType Type;
  } cases[] = {
      {"/out/Index.HTM", "Index.htm", Ftp::TTransferType::Ascii},
      {"/out/a.html", "a.html", Ftp::TTransferType::Ascii},
      {"/out/notes.Txt", "notes.txt", Ftp::TTransferType::Ascii},
      {"/out/P1.JPG", "P1.jpg", Ftp::TTransferType::Binary},
      {"/out/site.tar.GZ", "site.tar.gz", Ftp::TTransferType::Binary},
      {"/out/README", "README", Ftp::TTransferType::Binary},
  };
  // RemoteName lowers the extension after the last dot and keeps the rest, so "site.tar.GZ" goes
  // as "site.tar.gz" and "README", with no dot, stays as it is. The type follows the extension in
  // either case: .HTM, .html and .Txt go as text, the others here as binary.
  for (const Case& k : cases) {
    EXPECT_EQ(FtpUpload::RemoteName(k.File), k.Remote) << k.File;
    EXPECT_EQ(FtpUpload::TransferType(k.File), k.Type) << k.File;
  }
  // Each output stands for one rule. index.htm is on the server but changed, so it goes; same.jpg
  // is there and unchanged, so it stays; new.png is missing there, so it goes. kept.JPG matches
  // "KEPT.jpg" whatever the case, and sub/p.htm matches by its last part, "p.htm". The last two
  // lie outside /o, one of them by way of "..".
  const TsText output = {"/o/index.htm", "/o/same.jpg", "/o/new.png", "/o/kept.JPG", "/o/sub/p.htm",
                         "/elsewhere/x.htm", "/o/../x.htm"};
  const TsText changed = {"/o/index.htm"};
  const TsText remote = {"index.htm", "same.jpg", "KEPT.jpg", "p.htm"};
  // The pending names come after those of the outputs. index.htm is in both and must be listed
  // once, and "#1.htm" must be taken as a name, not as a comment line.
  const std::vector<std::string> pending = {"old.htm", "index.htm", "#1.htm"};
  const FtpUpload::TUploadList list = FtpUpload::BuildUploadList("/o", output, changed, remote, pending);
  EXPECT_EQ(list.Names, (std::vector<std::string>{"index.htm", "new.png", "old.htm", "#1.htm"}));
  EXPECT_EQ(list.Outside, (std::vector<std::string>{"/elsewhere/x.htm", "/o/../x.htm"}));
}

TEST(FtpUploadList, OnlyPlainNamesInsideTheOutputFolderAndEveryOneReadsBack) {
  struct Case {
    std::string Name;
    bool Plain;
  } cases[] = {
      {"index.htm", true},    {"#index.htm", true},  {"sub/p 1.jpg", true}, {"写真.png", true},
      {".hidden", true},      {"", false},           {"/etc/passwd", false}, {"../secret", false},
      {"sub/../../x", false}, {"./x", false},        {"sub//x", false},      {"sub/", false},
      {"a\\b", false},      {"tab\t.htm", false}, {"cr\r", false},       {std::string(256, 'n'), false},
  };
  std::vector<std::string> plain;
  // The header line starts with '#', as does the plain name "#index.htm" below, so the parser
  // cannot drop every line that starts with that character.
  std::string text = "# Quelda: files still to upload\n";
  for (const Case& k : cases) {
    EXPECT_EQ(FtpUpload::IsPlainName(k.Name), k.Plain) << k.Name;
    std::string inside;
    EXPECT_EQ(FtpUpload::NameInside("/out/", "/out/" + k.Name, inside), k.Plain) << k.Name;
    if (k.Plain) plain.push_back(k.Name);
    // The old list holds one name to a line, so a name with a line break cannot be written to it;
    // "cr\r" is left out here. The lines end in CR LF, and the CR must not become part of the
    // name.
    if (k.Name.find_first_of("\r\n") == std::string::npos) text += k.Name + "\r\n";
  }
  // Every plain name written reads back, in order, once; the old list's
  // other lines are left out.
  FtpUpload::TListText read;
  // The folder holds a line break and a percent sign, so it reads back unchanged only if the
  // format escapes what would break its lines.
  ASSERT_TRUE(FtpUpload::ParseList(FtpUpload::FormatList("/out\n%", plain), read));
  EXPECT_EQ(read.Folder, "/out\n%");
  EXPECT_EQ(read.Names, plain);
  const FtpUpload::TListText old = FtpUpload::ParseOldList(text + "index.htm\n");
  EXPECT_EQ(old.Names, plain);
  // Eleven of the cases are not plain. "cr\r" was not written and the empty name gives an empty
  // line, which is not counted, and that leaves 9. The header and the second index.htm do not
  // count as refused either.
  EXPECT_EQ(old.Refused, 9u);
  // A text without the list's own header is refused, and the names left in read by the parse above
  // must be gone, so that a caller cannot go on with stale ones.
  EXPECT_FALSE(FtpUpload::ParseList("index.htm\n", read));
  EXPECT_TRUE(read.Names.empty());
}

// Gives each test a page, a local server and an output folder of its own. A test writes files with
// Output, names them to the page with SetPageRun and calls SendPages; it then compares the
// server's journal and folder with the pending list on disk. The page's waits are recorded instead
// of slept, so the tests can check their lengths without taking that time.
class WebFtpPage : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Root + "/pub");
    fs::create_directories(Out);
    Page.Wait = [this](int32_t Ms) { Waits.push_back(Ms); };
    Page.ClientSettings.ConnectTimeoutMs = 5000;
    Page.ClientSettings.SilenceTimeoutMs = 5000;
    // The tests start their servers on copies of Options, so the journal must be set here, before
    // any copy is made. Stored and Commands read Options.Journal and so see the commands of
    // whichever server ran last.
    Options.Journal = Dir / "journal.txt";
  }
  // The hooks hold references to a test's locals. A failed ASSERT leaves the test before its own
  // SetHook(nullptr), so the hook is taken off here as well.
  void TearDown() override { EventPump::SetHook(nullptr); }

  // Replaces the server and points the page at the new one. The old server goes first, for the new
  // one may be asked to take the same port. The page's FTP fields are all set again, so a test
  // that wants a wrong one must change it after this call.
  void Start(const FtpServerOptions& O) {
    Server.reset();
    Server = std::make_unique<FtpServer>(Root, O);
    FolderOptions::TOptFtp opt;
    opt.FtpHost = Server->Host();
    opt.FtpId = O.User;
    opt.FtpPw = O.Password;
    opt.FtpRemote = "/pub";
    Page.SetOptFtp(opt);
  }
  std::string Output(const std::string& Name, const std::string& Bytes) {
    TestEnv::WriteFile(Out + "/" + Name, Bytes);
    return Out + "/" + Name;
  }
  // The files the server received, in order.
  std::vector<std::string> Stored() const {
    std::vector<std::string> out;
    for (const auto& l : TestEnv::JournalLines(Options.Journal)) {
      // The six characters of " STOR " are skipped, and the rest of the line is the name as the
      // server got it.
      const auto p = l.find(" STOR ");
      if (p != std::string::npos) out.push_back(l.substr(p + 6));
    }
    return out;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    // Drops what stands before the first space. In a line without a space find gives npos, and
    // npos + 1 is 0, so the line is kept whole.
    for (const auto& l : TestEnv::JournalLines(Options.Journal)) out.push_back(l.substr(l.find(' ') + 1));
    return out;
  }
  // The pending names, as full paths.
  TsText Pending() {
    // A new list object is loaded from disk, so the tests compare what was really saved and not
    // what the page holds in memory.
    FtpUpload::TPendingList list(Out);
    list.Load();
    TsText files;
    for (const std::string& n : list.Names()) files.push_back(Out + "/" + n);
    return files;
  }
  std::string Remote(const std::string& Name) const { return TestEnv::ReadFile(Root + "/pub/" + Name); }
  // Every place the password could show.
  void ExpectNoPassword(const std::string& Password, const std::string& Stderr) {
    EXPECT_EQ(Text(Page.LogMemo).find(Password), std::string::npos);
    EXPECT_EQ(Text(Page.RemoteMemo).find(Password), std::string::npos);
    EXPECT_EQ(Page.StatusPanel->text().toStdString().find(Password), std::string::npos);
    EXPECT_EQ(Page.LastError().find(Password), std::string::npos);
    EXPECT_EQ(DailyLog().find(Password), std::string::npos);
    EXPECT_EQ(Stderr.find(Password), std::string::npos);
  }

  // Must stay the first member: Root and Out are built from it, and as members are destroyed in
  // reverse order, the page and the server are gone before the folder is.
  TestEnv::TempDir Dir;
  std::string Root = Dir / "root";
  std::string Out = Dir / "out";
  FtpServerOptions Options;
  std::unique_ptr<FtpServer> Server;
  TWebFtpPage Page;
  std::vector<int32_t> Waits;
};

TEST_F(WebFtpPage, SendsChangedAndMissingFilesUnderLowerCasedExtensionsAndASecondRunOnlyWhatTheServerLacks) {
  Options.Nlst550 = true;  // the empty folder answers NLST with 550
  Options.OptsUtf8 = 200;
  Start(Options);
  const std::string page = Output("Index.HTM", "<html>\n<p>ページ</p>\n</html>\n");
  // The length is given because the bytes include a zero, at which a plain literal would end. The
  // CR LF among them would show a picture sent as text.
  const std::string photo = Output("P1.JPG", std::string("\xff\xd8\xff\r\n\x00\x10", 7));
  const std::string japanese = Output("写真.png", "png bytes");
  // The second argument names the changed files, the third all outputs of the run. The Japanese
  // picture is an output but not changed, so it is not pending below and goes because the server
  // lacks it.
  Page.SetPageRun(Out, {page, photo}, {page, photo, japanese});
  EXPECT_EQ(Pending(), (TsText{page, photo}));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Waits, (std::vector<int32_t>{2000, 2000}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Index.htm", "P1.jpg", "写真.png"}));
  EXPECT_EQ(Remote("Index.htm"), "<html>\n<p>ページ</p>\n</html>\n");
  EXPECT_EQ(Remote("P1.jpg"), std::string("\xff\xd8\xff\r\n\x00\x10", 7));
  EXPECT_EQ(Remote("写真.png"), "png bytes");
  const auto cmds = Commands();
  // The type in force at each put.
  const auto typeAt = [&](const std::string& C) {
    std::string type;
    for (const std::string& c : cmds) {
      if (c.rfind("TYPE", 0) == 0) type = c;
      if (c == C) return type;
    }
    // Reached when the put is not in the journal; the text then differs from either type and names
    // the missing command in the failure.
    return std::string("no ") + C;
  };
  EXPECT_EQ(typeAt("STOR Index.htm"), "TYPE A");
  EXPECT_EQ(typeAt("STOR P1.jpg"), "TYPE I");
  EXPECT_EQ(cmds.back(), "QUIT");
  EXPECT_TRUE(Pending().empty());
  EXPECT_FALSE(fs::exists(Out + "/" + FtpUpload::OldListName));
  EXPECT_NE(Text(Page.LogMemo).find("PASS ****"), std::string::npos);
  EXPECT_EQ(Page.StatusPanel->text().toStdString(), "Disconnected.");
  EXPECT_TRUE(Page.AbortButton->isHidden());
  ExpectNoPassword(Options.Password, err);

  // Nothing changed since: nothing goes. A picture deleted on the server
  // goes again.
  fs::remove(Options.Journal);
  // There was no new SetPageRun, so the page still knows the three outputs, but the two changed
  // ones no longer count as changed once they are sent. All three are on the server, so nothing is
  // left to go.
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  EXPECT_TRUE(Stored().empty());
  EXPECT_NE(Text(Page.RemoteMemo).find("写真.png"), std::string::npos);
  fs::remove(Root + "/pub/写真.png");
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  // The journal was not removed after the run before, but that run stored nothing, so the one
  // entry is from this run.
  EXPECT_EQ(Stored(), std::vector<std::string>{"写真.png"});
}

TEST_F(WebFtpPage, TestModeListsAndLogsEachFileItWouldSendAndSendsNothing) {
  Start(Options);
  TestEnv::WriteFile(Root + "/pub/there.jpg", "x");
  const std::string page = Output("index.htm", "page");
  const std::string there = Output("there.jpg", "x");
  const std::string gone = Out + "/copy.jpg";  // listed by the page run, never written
  Page.SetPageRun(Out, {page}, {page, there, gone});
  // A simulated run still logs in and asks for the listing, or it could not tell that there.jpg
  // need not go. A file missing on disk is logged as an error and does not make the run fail.
  ASSERT_TRUE(Page.SendPages(true)) << Page.LastError();
  const std::string log = Text(Page.LogMemo);
  EXPECT_NE(log.find(">>> upload simulation: index.htm"), std::string::npos);
  EXPECT_EQ(log.find(">>> upload simulation: there.jpg"), std::string::npos);
  EXPECT_NE(log.find("ERROR: " + gone + " not found"), std::string::npos);
  EXPECT_NE(Text(Page.RemoteMemo).find("there.jpg"), std::string::npos);
  const auto cmds = Commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "NLST"), cmds.end());
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(Pending(), TsText{page});  // still to send

  // An empty field: no run at all.
  fs::remove(Options.Journal);
  Page.RemoteEdit->clear();
  EXPECT_FALSE(Page.FtpReady());
  // Refused before any connection is made: the journal was removed above and must still hold no
  // command afterwards.
  EXPECT_FALSE(Page.SendPages(false));
  EXPECT_TRUE(Commands().empty());
}

TEST_F(WebFtpPage, AFailedRunIsSaidAndItsFilesGoAtTheNextRun) {
  struct Case {
    std::string What;
    int RefuseStor = 0;
    int DropStor = 0;
    bool WrongPassword = false;
  } cases[] = {
      {"a put refused", 2, 0, false},
      {"the connection dropped mid-file", 0, 2, false},
      {"the login refused", 0, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    // The server's folder is emptied for each case, so that the files checked at the end of the
    // loop cannot be left from the case before.
    fs::remove_all(Root + "/pub");
    fs::create_directories(Root + "/pub");
    FtpServerOptions o = Options;
    o.RefuseStor = k.RefuseStor;
    o.DropStor = k.DropStor;
    Start(o);
    if (k.WrongPassword) Page.PasswordEdit->setText("Wrong-Horse-Battery");
    const std::string a = Output("a.htm", "a");
    // With 2 MiB the second put is long enough to be cut in the middle of the file.
    const std::string b = Output("b.jpg", std::string(2 << 20, 'b'));
    const std::string c = Output("c.png", "c");
    Page.SetPageRun(Out, {a, b, c}, {a, b, c});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Page.SendPages(false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Page.LastError().empty());
    EXPECT_NE(Text(Page.LogMemo).find("FTP転送失敗"), std::string::npos);
    EXPECT_NE(DailyLog().find("FTP転送失敗"), std::string::npos);
    EXPECT_NE(DailyLog().find(Server->Host() + " /pub"), std::string::npos);
    ExpectNoPassword(Page.PasswordEdit->text().toStdString(), err);
    // A refused login sends nothing, so all three files stay. In the other two cases a.htm got
    // through as the first put; the second, b.jpg, failed, and c.png stays pending with it.
    const TsText unsent = k.WrongPassword ? TsText{a, b, c} : TsText{b, c};
    EXPECT_EQ(Pending(), unsent);

    // The server is well again; no page run in between.
    Start(Options);
    // A new page knows nothing of the failed run but what is on disk. It is told of no changed
    // files, so a b.jpg that the server already lists in part goes again only because the pending
    // list names it.
    TWebFtpPage later;
    later.Wait = [](int32_t) {};
    later.SetOptFtp(Page.OptFtp());
    later.PasswordEdit->setText(QString::fromStdString(Options.Password));
    later.SetPageRun(Out, {}, {a, b, c});
    ASSERT_TRUE(later.SendPages(false)) << later.LastError();
    EXPECT_EQ(Remote("b.jpg").size(), size_t{2} << 20);
    EXPECT_EQ(Remote("c.png"), "c");
    EXPECT_TRUE(Pending().empty());
  }
}

TEST_F(WebFtpPage, AbortAndDisconnectActDuringAPut) {
  for (QPushButton* TWebFtpPage::*button : {&TWebFtpPage::AbortButton, &TWebFtpPage::DisconnectButton}) {
    const bool abort = button == &TWebFtpPage::AbortButton;
    SCOPED_TRACE(abort ? "中断" : "切断");
    FtpServerOptions o = Options;
    // The slowed server and the 16 MiB file keep the put running long enough for the hook to see
    // five events before it ends.
    o.Throttle = 128 * 1024;
    Start(o);
    const std::string big = Output("big.jpg", std::string(16 << 20, 'x'));
    Page.SetPageRun(Out, {big}, {big});
    std::vector<std::string> statuses;
    bool abortShown = false;
    int events = 0;
    EventPump::SetHook([&] {
      // The hook also runs when no upload is under way, and those calls must not count. The button
      // is clicked once, at the fifth event, from inside SendPages, which then has to stop and
      // return false.
      if (!Page.Busy()) return;
      abortShown = abortShown || !Page.AbortButton->isHidden();
      statuses.push_back(Page.StatusPanel->text().toStdString());
      if (++events == 5) (Page.*button)->click();
    });
    EXPECT_FALSE(Page.SendPages(false));
    EventPump::SetHook(nullptr);
    EXPECT_GE(events, 5);
    EXPECT_TRUE(abortShown);
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                            [](const std::string& S) { return S.rfind("Uploade speed ", 0) == 0 && S.find(" KB/s") != std::string::npos; }));
    EXPECT_NE(Page.LastError().find(abort ? "aborted" : "disconnected"), std::string::npos);
    EXPECT_TRUE(Page.AbortButton->isHidden());
    EXPECT_NE(Page.StatusPanel->text().toStdString().find("FTP転送失敗"), std::string::npos);
    EXPECT_EQ(Pending(), TsText{big});
    // The server may keep a part of the file or none at all; both are accepted, as long as the
    // whole did not arrive.
    EXPECT_LT(fs::exists(Root + "/pub/big.jpg") ? fs::file_size(Root + "/pub/big.jpg") : 0, uintmax_t{16} << 20);
  }
}

// Lists left by older versions in the output folder (where a template could
// write one) and outputs of a page run, naming files outside the output
// folder: absolute, "../", through a linked folder or a linked file. Only
// what lies in the output folder goes; the list of the output folder is kept
// where no template writes, and the old one is read once.
TEST_F(WebFtpPage, ListsNamingFilesOutsideTheOutputFolderSendNothingFromThere) {
  Start(Options);
  const std::string secretDir = Dir / "private";
  fs::create_directories(secretDir);
  TestEnv::WriteFile(secretDir + "/id_rsa", "SECRET KEY");
  // Both links have plain names inside the output folder, so the check of the names lets them
  // through. They are found out when the file is about to be sent.
  fs::create_directory_symlink(secretDir, Out + "/linked");
  fs::create_symlink(secretDir + "/id_rsa", Out + "/key.htm");
  const std::string good = Output("good.htm", "good");
  const std::string hash = Output("#1.htm", "hash");
  // Of the six names, the absolute one and the "../" one are dropped as the list is read, which is
  // the count of 2 in the daily log below. The two linked names are taken over as pending, and the
  // last two are real files and go.
  TestEnv::WriteFile(Out + "/" + FtpUpload::OldListName,
                     "# Quelda: files still to upload\n" + secretDir + "/id_rsa\n../private/id_rsa\n"
                     "linked/id_rsa\nkey.htm\ngood.htm\n#1.htm\n");
  // The page run's own list names outside files too.
  Page.SetPageRun(Out, {Out + "/../private/id_rsa", secretDir + "/id_rsa"},
                  {Out + "/../private/id_rsa", secretDir + "/id_rsa", good});
  // Refused files do not fail the run; they are logged, and the others still go.
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  EXPECT_EQ(Stored(), (std::vector<std::string>{"good.htm", "#1.htm"}));
  EXPECT_EQ(Remote("#1.htm"), "hash");
  for (const auto& e : fs::directory_iterator(Root + "/pub"))
    EXPECT_NE(TestEnv::ReadFile(e.path().string()), "SECRET KEY") << e.path();
  const std::string log = Text(Page.LogMemo), daily = DailyLog();
  for (const std::string& refused : {Out + "/linked/id_rsa", Out + "/key.htm"}) {
    EXPECT_NE(log.find("ERROR: " + refused + " is not sent: reached through a symbolic link"), std::string::npos)
        << refused;
    EXPECT_NE(daily.find("upload refused (reached through a symbolic link"), std::string::npos);
  }
  EXPECT_NE(log.find(secretDir + "/id_rsa is not sent, it does not lie in the output folder"), std::string::npos);
  EXPECT_NE(daily.find("old upload list: 2 names outside the output folder left out"), std::string::npos);
  // The old list was read and is gone; what was refused stays pending.
  EXPECT_FALSE(fs::exists(Out + "/" + FtpUpload::OldListName));
  EXPECT_EQ(Pending(), (TsText{Out + "/linked/id_rsa", Out + "/key.htm"}));
  FtpUpload::TPendingList list(Out);
  // rfind with position 0 tests the start of the string: the list must lie under the state folder,
  // not in the output folder.
  EXPECT_EQ(list.FileName().rfind(FtpUpload::StateFolder() + "/", 0), 0u);

  // A template writes the old list again: it is not read any more.
  fs::remove(Options.Journal);
  // The link must go first, for writing to key.htm through it would overwrite the private file
  // instead of making a page.
  fs::remove(Out + "/key.htm");
  TestEnv::WriteFile(Out + "/key.htm", "a page now");
  TestEnv::WriteFile(Out + "/" + FtpUpload::OldListName, "../private/id_rsa\nlinked/id_rsa\n");
  Page.SetPageRun(Out, {}, {good});
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  // key.htm was still pending and is now an ordinary file, so it goes. good.htm is on the server
  // and unchanged, and linked/id_rsa is still reached through a link and stays pending.
  EXPECT_EQ(Stored(), std::vector<std::string>{"key.htm"});
  EXPECT_EQ(Pending(), TsText{Out + "/linked/id_rsa"});
  EXPECT_TRUE(fs::exists(Out + "/" + FtpUpload::OldListName));
}

// A server that refuses TLS: the session goes on in the clear and every run
// says so where the user looks. A host that spoke TLS before is refused in
// the clear until the user clears it on the page.
TEST_F(WebFtpPage, APlainSessionIsWarnedOfAndAHostThatSpokeTlsIsRefusedInPlain) {
  const std::string page = Output("index.htm", "page");
  const std::string certs = Dir / "certs";
  Page.ClientSettings.CaFile = certs + "/ca.pem";
  FtpServerOptions tls = Options;
  tls.TlsFolder = certs;
  Start(tls);
  const std::string host = Server->Host();
  // The record is kept by host, outside the page, so the test first makes sure that none is there.
  ASSERT_FALSE(FtpTlsHosts::SpokeTls(host));
  EXPECT_FALSE(Page.ForgetTlsButton->isEnabled());
  Page.SetPageRun(Out, {page}, {page});
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  EXPECT_TRUE(Page.TlsPanel->isHidden());
  EXPECT_TRUE(FtpTlsHosts::SpokeTls(host));
  EXPECT_TRUE(Page.ForgetTlsButton->isEnabled());

  // The same host, now without TLS: nothing is said in the clear.
  FtpServerOptions plain = Options;
  // The port is read while the first server still exists. The record belongs to the host text, so
  // the plain server must come up on the same port to be taken for the same host.
  plain.Port = Server->Port();
  Server.reset();
  fs::remove(Options.Journal);
  Start(plain);
  Page.SetPageRun(Out, {page}, {page});
  EXPECT_FALSE(Page.SendPages(false));
  EXPECT_NE(Page.LastError().find("以前TLSで接続しました"), std::string::npos) << Page.LastError();
  EXPECT_NE(Page.StatusPanel->text().toStdString().find("TLS記録を消去"), std::string::npos);
  EXPECT_NE(DailyLog().find("以前TLSで接続しました"), std::string::npos);
  const auto cmds = Commands();
  // The refusal must come before the login: neither the user name nor the password may have
  // reached the server.
  EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const std::string& C) { return C.rfind("USER", 0) == 0 || C.rfind("PASS", 0) == 0; }), 0);
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(Pending(), TsText{page});

  // Cleared on the page: the run goes in the clear, and says so on every run.
  Page.ForgetTlsButton->click();
  EXPECT_FALSE(FtpTlsHosts::SpokeTls(host));
  EXPECT_FALSE(Page.ForgetTlsButton->isEnabled());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // Names the page as changed again for each run. Without this the second run would have nothing
    // to send, as index.htm is then on the server, and the count of two puts below would fail.
    Page.SetPageRun(Out, {page}, {page});
    ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
    EXPECT_FALSE(Page.TlsPanel->isHidden());
    EXPECT_NE(Page.TlsPanel->text().toStdString().find("TLSなし"), std::string::npos);
    const std::string log = Text(Page.LogMemo);
    size_t warnings = 0;
    for (size_t p = log.find("TLSなしで接続しました"); p != std::string::npos; p = log.find("TLSなしで接続しました", p + 1))
      ++warnings;
    // The log is not cleared between runs, so one warning for each run adds up to 1 after the
    // first and 2 after the second.
    EXPECT_EQ(warnings, static_cast<size_t>(run + 1));
  }
  EXPECT_NE(DailyLog().find("FTP session without TLS, the password went in the clear: " + host), std::string::npos);
  EXPECT_EQ(Stored().size(), 2u);
  // Sessions in the clear must not enter the host in the record, or the next plain run would be
  // refused.
  EXPECT_FALSE(FtpTlsHosts::SpokeTls(host));
}

} // namespace
