// The web dialog's automatic run with its upload page, against a real
// pyftpdlib server on 127.0.0.1: whether a run can proceed, and a run that
// makes the pages, uploads them, waits and closes the dialog.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>

#include "app/weblink.h"
#include "app/weblinkFtp.h"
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
  EXPECT_FALSE(fs::exists(Out + "/.quelda-upload-pending"));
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

  // The server refuses the login: the pages stay pending, the dialog closes.
  FolderOptions::TOptFtp wrong = Ftp;
  wrong.FtpPw = "Not-The-Password";
  Request.OptFtp = &wrong;
  Request.OptFolder.AutoPushPages = true;
  Dlg.HandOver(Request);
  ASSERT_TRUE(Dlg.CanAutoRun());
  Dlg.AutoRun();
  EXPECT_FALSE(Dlg.isVisible());
  EXPECT_FALSE(Dlg.FtpPage->LastError().empty());
  EXPECT_TRUE(fs::exists(Out + "/.quelda-upload-pending"));
  EXPECT_FALSE(fs::exists(Root + "/pub/index.htm"));
}

} // namespace
