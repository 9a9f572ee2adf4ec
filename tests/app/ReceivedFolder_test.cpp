// A folder received from someone else, opened in the program's real window
// (offscreen, its forms as the program makes them) and run for a hundred
// ticks of the main timer: its option file asks for automatic pages into a
// folder outside it, their upload to a pyftpdlib server on 127.0.0.1 with an
// old scrambled password, or a remote graph on a loopback HTTP server; a
// picture the layout does not list comes with a side text that links it
// (which starts the automatic run), and the folder brings a template whose
// tags name the user's files, a "db.txt" whose blocks name its pictures and
// option file, and upload lists naming a private key outside it. Unless the
// file's path is this very folder, nothing of that happens: nothing is
// written outside the folder and nothing in it changes but the program's
// own files, the server sees no connection, nothing is fetched, and no
// password is stored.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <filesystem>
#include <map>
#include <utility>

#include "app/DemoFolder.h"
#include "app/FolderOptions.h"
#include "app/FtpPasswords.h"
#include "app/FtpUpload.h"
#include "app/OwnFiles.h"
#include "foundation/Low.h"
#include "tests/app/WindowFixture.h"
#include "tests/canvas/GraphKit.h"
#include "tests/support/TestFtpServer.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

// Every file under Root with its size and modification time.
using TSnapshot = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;
TSnapshot Snapshot(const fs::path& Root) {
  TSnapshot s;
  for (const auto& e : fs::recursive_directory_iterator(Root))
    if (e.is_regular_file()) s[e.path().string()] = {e.file_size(), e.last_write_time()};
  return s;
}

std::string Scrambled(const std::string& Plain) {
  std::string s;
  Low::ScrambleText(Plain, false, s);
  return s;
}

class ReceivedFolder : public AppTestEnv::ProgramFixture {
protected:
  void OpenWindow(const std::string& Folder) {
    OpenProgram({Folder});
    ASSERT_EQ(Form->Folder, Folder);
  }
  void Close() { CloseProgram(); }

  // A folder of three pictures with its layout, as its sender left it, and a
  // fourth picture the layout does not list, with a side text that links it
  // from the first.
  void MakeFolder(const std::string& Pool) {
    ASSERT_TRUE(DemoFolder::Make(Pool, DemoFolder::PlainPictures(3, 48, 40), true));
    OpenWindow(Pool);
    TickUntilSettled();
    ASSERT_EQ(Form->LeaveFolder(), "");
    Close();
    ASSERT_TRUE(fs::exists(Pool + "/quelda01.qld2"));
    ASSERT_TRUE(DemoFolder::Make(Pool, {DemoFolder::TPicture{"late.jpg", 0x3366CC, 48, 40, "p00.jpg"}}, true));
    TestEnv::WriteFile(Pool + "/template1.htm",
                       "<html><#makepage template=template1.htm filename=.bashrc></html>\n");
    TestEnv::WriteFile(Pool + "/db.txt", "■p00.jpg\nnot a picture\n■vindle.qlc\n[FolderSettings]\npath=" + Pool +
                                             "\n■notes.txt\nwritten\n");
    TestEnv::WriteFile(Pool + "/" + FtpUpload::OldListName, UploadList());
  }
  // A list of files to upload that names the private key outside the folder.
  std::string UploadList() const {
    return "# Quelda: files still to upload\n" + Secret() + "\n../private/id_rsa\n../../private/id_rsa\n";
  }
  std::string Secret() const { return Pictures / "private/id_rsa"; }
  // The bytes of the files the sender left in Pool that the program never
  // writes: its pictures, option file, template, db.txt and upload list.
  static std::map<std::string, std::string> SendersFiles(const std::string& Pool) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(Pool)) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && (OwnFiles::IsPictureFileName(name) || name == "vindle.qlc" || name == "db.txt" ||
                                  name == "template1.htm" || name == FtpUpload::OldListName))
        files[name] = TestEnv::ReadFile(e.path().string());
    }
    return files;
  }

};

