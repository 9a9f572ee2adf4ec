#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>

#include "app/FileTypes.h"
#include "platform/WorkFolders.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Every file under Root (not under Skip) with its bytes, modification time
// and mode, so that any change shows.
std::map<std::string, std::string> Snapshot(const fs::path& Root, const fs::path& Skip = {}) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path p = it->path();
    if (!Skip.empty() && (p == Skip || p.string().rfind(Skip.string() + "/", 0) == 0)) {
      it.disable_recursion_pending();
      continue;
    }
    std::string entry = std::to_string(static_cast<int>(fs::status(p).permissions()));
    if (fs::is_regular_file(p)) {
      entry += " " + std::to_string(fs::last_write_time(p).time_since_epoch().count()) + " " +
               TestEnv::ReadFile(p.string());
    }
    out[p.string()] = entry;
  }
  return out;
}

// Keeps the contents only (the second run rewrites the same bytes).
std::map<std::string, std::string> Contents(const fs::path& Root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(Root))
    out[e.path().string()] = e.is_regular_file() ? TestEnv::ReadFile(e.path().string()) : "<folder>";
  return out;
}

class FileTypesTest : public AppTestEnv::SettingsTest {
protected:
  void TearDown() override {
    if (!FSavedPath.empty()) setenv("PATH", FSavedPath.c_str(), 1);
    AppTestEnv::SettingsTest::TearDown();
  }
  void HidePrograms() {
    FSavedPath = std::getenv("PATH");
    setenv("PATH", (Home() + "/no-programs").c_str(), 1);
  }
  std::string FSavedPath;
};

} // namespace

TEST(DesktopEntry, ExecQuotesTheProgramPathAsTheFormatRequires) {
  struct Case {
    const char* program;
    const char* exec;  // as it stands in the file
  };
  const Case cases[] = {
      {"/usr/bin/quelda", "\"/usr/bin/quelda\" %f"},
      {"/home/me/my programs/quelda", "\"/home/me/my programs/quelda\" %f"},
      {"/opt/100%/quelda", "\"/opt/100%%/quelda\" %f"},
      {"/a\"b/quelda", "\"/a\\\\\"b/quelda\" %f"},
      {"/a$HOME`x`/quelda", "\"/a\\\\$HOME\\\\`x\\\\`/quelda\" %f"},
      {"/a\\b/quelda", "\"/a\\\\\\\\b/quelda\" %f"},
      {"/a\tb\nc/quelda", "\"/a\\tb\\nc/quelda\" %f"},
      {"/日本語/quelda", "\"/日本語/quelda\" %f"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTypes::DesktopExec(c.program), c.exec) << c.program;
}

TEST_F(FileTypesTest, RegistersForTheCurrentUserOnlyAndAgainGivesTheSameFiles) {
  const fs::path data = WorkFolders::DataHome();
  ASSERT_EQ(data.string(), Home() + "/data");
  const fs::path logs = fs::path(WorkFolders::WorkFolder()) / "_log";
  // Only the daily log may change outside the data home.
  const auto outside = [&] {
    auto files = Snapshot(TestEnv::Root(), data);
    std::erase_if(files, [&](const auto& kv) { return kv.first.rfind(logs.string(), 0) == 0; });
    return files;
  };
  const auto outsideBefore = outside();

  std::string error;
  ASSERT_TRUE(FileTypes::RegisterFileTypes(&error)) << error;

  const auto outsideAfter = outside();
  EXPECT_EQ(outsideBefore, outsideAfter);

  const std::string entry = TestEnv::ReadFile((data / "applications/quelda.desktop").string());
  EXPECT_NE(entry.find("\nExec=\"" + WorkFolders::ProgramFile() + "\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=application/x-quelda-vindle;application/x-quelda-qld;\n"), std::string::npos);
  const std::string package = TestEnv::ReadFile((data / "mime/packages/quelda.xml").string());
  for (const char* part : {"<mime-type type=\"application/x-quelda-vindle\">", "<comment>vindleファイル</comment>",
                           "<glob pattern=\"*.vindle\"/>", "<mime-type type=\"application/x-quelda-qld\">",
                           "<comment>qldファイル</comment>", "<glob pattern=\"*.qld\"/>",
                           "<sub-class-of type=\"text/plain\"/>", "<icon name=\"application-x-quelda-qld\"/>"})
    EXPECT_NE(package.find(part), std::string::npos) << part;
  for (const char* icon : {"apps/quelda.svg", "mimetypes/application-x-quelda-vindle.svg",
                           "mimetypes/application-x-quelda-qld.svg"})
    EXPECT_EQ(TestEnv::ReadFile((data / "icons/hicolor/scalable" / icon).string()).rfind("<svg", 0), 0u) << icon;

  // The databases were brought up to date by the system's own tools, and
  // they know the two types.
  if (std::system("command -v update-mime-database >/dev/null") == 0) {
    const std::string globs = TestEnv::ReadFile((data / "mime/globs2").string());
    EXPECT_NE(globs.find("application/x-quelda-vindle:*.vindle"), std::string::npos) << globs;
    EXPECT_NE(globs.find("application/x-quelda-qld:*.qld"), std::string::npos) << globs;
    const std::string subclasses = TestEnv::ReadFile((data / "mime/subclasses").string());
    EXPECT_NE(subclasses.find("application/x-quelda-vindle text/plain"), std::string::npos);
  }
  if (std::system("command -v update-desktop-database >/dev/null") == 0) {
    const std::string cache = TestEnv::ReadFile((data / "applications/mimeinfo.cache").string());
    EXPECT_NE(cache.find("application/x-quelda-vindle=quelda.desktop;"), std::string::npos) << cache;
  }
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    const std::string cmd = "desktop-file-validate '" + (data / "applications/quelda.desktop").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  const auto first = Contents(data);
  ASSERT_TRUE(FileTypes::RegisterFileTypes(&error)) << error;
  EXPECT_EQ(Contents(data), first);
}

TEST_F(FileTypesTest, MissingDatabaseToolsOnlyCostALogLine) {
  HidePrograms();
  std::string error;
  EXPECT_TRUE(FileTypes::RegisterFileTypes(&error)) << error;
  const std::string log = AppTestEnv::LogText();
  EXPECT_NE(log.find("update-mime-database is not installed"), std::string::npos) << log;
  EXPECT_NE(log.find("update-desktop-database is not installed"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(WorkFolders::DataHome() + "/mime/packages/quelda.xml"));
  EXPECT_FALSE(fs::exists(WorkFolders::DataHome() + "/mime/globs2"));
}

TEST_F(FileTypesTest, AnUnwritableDataHomeIsReported) {
  fs::create_directories(WorkFolders::DataHome());
  TestEnv::WriteFile(WorkFolders::DataHome() + "/mime", "a file where a folder belongs");
  std::string error;
  EXPECT_FALSE(FileTypes::RegisterFileTypes(&error));
  EXPECT_NE(error.find("/mime"), std::string::npos) << error;
  // What could be written still was.
  EXPECT_TRUE(fs::exists(WorkFolders::DataHome() + "/applications/quelda.desktop"));
}
