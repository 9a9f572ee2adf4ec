// The web dialog's automatic run with its upload page, against a real
// pyftpdlib server on 127.0.0.1: whether a run can proceed, a run that
// makes the pages, uploads them, waits and closes the dialog, a failed
// upload that keeps the monitor open, and page runs kept out of an upload.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>

#include "app/FtpUpload.h"
#include "app/weblink.h"
#include "app/weblinkFtp.h"
#include "platform/EventPump.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFtpServer.h"
#include "tests/support/WidgetApp.h"

namespace {

namespace fs = std::filesystem;

class WebDlgUpload : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Root + "/pub");
    fs::create_directories(Out);
    fs::create_directories(Folder);
    TestEnv::WriteFile(Folder + "/template1.htm", "<html><body>hello</body></html>\n");
    Options.Journal = Dir / "journal.txt";
    Server = std::make_unique<TestEnv::FtpServer>(Root, Options);
    Html.OutPath = Out;
    Html.OutFile = "index.HTM";
    Html.MainTemplate = "template1.htm";
    Ftp.FtpHost = Server->Host();
    Ftp.FtpId = Options.User;
    Ftp.FtpPw = Options.Password;
    Ftp.FtpRemote = "/pub";
    Request.Folder = Folder;
    Request.OptFolder.AutoMakePages = true;
    Request.OptFolder.AutoPushPages = true;
    Request.OptHtml = &Html;
    Request.OptFtp = &Ftp;
    Dlg.FtpPage->Wait = [this](int32_t Ms) { Waits.push_back(Ms); };
    Dlg.OnPausedChanged = [this](bool P) { Paused.push_back(P); };
  }
  void TearDown() override { EventPump::SetHook(nullptr); }
  std::vector<std::string> Pending() const {
    FtpUpload::TPendingList list(Out);
    list.Load();
    return list.Names();
  }

  TestEnv::TempDir Dir;
  std::string Root = Dir / "root";
  std::string Out = Dir / "out";
  std::string Folder = Dir / "pictures";
  TestEnv::FtpServerOptions Options;
  std::unique_ptr<TestEnv::FtpServer> Server;
  FolderOptions::TOptHtml Html;
  FolderOptions::TOptFtp Ftp;
  TWebRunRequest Request;
  TWebDlg Dlg;
  std::vector<int32_t> Waits;
  std::vector<bool> Paused;
  TFakeDialogs Dialogs;
};

TEST_F(WebDlgUpload, AnAutomaticRunMakesUploadsWaitsAndCloses) {
  Dlg.HandOver(Request);
  EXPECT_EQ(Dlg.FtpPage->OptFtp().FtpHost, Server->Host());
  ASSERT_TRUE(Dlg.CanAutoRun());
  Dlg.ShowMonitor();
  Dlg.AutoRun();
  EXPECT_FALSE(Dlg.isVisible());
  EXPECT_EQ(Waits, (std::vector<int32_t>{2000, 2000, 1000}));
  EXPECT_EQ(TestEnv::ReadFile(Root + "/pub/index.htm"), "<html><body>hello</body></html>\n");
  EXPECT_EQ(Dlg.Pages->currentWidget(), Dlg.FtpPage);
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(Paused, (std::vector<bool>{true, false}));
}

