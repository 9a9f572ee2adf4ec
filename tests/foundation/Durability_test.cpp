// Renames that replace a user's file, and moves across file systems, made
// durable in the right order: this program's own fsync stands in for the C
// library's, notes which folder was flushed and what lay in it at that
// moment, then flushes for real.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Called with the path of every descriptor flushed, before the flush.
std::function<void(const std::string& Path)>& OnSync() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// While it lives, OnSync runs Hook.
class TSyncWatch {
public:
  explicit TSyncWatch(std::function<void(const std::string&)> Hook) { OnSync() = std::move(Hook); }
  ~TSyncWatch() { OnSync() = nullptr; }
  TSyncWatch(const TSyncWatch&) = delete;
  TSyncWatch& operator=(const TSyncWatch&) = delete;
};

bool Exists(const std::string& Path) {
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0;
}

} // namespace

extern "C" int fsync(int Fd) {
  if (OnSync()) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", Fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0) OnSync()(std::string(target, static_cast<size_t>(n)));
  }
  return static_cast<int>(::syscall(SYS_fsync, Fd));
}

TEST(Durability, AMoveAcrossFileSystemsFlushesTheNewFolderBeforeTheOriginalGoes) {
  TestEnv::TempDir dir;
  struct stat here {}, shm {};
  if (::stat(dir.Str().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  const fs::path other = "/dev/shm/quelda-durability-" + std::to_string(::getpid());
  fs::create_directories(other);
  const std::string source = dir / "pic.jpg", target = (other / "pic.jpg").string();
  TestEnv::WriteFile(source, "the only copy");

  // At each flush of the new folder: whether the copy was there under its
  // name, and the original still in place.
  std::vector<std::pair<bool, bool>> flushes;
  {
    TSyncWatch watch([&](const std::string& Path) {
      if (Path == other.string()) flushes.emplace_back(Exists(target), Exists(source));
    });
    ASSERT_TRUE(QldIo::MoveFileTo(source, target));
  }
  EXPECT_EQ(flushes, (std::vector<std::pair<bool, bool>>{{true, true}}));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(TestEnv::ReadFile(target), "the only copy");
  fs::remove_all(other);
}

TEST(Durability, EveryRenameOverAUsersFileIsFlushedWithItsFolder) {
  struct Case {
    const char* what;
    std::function<void(const std::string& File, const std::string& Folder)> replace;
  } cases[] = {
      {"a whole-file write", [](const std::string& F, const std::string&) { QldIo::WriteStringToFile("new", F); }},
      {"a retried write", [](const std::string& F, const std::string&) { QldIo::WriteStringToFileRetry("new", F); }},
      {"a copy over it",
       [](const std::string& F, const std::string& D) {
         TestEnv::WriteFile(D + "/src", "new");
         QldIo::CopyFileByStream(D + "/src", F);
       }},
      {"a copy keeping times over it",
       [](const std::string& F, const std::string& D) {
         TestEnv::WriteFile(D + "/src", "new");
         ASSERT_TRUE(QldIo::CopyFileTo(D + "/src", F, false));
       }},
      {"a block rewritten with a backup",
       [](const std::string& F, const std::string&) { QldIo::ReplaceFileKeepingBackup("new", F, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnv::TempDir dir;
    const std::string folder = fs::canonical(dir.Path()).string(), file = folder + "/user.txt";
    TestEnv::WriteFile(file, "old");
    // What the name held at each flush of its folder.
    std::vector<std::string> seen;
    {
      TSyncWatch watch([&](const std::string& Path) {
        if (Path == folder) seen.push_back(TestEnv::ReadFile(file));
      });
      c.replace(file, folder);
    }
    EXPECT_EQ(TestEnv::ReadFile(file), "new");
    ASSERT_FALSE(seen.empty()) << "the folder was never flushed";
    EXPECT_EQ(seen.back(), "new");
  }
}
