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
}
