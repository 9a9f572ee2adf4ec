#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/QldIoLog.h"
#include "foundation/SafePath.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// A pool with links of every kind: leading out, dangling out, staying
// inside, chained, looping, and links below a sub-folder.
std::string MakeLinkedPool(const TestEnv::TempDir& dir) {
  const std::string folder = dir.Str() + "/pool";
  fs::create_directories(folder + "/sub");
  fs::create_directories(dir.Str() + "/outside");
  TestEnv::WriteFile(dir.Str() + "/outside/secret.jpg", "x");
  fs::create_directory_symlink(dir.Str() + "/outside", folder + "/escape");
  fs::create_directory_symlink(folder + "/sub", folder + "/alias");
  // Links whose targets do not exist yet: a file made through them lands at
  // the target, so that is where they count.
  fs::create_symlink("../outside/new", folder + "/dangling");
  fs::create_symlink(dir.Str() + "/outside/newdir", folder + "/danglingdir");
  fs::create_symlink("sub/later.jpg", folder + "/later");
  fs::create_symlink("hop", folder + "/chain");
  fs::create_symlink("../outside/hop", folder + "/hop");
  fs::create_symlink("loop", folder + "/loop");
  fs::create_directory_symlink("..", folder + "/sub/up");
  fs::create_directory_symlink("../..", folder + "/sub/upup");
  return folder;
}

struct TPathCase {
  const char* rel;
  const char* full;  // nullptr: refused
};

const TPathCase kPathCases[] = {
    {"a.jpg", "a.jpg"},
    {"sub/b.jpg", "sub/b.jpg"},
    {"sub\\c.jpg", "sub/c.jpg"},
    {"./sub//d.jpg", "sub/d.jpg"},
    {"alias/e.jpg", "alias/e.jpg"},  // a link that stays inside
    {"new/not/yet.jpg", "new/not/yet.jpg"},
    {"", nullptr},
    {".", nullptr},
    {"/etc/passwd", nullptr},
    {"\\etc\\passwd", nullptr},
    {"c:\\pics\\a.jpg", nullptr},
    {"../a.jpg", nullptr},
    {"sub/../../a.jpg", nullptr},
    {"sub\\..\\a.jpg", nullptr},
    {"escape/secret.jpg", nullptr},  // a link that leads out
    {"dangling", nullptr},
    {"danglingdir/f.jpg", nullptr},
    {"later", "later"},  // dangling, but into the folder
    {"chain", nullptr},  // a link to a dangling link that leads out
    {"loop", nullptr},
    {"sub/up/a.jpg", "sub/up/a.jpg"},  // ".." in a link target, still inside
    {"sub/upup/a.jpg", nullptr},
    {"c:x", "c:x"},  // no separator after the colon: an ordinary name here
    {"./c:x", "c:x"},
    {"c:", nullptr},
    {"c:/x", nullptr},
};

} // namespace

TEST(SafePath, AcceptsPlainRelativePathsAndRefusesTheRest) {
  TestEnv::TempDir dir;
  const std::string folder = MakeLinkedPool(dir);
  for (const TPathCase& c : kPathCases) {
    SCOPED_TRACE(c.rel);
    std::string full = "untouched";
    const bool ok = SafePath::ResolveInside(folder, c.rel, full, "test");
    EXPECT_EQ(ok, c.full != nullptr);
    EXPECT_EQ(SafePath::IsSafeRelative(folder, c.rel), ok);
    EXPECT_EQ(full, c.full ? folder + "/" + c.full : std::string("untouched"));
  }
  // A trailing delimiter on the folder changes nothing.
  std::string full;
  EXPECT_TRUE(SafePath::ResolveInside(folder + "/", "a.jpg", full, "test"));
  EXPECT_EQ(full, folder + "/a.jpg");
  EXPECT_FALSE(SafePath::ResolveInside(folder, std::string("a\0b", 3), full, "test"));

  // Refusals reach the daily log.
  const std::string log = TestEnv::ReadFile(QldIo::LogFileName());
  EXPECT_NE(log.find("path refused (test): ../a.jpg"), std::string::npos);
  EXPECT_NE(log.find("path refused (test): escape/secret.jpg"), std::string::npos);
}

// While a folder cache lives, every path gets the answer it gets without
// one, also once its folders have been read (each path is asked many
// times), and where a folder may be passed through but not read.
TEST(SafePath, FolderCacheGivesTheSameAnswers) {
  TestEnv::TempDir dir;
  const std::string folder = MakeLinkedPool(dir);
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "readable folders" : "folders that cannot be read");
    TestEnv::TNoPermissionOverride asUser;
    for (const std::string& f : {folder, folder + "/sub"})
      fs::permissions(f, fs::perms::owner_read, readable ? fs::perm_options::add : fs::perm_options::remove);
    SafePath::TFolderCache cache;
    for (int round = 0; round < 40; ++round) {
      for (const TPathCase& c : kPathCases) {
        SCOPED_TRACE(c.rel);
        std::string full = "untouched";
        ASSERT_EQ(SafePath::ResolveInside(folder, c.rel, full, "test"), c.full != nullptr);
        ASSERT_EQ(SafePath::IsSafeRelative(folder, c.rel), c.full != nullptr);
        ASSERT_EQ(full, c.full ? folder + "/" + c.full : std::string("untouched"));
      }
    }
  }
}

