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
  for (const Case& k : cases) {
    EXPECT_EQ(FtpUpload::RemoteName(k.File), k.Remote) << k.File;
    EXPECT_EQ(FtpUpload::TransferType(k.File), k.Type) << k.File;
  }
  const TsText output = {"/o/index.htm", "/o/same.jpg", "/o/new.png", "/o/kept.JPG", "/o/.quelda-upload-pending"};
  const TsText changed = {"/o/index.htm"};
  const TsText remote = {"index.htm", "same.jpg", "KEPT.jpg"};
  const TsText pending = {"/o/old.htm", "/o/index.htm", "/o/.quelda-upload-pending"};
  EXPECT_EQ(FtpUpload::BuildUploadList(output, changed, remote, pending),
            (TsText{"/o/index.htm", "/o/new.png", "/o/old.htm"}));
}

class WebFtpPage : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Root + "/pub");
    fs::create_directories(Out);
    Page.Wait = [this](int32_t Ms) { Waits.push_back(Ms); };
    Page.ClientSettings.ConnectTimeoutMs = 5000;
    Page.ClientSettings.ResponseTimeoutMs = 5000;
    Options.Journal = Dir / "journal.txt";
  }
  void TearDown() override { EventPump::SetHook(nullptr); }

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
      const auto p = l.find(" STOR ");
      if (p != std::string::npos) out.push_back(l.substr(p + 6));
    }
    return out;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& l : TestEnv::JournalLines(Options.Journal)) out.push_back(l.substr(l.find(' ') + 1));
    return out;
  }
  TsText Pending() {
    FtpUpload::TManifest m(Out);
    m.Load();
    return m.Files();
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
  const std::string photo = Output("P1.JPG", std::string("\xff\xd8\xff\r\n\x00\x10", 7));
  const std::string japanese = Output("写真.png", "png bytes");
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
    return std::string("no ") + C;
  };
  EXPECT_EQ(typeAt("STOR Index.htm"), "TYPE A");
  EXPECT_EQ(typeAt("STOR P1.jpg"), "TYPE I");
  EXPECT_EQ(cmds.back(), "QUIT");
  EXPECT_TRUE(Pending().empty());
  EXPECT_FALSE(fs::exists(Out + "/" + FtpUpload::ManifestName));
  EXPECT_NE(Text(Page.LogMemo).find("PASS ****"), std::string::npos);
  EXPECT_EQ(Page.StatusPanel->text().toStdString(), "Disconnected.");
  EXPECT_TRUE(Page.AbortButton->isHidden());
  ExpectNoPassword(Options.Password, err);

  // Nothing changed since: nothing goes. A picture deleted on the server
  // goes again.
  fs::remove(Options.Journal);
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  EXPECT_TRUE(Stored().empty());
  EXPECT_NE(Text(Page.RemoteMemo).find("写真.png"), std::string::npos);
  fs::remove(Root + "/pub/写真.png");
  ASSERT_TRUE(Page.SendPages(false)) << Page.LastError();
  EXPECT_EQ(Stored(), std::vector<std::string>{"写真.png"});
}

TEST_F(WebFtpPage, TestModeListsAndLogsEachFileItWouldSendAndSendsNothing) {
  Start(Options);
  TestEnv::WriteFile(Root + "/pub/there.jpg", "x");
  const std::string page = Output("index.htm", "page");
  const std::string there = Output("there.jpg", "x");
  const std::string gone = Out + "/copy.jpg";  // listed by the page run, never written
  Page.SetPageRun(Out, {page}, {page, there, gone});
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
    fs::remove_all(Root + "/pub");
    fs::create_directories(Root + "/pub");
    FtpServerOptions o = Options;
    o.RefuseStor = k.RefuseStor;
    o.DropStor = k.DropStor;
    Start(o);
    if (k.WrongPassword) Page.PasswordEdit->setText("Wrong-Horse-Battery");
    const std::string a = Output("a.htm", "a");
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
    const TsText unsent = k.WrongPassword ? TsText{a, b, c} : TsText{b, c};
    EXPECT_EQ(Pending(), unsent);

    // The server is well again; no page run in between.
    Start(Options);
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
    o.Throttle = 128 * 1024;
    Start(o);
    const std::string big = Output("big.jpg", std::string(16 << 20, 'x'));
    Page.SetPageRun(Out, {big}, {big});
    std::vector<std::string> statuses;
    bool abortShown = false;
    int events = 0;
    EventPump::SetHook([&] {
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
    EXPECT_LT(fs::exists(Root + "/pub/big.jpg") ? fs::file_size(Root + "/pub/big.jpg") : 0, uintmax_t{16} << 20);
  }
}

} // namespace
