// One run of the whole program in this process, offscreen: the real main
// window with its canvas and tool console, the web dialog and its FTP
// client, on a folder the test makes whose option file asks for automatic
// pages and their upload to a pyftpdlib server on 127.0.0.1. A side text
// with "linkfrom" is copied in, the main timer is ticked by hand until the
// countdown has run out, and the pages appear in the output folder and on
// the server; closing the window writes the settings. The web dialog is
// made only when the window first asks for it, and works from then on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>

#include "app/DemoFolder.h"
#include "app/FolderCanvasView.h"
#include "app/FolderOptions.h"
#include "app/Main.h"
#include "app/ToolCons.h"
#include "app/weblink.h"
#include "app/weblinkFtp.h"
#include "canvas/FolderView2.h"
#include "platform/IniFile.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/TestFtpServer.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

class EndToEnd : public AppTestEnv::ProgramFixture {};

TEST_F(EndToEnd, ALinkFromASideTextMakesThePagesAndUploadsThem) {
  const std::string pool = Pictures / "pool";
  const std::string out = Pictures / "out";
  const std::string root = Pictures / "server";
  ASSERT_TRUE(DemoFolder::Make(pool, DemoFolder::PlainPictures(3, 48, 40), true));
  fs::create_directories(out);
  fs::create_directories(root + "/pub");
  TestEnv::WriteFile(pool + "/template1.htm",
                     "<html><body>pool</body></html>\n");
  TestEnv::FtpServerOptions server;
  TestEnv::FtpServer ftp(root, server);

  // The folder's options, as the folder dialog and the web dialog write them.
  FolderOptions::TOptFolder folder;
  folder.path = pool;
  folder.AutoMakePages = true;
  folder.AutoPushPages = true;
  folder.AutoMakePagesMonitor = false;
  folder.AutoMakePagesDelay = 6;
  folder.QuickWebDelay = 0;
  FolderOptions::TOptHtml html;
  html.OutPath = out;
  html.MainTemplate = "template1.htm";
  FolderOptions::TOptFtp ftpOptions;
  ftpOptions.FtpHost = ftp.Host();
  ftpOptions.FtpId = server.User;
  ftpOptions.FtpPw = server.Password;
  ftpOptions.FtpRemote = "/pub";
  const std::string optionFile = FolderOptions::OptionFileName(pool);
  ASSERT_TRUE(FolderOptions::WriteOptFolder(optionFile, folder));
  ASSERT_TRUE(FolderOptions::WriteOptHtml(optionFile, html));
  ASSERT_TRUE(FolderOptions::WriteOptFtp(optionFile, ftpOptions));

  // The program's forms, as it makes them.
  OpenProgram({pool});
  ASSERT_EQ(Form->Folder, pool);
  ASSERT_TRUE(Form->OptFolder.AutoPushPages);
  TickUntilSettled();
  ASSERT_FALSE(fs::exists(root + "/pub/index.htm"));

  // A picture comes in with its side text, which links it from one of the
  // folder; the folder's watcher would report it.
  const std::string incoming = Pictures / "incoming";
  DemoFolder::TPicture late{"late.jpg", 0x3366CC, 48, 40, "p00.jpg"};
  ASSERT_TRUE(DemoFolder::Make(incoming, {late}, true));
  fs::copy_file(incoming + "/late.txt", pool + "/late.txt");
  fs::copy_file(incoming + "/late.jpg", pool + "/late.jpg");
  Form->ShellChangeNotifier1Change();
  bool counted = false;
  for (int i = 0; i < 2000 && !fs::exists(root + "/pub/index.htm"); ++i) {
    Form->Timer1Timer();
    counted = counted || Form->WebCountdown > 0;
  }
  EXPECT_TRUE(counted);
  EXPECT_NE(static_cast<TFolderCanvasView*>(Form->View())->Canvas().FindLinkByIds("p00.jpg", "late.jpg"), nullptr);
  ASSERT_TRUE(fs::exists(out + "/index.htm"));
  ASSERT_TRUE(fs::exists(root + "/pub/index.htm"));
  EXPECT_EQ(TestEnv::ReadFile(root + "/pub/index.htm"), TestEnv::ReadFile(out + "/index.htm"));
  EXPECT_FALSE(Web->isVisible());
  EXPECT_FALSE(Form->Paused);

  // Closing writes the settings, with the folder to start in.
  Form->close();
  const TIniFile ini(TestEnv::ReadFile(AppSettings::SettingsFileName()));
  EXPECT_EQ(ini.ReadString("Velmoren", "StartingFolder", ""), pool);
  EXPECT_EQ(ini.ReadString("Velmoren", "FViewDocMargin", ""), "200");
}

TEST_F(EndToEnd, TheWebDialogIsMadeOnItsFirstUseAndKeptFromThen) {
  const std::string pool = Pictures / "pool";
  ASSERT_TRUE(DemoFolder::Make(pool, DemoFolder::PlainPictures(3, 48, 40), true));
  const auto dialogs = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += dynamic_cast<TWebDlg*>(w) != nullptr;
    return n;
  };
  OpenProgram({pool});
  TickUntilSettled();
  // The window started without it.
  EXPECT_EQ(Web, nullptr);
  EXPECT_EQ(WebRunner->Made(), nullptr);
  EXPECT_EQ(dialogs(), 0);

  // An automatic run with its monitor: the dialog is made, shown with the
  // folder, and pauses the timer while it is up.
  Form->OptFolder.AutoMakePages = true;
  Form->OptFolder.AutoMakePagesMonitor = true;
  Form->MakeWebPagesAuto();
  ASSERT_NE(Web, nullptr);
  EXPECT_EQ(WebRunner->Made(), Web);
  EXPECT_TRUE(Web->isVisible());
  EXPECT_EQ(Web->FolderEdit->text().toStdString(), pool);
  EXPECT_TRUE(Form->Paused);
  Web->hide();
  EXPECT_FALSE(Form->Paused);

  // Used again, it is the same dialog.
  TWebDlg* first = Web;
  Form->MakeWebPagesAuto();
  EXPECT_EQ(Web, first);
  EXPECT_EQ(dialogs(), 1);
  Web->hide();
}

} // namespace