// A cache takes the folders as they were when it read them; a new one (the
// next load) reads them again, also while an older one still lives.
TEST(SafePath, FolderCacheSeesTheFoldersOfItsOwnTime) {
  TestEnv::TempDir dir;
  const std::string folder = dir.Str() + "/pool";
  fs::create_directories(folder);
  fs::create_directories(dir.Str() + "/outside");
  TestEnv::WriteFile(folder + "/a.jpg", "x");
  auto askOften = [&](const char* Rel) {
    bool ok = true;
    for (int i = 0; i < 40; ++i) ok = SafePath::IsSafeRelative(folder, Rel) && ok;
    return ok;
  };
  SafePath::TFolderCache outer;
  EXPECT_TRUE(askOften("a.jpg"));
  EXPECT_TRUE(askOften("b.jpg"));
  fs::remove(folder + "/a.jpg");
  fs::create_symlink(dir.Str() + "/outside/a.jpg", folder + "/a.jpg");
  fs::create_symlink("../outside/b.jpg", folder + "/b.jpg");
  {
    SafePath::TFolderCache inner;
    EXPECT_FALSE(askOften("a.jpg"));
    EXPECT_FALSE(askOften("b.jpg"));
  }
  EXPECT_EQ(SafePath::TFolderCache::Active(), &outer);
}

// Find tells a missing name, a link and anything else as an lstat does, once
// the folder is read as before it (each name is asked many times), and where
// the folder cannot be read.
TEST(SafePath, FolderCacheFindAnswersAsAnLstat) {
  TestEnv::TempDir dir;
  const std::string folder = MakeLinkedPool(dir) + "/";
  TestEnv::WriteFile(folder + "a.jpg", "x");
  TestEnv::WriteFile(folder + "a.txt", "side");
  const char* names[] = {"a.jpg", "a.txt", "b.txt", "sub", "alias", "dangling", "later", "loop", "nothing", "A.JPG"};
  const auto lstatEntry = [&folder](const char* Name) {
    struct stat st {};
    if (::lstat((folder + Name).c_str(), &st) != 0) return SafePath::TFolderCache::TEntry::Missing;
    return S_ISLNK(st.st_mode) ? SafePath::TFolderCache::TEntry::Link : SafePath::TFolderCache::TEntry::Other;
  };
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "a folder that can be read" : "a folder that cannot be read");
    TestEnv::TNoPermissionOverride asUser;
    fs::permissions(folder, fs::perms::owner_read, readable ? fs::perm_options::add : fs::perm_options::remove);
    SafePath::TFolderCache cache;
    for (int round = 0; round < 40; ++round)
      for (const char* name : names) ASSERT_EQ(cache.Find(folder, name), lstatEntry(name)) << name << ", round " << round;
    fs::permissions(folder, fs::perms::owner_read, fs::perm_options::add);
  }
}

TEST(SafePath, LiesInside) {
  TestEnv::TempDir dir;
  const std::string folder = dir.Str() + "/m";
  fs::create_directories(folder);
  EXPECT_TRUE(SafePath::LiesInside(folder, folder + "/x/y"));
  EXPECT_FALSE(SafePath::LiesInside(folder, folder));
  EXPECT_FALSE(SafePath::LiesInside(folder, folder + "/../m2/x"));
  EXPECT_FALSE(SafePath::LiesInside(folder, dir.Str() + "/mm/x"));  // a name that merely starts alike
  EXPECT_TRUE(SafePath::LiesInside(folder, folder + "/x/../y"));

  // A dangling link counts where it points; the folder itself may be reached
  // through a link.
  fs::create_directories(dir.Str() + "/out");
  fs::create_symlink(dir.Str() + "/out/new", folder + "/ghost");
  fs::create_symlink("m", dir.Str() + "/via");
  EXPECT_FALSE(SafePath::LiesInside(folder, folder + "/ghost"));
  EXPECT_TRUE(SafePath::LiesInside(dir.Str() + "/via", folder + "/x"));
  EXPECT_TRUE(SafePath::LiesInside(folder, dir.Str() + "/via/x"));
  EXPECT_FALSE(SafePath::LiesInside(dir.Str() + "/via", folder + "/ghost/x"));
  // A NUL byte would cut the path the system sees: "m/..\0/x" is the parent.
  EXPECT_FALSE(SafePath::LiesInside(folder, folder + std::string("/..\0/x", 5)));
}