TEST_F(WebDlgUpload, AnUploadNeedsEveryFtpFieldAndAFailedOneStaysPending) {
  for (std::string FolderOptions::TOptFtp::*field :
       {&FolderOptions::TOptFtp::FtpHost, &FolderOptions::TOptFtp::FtpId, &FolderOptions::TOptFtp::FtpPw,
        &FolderOptions::TOptFtp::FtpRemote}) {
    FolderOptions::TOptFtp f = Ftp;
    f.*field = "";
    Request.OptFtp = &f;
    Dlg.HandOver(Request);
    EXPECT_FALSE(Dlg.CanAutoRun());
  }
  // Making pages alone needs no FTP field.
  FolderOptions::TOptFtp empty;
  Request.OptFtp = &empty;
  Request.OptFolder.AutoPushPages = false;
  Dlg.HandOver(Request);
  EXPECT_TRUE(Dlg.CanAutoRun());

  // The server refuses the login: the pages stay pending. Shown as the
  // monitor, the dialog stays open with the error, and the timer paused,
  // as after a page run that failed.
  FolderOptions::TOptFtp wrong = Ftp;
  wrong.FtpPw = "Not-The-Password";
  Request.OptFtp = &wrong;
  Request.OptFolder.AutoPushPages = true;
  Dlg.ShowMonitor();
  Dlg.HandOver(Request);
  ASSERT_TRUE(Dlg.CanAutoRun());
  Dlg.AutoRun();
  EXPECT_TRUE(Dlg.isVisible());
  EXPECT_EQ(Paused, std::vector<bool>{true});
  EXPECT_FALSE(Dlg.FtpPage->LastError().empty());
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_NE(Dialogs.Warnings[0].find("FTP転送失敗"), std::string::npos);
  EXPECT_NE(Dlg.ProgressMemo->toPlainText().toStdString().find("<エラー>:FTP転送失敗"), std::string::npos);
  EXPECT_EQ(Waits, (std::vector<int32_t>{2000}));  // no wait to close
  EXPECT_EQ(Pending(), (std::vector<std::string>{"index.HTM", "vindlegraph.xml"}));
  EXPECT_FALSE(fs::exists(Root + "/pub/index.htm"));

  // The server is well again: the next run goes and closes the monitor.
  Request.OptFtp = &Ftp;
  Dlg.HandOver(Request);
  Dlg.AutoRun();
  EXPECT_FALSE(Dlg.isVisible());
  EXPECT_EQ(Paused, (std::vector<bool>{true, false}));
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(fs::exists(Root + "/pub/index.htm"));
}

// While an upload lets events run, "ページ作成" is disabled and a page run
// refuses; what was added to the upload list meanwhile (by another writer)
// stays there, for the upload takes off only what it put.
TEST_F(WebDlgUpload, APageRunCannotSlipIntoAnUploadAndTheUploadTakesOffOnlyWhatItPut) {
  Server.reset();
  Options.Slow = 512 * 1024;
  Server = std::make_unique<TestEnv::FtpServer>(Root, Options);
  Ftp.FtpHost = Server->Host();
  Dlg.HandOver(Request);
  Dlg.MakePagesCommand();
  const std::string index = Out + "/index.HTM";
  ASSERT_EQ(TestEnv::ReadFile(index), "<html><body>hello</body></html>\n");
  const std::string big = Out + "/big.jpg";
  TestEnv::WriteFile(big, std::string(1 << 20, 'b'));
  Dlg.FtpPage->SetPageRun(Out, {index, big}, {index, big});
  TestEnv::WriteFile(Folder + "/template1.htm", "changed\n");

  bool during = false, makeEnabled = true, sendEnabled = true;
  EventPump::SetHook([&] {
    if (!Dlg.FtpPage->Busy() || during) return;
    during = true;
    makeEnabled = Dlg.MakeButton->isEnabled();
    sendEnabled = Dlg.FtpPage->SendButton->isEnabled();
    Dlg.MakeButton->click();
    Dlg.MakePagesCommand();
    FtpUpload::TPendingList list(Out);
    list.Load();
    list.Add({Out + "/late.htm"});
    ASSERT_TRUE(list.Save());
  });
  EXPECT_TRUE(Dlg.MakeButton->isEnabled());
  ASSERT_TRUE(Dlg.FtpPage->SendPages(false)) << Dlg.FtpPage->LastError();
  EventPump::SetHook(nullptr);
  ASSERT_TRUE(during);
  EXPECT_FALSE(makeEnabled);
  EXPECT_FALSE(sendEnabled);
  EXPECT_TRUE(Dlg.MakeButton->isEnabled());
  EXPECT_EQ(TestEnv::ReadFile(index), "<html><body>hello</body></html>\n");
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_NE(Dialogs.Warnings[0].find("送信中"), std::string::npos);
  EXPECT_EQ(TestEnv::ReadFile(Root + "/pub/big.jpg").size(), size_t{1} << 20);
  EXPECT_EQ(Pending(), std::vector<std::string>{"late.htm"});
}

} // namespace
