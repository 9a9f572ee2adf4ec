/*
 * Checks how the program enters its file types in the desktop's databases and how it finds the
 * command that opens plain text. The registration tests call FileTypes, read the desktop entry,
 * MIME package and icons back from the data home, and compare the folder tree before and after.
 * The editor tests add small desktop entries and lists one by one and ask for the command in
 * between, so their steps build on each other and must keep their order. Both fixtures change
 * environment variables of the whole process, which their TearDown puts back. Checks on generated
 * databases run only where the system has the tools.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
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
  // The error_code overloads throw nothing: a folder that cannot be opened, or a failed step, ends
  // the loop, and the map holds what was found up to then.
  for (auto it = fs::recursive_directory_iterator(Root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path p = it->path();
    // The "/" after Skip limits the match to Skip and what lies in it: with Skip "/t/data",
    // "/t/data/x" is left out while "/t/database" stays.
    if (!Skip.empty() && (p == Skip || p.string().rfind(Skip.string() + "/", 0) == 0)) {
      // This must come before the loop's increment, which would otherwise descend into the skipped
      // folder.
      it.disable_recursion_pending();
      continue;
    }
    // The mode is written as a decimal number, so 0644 gives "420". A folder is recorded by its
    // mode alone; files get their time and bytes added below.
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
  // Folders get a fixed mark, so that a new empty folder makes two results differ as well.
  for (const auto& e : fs::recursive_directory_iterator(Root))
    out[e.path().string()] = e.is_regular_file() ? TestEnv::ReadFile(e.path().string()) : "<folder>";
  return out;
}

// Base for the registration tests. PATH stays as it is unless a test calls HidePrograms, and
// TearDown undoes that call.
class FileTypesTest : public AppTestEnv::SettingsTest {
protected:
  void TearDown() override {
    // Only HidePrograms fills FSavedPath, so a test that never called it skips this step.
    if (!FSavedPath.empty()) setenv("PATH", FSavedPath.c_str(), 1);
    AppTestEnv::SettingsTest::TearDown();
  }
  void HidePrograms() {
    // The value is copied before setenv, since the pointer from getenv may no longer be good once
    // the variable changes.
    FSavedPath = std::getenv("PATH");
    // The new PATH names one folder that is never created here, so a search along PATH finds no
    // program.
    setenv("PATH", (Home() + "/no-programs").c_str(), 1);
  }
  std::string FSavedPath;
};

} // namespace

// Two layers of escaping meet in an Exec value. Inside the double quotes, a quote, backtick,
// dollar sign or backslash takes a backslash; then the file's string format doubles each
// backslash. So a"b stands in the file as a\\"b, and one backslash becomes four. Tab and newline
// need only the string layer, and % is doubled because a single one starts a field code such as
// %f.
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
    // rfind with position 0 is a "starts with" test, so the log folder and the files in it both
    // drop out. Without this, a line logged during registration would count as a change.
    std::erase_if(files, [&](const auto& kv) { return kv.first.rfind(logs.string(), 0) == 0; });
    return files;
  };
  const auto outsideBefore = outside();

  std::string error;
  ASSERT_TRUE(FileTypes::RegisterFileTypes(&error)) << error;

  const auto outsideAfter = outside();
  EXPECT_EQ(outsideBefore, outsideAfter);

  const std::string entry = TestEnv::ReadFile((data / "applications/quelda.desktop").string());
  // The newline in front pins the match to the start of a line, so a longer key that ends in
  // "Exec" cannot satisfy it.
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
    // A line of globs2 is weight:type:pattern. The search leaves out the weight, so only the
    // pairing of type and pattern is checked.
    const std::string globs = TestEnv::ReadFile((data / "mime/globs2").string());
    EXPECT_NE(globs.find("application/x-quelda-vindle:*.vindle"), std::string::npos) << globs;
    EXPECT_NE(globs.find("application/x-quelda-qld:*.qld"), std::string::npos) << globs;
    // This line comes from the package's sub-class-of element; through it, programs that open
    // plain text are also offered for these files.
    const std::string subclasses = TestEnv::ReadFile((data / "mime/subclasses").string());
    EXPECT_NE(subclasses.find("application/x-quelda-vindle text/plain"), std::string::npos);
  }
  if (std::system("command -v update-desktop-database >/dev/null") == 0) {
    // The cache turns the entries' MimeType lines round: each type is followed by the ids of the
    // entries that handle it.
    const std::string cache = TestEnv::ReadFile((data / "applications/mimeinfo.cache").string());
    EXPECT_NE(cache.find("application/x-quelda-vindle=quelda.desktop;"), std::string::npos) << cache;
  }
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    // The single quotes keep a path with spaces together as one argument for the shell that
    // std::system starts.
    const std::string cmd = "desktop-file-validate '" + (data / "applications/quelda.desktop").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  const auto first = Contents(data);
  ASSERT_TRUE(FileTypes::RegisterFileTypes(&error)) << error;
  EXPECT_EQ(Contents(data), first);
}

TEST_F(FileTypesTest, MissingDatabaseToolsOnlyCostALogLine) {
  // PATH has to be changed before registering, because the tools are looked for during that call.
  HidePrograms();
  std::string error;
  EXPECT_TRUE(FileTypes::RegisterFileTypes(&error)) << error;
  const std::string log = AppTestEnv::LogText();
  EXPECT_NE(log.find("update-mime-database is not installed"), std::string::npos) << log;
  EXPECT_NE(log.find("update-desktop-database is not installed"), std::string::npos) << log;
  // The program writes the package itself, while globs2 is the work of update-mime-database. One
  // present and the other absent shows that registration went on without the tool.
  EXPECT_TRUE(fs::exists(WorkFolders::DataHome() + "/mime/packages/quelda.xml"));
  EXPECT_FALSE(fs::exists(WorkFolders::DataHome() + "/mime/globs2"));
}

TEST_F(FileTypesTest, AnUnwritableDataHomeIsReported) {
  fs::create_directories(WorkFolders::DataHome());
  // A plain file in the place of the "mime" folder makes creating anything below it fail, even for
  // root, whom permission bits would not stop.
  TestEnv::WriteFile(WorkFolders::DataHome() + "/mime", "a file where a folder belongs");
  std::string error;
  EXPECT_FALSE(FileTypes::RegisterFileTypes(&error));
  EXPECT_NE(error.find("/mime"), std::string::npos) << error;
  // What could be written still was.
  EXPECT_TRUE(fs::exists(WorkFolders::DataHome() + "/applications/quelda.desktop"));
}

namespace {

// A desktop entry Id in Folder that runs Exec.
void Entry(const fs::path& Folder, const std::string& Id, const std::string& Exec, bool Hidden = false) {
  fs::create_directories(Folder);
  // Exec goes into the file unchanged, so callers pass it already quoted as the format wants.
  // Hidden=true makes the entry count as deleted.
  TestEnv::WriteFile((Folder / Id).string(), "[Desktop Entry]\nType=Application\nName=" + Id + "\nExec=" + Exec +
                                                 "\n" + (Hidden ? "Hidden=true\n" : ""));
}

// The lines end in CRLF and another type comes before text/plain, so the lookup must pick the
// right key and drop the carriage return from its value.
void List(const fs::path& File, const std::string& Group, const std::string& Value) {
  fs::create_directories(File.parent_path());
  TestEnv::WriteFile(File.string(), "[" + Group + "]\r\ntext/html=browser.desktop\r\ntext/plain=" + Value + "\r\n");
}

// Adds control over where the lookup searches: system folders move under Home() and no desktop is
// named, so the machine's own applications cannot affect the result.
class TextEditorTest : public FileTypesTest {
protected:
  void SetUp() override {
    FileTypesTest::SetUp();
    // The system's folders too are the test's own.
    for (const char* name : {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"}) {
      const char* v = std::getenv(name);
      // nullopt keeps "was not set" apart from "was set to nothing", so that TearDown can unset
      // the one and restore the other. The text is copied before the setenv calls below.
      FSaved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    setenv("XDG_CONFIG_DIRS", (Home() + "/etc-xdg").c_str(), 1);
    setenv("XDG_DATA_DIRS", (Home() + "/usr-share").c_str(), 1);
    // With no desktop named, only the plain mimeapps.list files count until a test sets the
    // variable.
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    for (const auto& [name, value] : FSaved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    FileTypesTest::TearDown();
  }
  fs::path Config() const { return Home() + "/config"; }
  fs::path UserApps() const { return Home() + "/data/applications"; }
  fs::path SystemApps() const { return Home() + "/usr-share/applications"; }

  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

} // namespace

TEST_F(TextEditorTest, TheTextEditorIsTheDefaultApplicationForPlainText) {
  EXPECT_EQ(FileTypes::GetTextOpenCommand(), "Error");  // nothing installed, nothing chosen

  // The desktop database's list when the user chose nothing.
  Entry(SystemApps(), "vi.desktop", "vi %F");
  // gone.desktop has no entry file, so the lookup must go on to the second id. The expected "vi"
  // also shows that %F goes together with the space before it.
  TestEnv::WriteFile((SystemApps() / "mimeinfo.cache").string(), "[MIME Cache]\ntext/plain=gone.desktop;vi.desktop;\n");
  EXPECT_EQ(FileTypes::GetTextOpenCommand(), "vi");

  // A system-wide default beats it, the user's own beats that; entries
  // that are missing or hidden are passed over; field codes go, the quoting
  // and the other arguments stay.
  Entry(SystemApps(), "ed.desktop", "\"/opt/my editor/ed\" --new-window %U");
  List(Home() + "/etc-xdg/mimeapps.list", "Default Applications", "ed.desktop;");
  EXPECT_EQ(FileTypes::GetTextOpenCommand(), "\"/opt/my editor/ed\" --new-window");
  Entry(UserApps(), "hidden.desktop", "hidden %f", true);
  Entry(UserApps(), "mine.desktop", "flatpak run org.example.Text --file-forwarding @@ %f @@");
  // The first id has no file and the second is hidden, so the third is used. Its command loses
  // only %f: "@@ %f @@" becomes "@@ @@".
  List(Config() / "mimeapps.list", "Default Applications", "missing.desktop;hidden.desktop;mine.desktop;");
  EXPECT_EQ(FileTypes::GetTextOpenCommand(), "flatpak run org.example.Text --file-forwarding @@ @@");

  // The current desktop's own list comes first.
  setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  // The desktop's name appears in lower case in the file name. No ubuntu list exists yet, so the
  // second name in the variable supplies the answer.
  List(Config() / "gnome-mimeapps.list", "Default Applications", "vi.desktop");
  EXPECT_EQ(FileTypes::GetTextOpenCommand(), "vi");
  // An id is a file name of an applications folder, never a path.
  List(Config() / "ubuntu-mimeapps.list", "Default Applications", "../../etc-xdg/x.desktop;");
  // The ubuntu list comes before the gnome one, but its only id contains slashes and is refused.
  // The search goes on and vi is found as before.
  EXPECT_EQ(FileTypes::GetTextOpenCommand(), "vi");
}

TEST_F(TextEditorTest, OneExtensionJoinsTheTypesOfTheSameDesktopEntryAndPackage) {
  // The editor has to be in place before registering, because its command is written into the
  // entry's "edit" action, which is checked below.
  Entry(UserApps(), "mine.desktop", "\"/opt/my editor/ed\" %f");
  List(Config() / "mimeapps.list", "Default Applications", "mine.desktop");
  std::string error;
  ASSERT_TRUE(FileTypes::RegisterFileTypes(&error)) << error;
  ASSERT_TRUE(FileTypes::RegisterFileType("pict", "/usr/bin/quelda", "1", &error)) << error;
  const fs::path data = WorkFolders::DataHome();
  const std::string entry = TestEnv::ReadFile((data / "applications/quelda.desktop").string());
  // The third type must be added to the MimeType line behind the first two, not replace them, and
  // Exec now holds the program path passed to RegisterFileType.
  for (const char* line : {"\nExec=\"/usr/bin/quelda\" %f\n",
                           "\nMimeType=application/x-quelda-vindle;application/x-quelda-qld;application/x-quelda-pict;\n",
                           "\n[Desktop Action edit]\nName=編集\nExec=\"/opt/my editor/ed\" %f\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line << "\n" << entry;
  const std::string package = TestEnv::ReadFile((data / "mime/packages/quelda.xml").string());
  for (const char* part : {"<glob pattern=\"*.vindle\"/>", "<glob pattern=\"*.qld\"/>",
                           "<mime-type type=\"application/x-quelda-pict\">", "<comment>pictファイル</comment>",
                           "<glob pattern=\"*.pict\"/>"})
    EXPECT_NE(package.find(part), std::string::npos) << part;
  // Icon "1" is the vindle icon.
  EXPECT_EQ(TestEnv::ReadFile((data / "icons/hicolor/scalable/mimetypes/application-x-quelda-pict.svg").string()),
            TestEnv::ReadFile((data / "icons/hicolor/scalable/mimetypes/application-x-quelda-vindle.svg").string()));
  if (std::system("command -v update-mime-database >/dev/null") == 0) {
    EXPECT_NE(TestEnv::ReadFile((data / "mime/globs2").string()).find("application/x-quelda-pict:*.pict"),
              std::string::npos);
  }
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    const std::string cmd = "desktop-file-validate '" + (data / "applications/quelda.desktop").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  // Registering it again changes nothing; what is no extension writes nothing.
  const auto before = Contents(data);
  ASSERT_TRUE(FileTypes::RegisterFileType("pict", "/usr/bin/quelda", "1", &error)) << error;
  EXPECT_EQ(Contents(data), before);
  // Refused are the empty text, path separators, a space, a quote and a name of 35 characters. The
  // whole tree is compared after each, so a half-written file or a new folder would show.
  for (const char* bad : {"", "a/b", "x y", "a\"b", "../x", "toolongtoolongtoolongtoolongtoolong"}) {
    EXPECT_FALSE(FileTypes::RegisterFileType(bad, "/usr/bin/quelda", "2", &error)) << bad;
    EXPECT_EQ(Contents(data), before) << bad;
  }
}