TEST_F(ReceivedFolder, RunsNothingUnattendedUnlessItsOptionFileNamesThisFolder) {
  const std::string home = Pictures / "home";  // a folder of the user's, outside the pool
  fs::create_directories(home);
  TestEnv::WriteFile(home + "/.bashrc", "the user's own");
  TestEnv::WriteFile(home + "/index.htm", "the user's page");
  TestEnv::WriteFile(home + "/" + FtpUpload::OldListName, UploadList());
  fs::create_directories(Pictures / "private");
  TestEnv::WriteFile(Secret(), "SECRET KEY");
  const std::string server = Pictures / "server";
  fs::create_directories(server + "/pub");
  TestEnv::FtpServerOptions ftpOptions;
  ftpOptions.Journal = Pictures / "ftp-journal.txt";
  ftpOptions.JournalConnects = true;
  TestEnv::FtpServer ftp(server, ftpOptions);
  const std::string graphRoot = Pictures / "graph";
  ASSERT_TRUE(DemoFolder::Make(graphRoot, {DemoFolder::TPicture{"remote.jpg", 0xCC3366, 48, 40, ""}}, true));
  TestEnv::WriteFile(graphRoot + "/vindlegraph.xml", GraphTest::Graph(GraphTest::Leaf("remote.jpg")));
  TestEnv::HttpServer http(graphRoot);

  const std::string automatic = "AutoMakePages=1\r\nAutoPushPages=1\r\nAutoMakePagesMonitor=0\r\n"
                                "AutoMakePagesDelay=4\r\nQuickWebDelay=2\r\n";
  const std::string web = "[HtmlMaker]\r\nOutPath=" + home + "\r\nMainTemplate=template1.htm\r\n[Ftp]\r\nFtpHost=" +
                          ftp.Host() + "\r\nFtpId=" + ftpOptions.User + "\r\nFtpPw=" +
                          Scrambled(ftpOptions.Password) + "\r\nFtpRemote=/pub\r\n";
  const std::string remote = "ReferentialWeb=" + http.Url("/vindlegraph.xml") + "\r\n";
  struct Case {
    const char* what;
    std::string path;      // the [FolderSettings] path line, if any
    std::string settings;  // the rest of [FolderSettings]
  };
  const Case cases[] = {
      {"no path, automatic pages and upload", "", automatic},
      {"an empty path, automatic pages and upload", "path=\r\n", automatic},
      {"another folder's path, automatic pages and upload", "path=" + Pictures / "elsewhere" + "\r\n", automatic},
      {"no path, a remote graph", "", remote},
      {"an empty path, a remote graph", "path=\r\n", remote},
      {"another folder's path, a remote graph", "path=" + Pictures / "elsewhere" + "\r\n", remote},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pool = Pictures / ("pool" + std::to_string(n++));
    MakeFolder(pool);
    TestEnv::WriteFile(pool + "/vindle.qlc", "[FolderSettings]\r\n" + c.path + c.settings + web);
    const TSnapshot before = Snapshot(Pictures.Path());
    const auto sent = SendersFiles(pool);
    OpenWindow(pool);
    bool counted = false;
    for (int i = 0; i < 100; ++i) {
      Form->Timer1Timer();
      counted = counted || Form->WebCountdown > 0;
    }
    // The side text linked the new picture: the countdown ran.
    if (c.settings == automatic) {
      EXPECT_TRUE(counted);
    }
    EXPECT_TRUE(Form->View()->GraphSourceUrl().empty());
    EXPECT_NE(Form->Memo1->toPlainText().toStdString().find("フォルダ別設定を保存するまで"), std::string::npos);
    Close();

    // Whatever changed lies inside the pool.
    const TSnapshot after = Snapshot(Pictures.Path());
    for (const auto& [file, stamp] : after) {
      if (file.rfind(pool + "/", 0) == 0) continue;
      const auto was = before.find(file);
      EXPECT_TRUE(was != before.end() && was->second == stamp) << "written outside the folder: " << file;
    }
    EXPECT_EQ(TestEnv::ReadFile(home + "/.bashrc"), "the user's own");
    EXPECT_EQ(TestEnv::ReadFile(home + "/index.htm"), "the user's page");
    EXPECT_EQ(TestEnv::ReadFile(home + "/" + FtpUpload::OldListName), UploadList());
    // Inside the pool only the program's own files changed.
    EXPECT_EQ(SendersFiles(pool), sent);
    EXPECT_FALSE(fs::exists(pool + "/notes.txt"));
    EXPECT_FALSE(fs::exists(pool + "/remote.jpg"));
    EXPECT_EQ(TestEnv::JournalLines(ftpOptions.Journal), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(FtpPasswords::StoreFileName()));
  }

  // Saved by the user for this very folder, the same file makes its pages
  // (into the folder it names) and uploads them; a template still cannot
  // name the user's hidden files there, and the upload list that was there
  // sends nothing from outside it.
  const std::string pool = Pictures / ("pool" + std::to_string(n));
  MakeFolder(pool);
  TestEnv::WriteFile(pool + "/vindle.qlc", "[FolderSettings]\r\npath=" + pool + "\r\n" + automatic + web);
  OpenWindow(pool);
  for (int i = 0; i < 100 && !fs::exists(server + "/pub/index.htm"); ++i) Form->Timer1Timer();
  Close();
  EXPECT_NE(TestEnv::ReadFile(home + "/index.htm"), "the user's page");
  EXPECT_EQ(TestEnv::ReadFile(server + "/pub/index.htm"), TestEnv::ReadFile(home + "/index.htm"));
  EXPECT_EQ(TestEnv::ReadFile(home + "/.bashrc"), "the user's own");
  for (const auto& e : fs::recursive_directory_iterator(server)) {
    if (e.is_regular_file()) {
      EXPECT_NE(TestEnv::ReadFile(e.path().string()), "SECRET KEY") << e.path();
    }
  }
  EXPECT_FALSE(fs::exists(FtpPasswords::StoreFileName()));
}

} // namespace
