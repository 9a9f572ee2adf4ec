#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/QldIoLog.h"
#include "foundation/SafePath.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

TEST(SafePath, AcceptsPlainRelativePathsAndRefusesTheRest) {
  TestEnv::TempDir dir;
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

  struct Case {
    const char* rel;
    const char* full;  // nullptr: refused
  } cases[] = {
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
  for (const Case& c : cases) {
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
