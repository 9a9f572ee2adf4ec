#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "foundation/QldIo.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Counts the waits of the retrying writer instead of sleeping.
class RetryWaits {
public:
  RetryWaits() {
    QldIo::SetRetrySleep([this](int32_t ms) {
      ++count;
      total += ms;
    });
  }
  ~RetryWaits() { QldIo::SetRetrySleep({}); }
  int count = 0;
  int64_t total = 0;
};

int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EFileError& e) {
    return e.Code();
  }
  return 0;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

TEST(QldIoWholeFiles, ReadAndWriteKeepEveryByte) {
  TestEnv::TempDir dir;
  const std::string file = dir / "data.bin";
  const std::string bytes("a\0b\r\n\xff\x93\xfa", 8);
  QldIo::WriteStringToFile(bytes, file);
  EXPECT_EQ(QldIo::ReadFileToString(file), bytes);
  QldIo::WriteStringToFile("", file);
  EXPECT_EQ(QldIo::ReadFileToString(file), "");
  EXPECT_EQ(Names(dir.Str()), std::vector<std::string>{"data.bin"});  // no temporary left behind

  EXPECT_EQ(CodeOf([&] { QldIo::ReadFileToString(dir / "missing"); }), ENOENT);
  EXPECT_EQ(CodeOf([&] { QldIo::ReadFileToString(dir.Str()); }), EISDIR);
  EXPECT_THROW(QldIo::ReadFileToString(dir / "missing"), EInOutError);
}

TEST(QldIoWholeFiles, StreamsReadFromThePositionAndWriteAll) {
  std::istringstream in("skip:rest of it");
  in.seekg(5);
  EXPECT_EQ(QldIo::ReadStreamToString(in), "rest of it");
  std::ostringstream out;
  QldIo::WriteStringToStream(std::string("x\0y", 3), out);
  EXPECT_EQ(out.str(), std::string("x\0y", 3));
  out.setstate(std::ios::badbit);
  EXPECT_THROW(QldIo::WriteStringToStream("z", out), EInOutError);
}

TEST(QldIoWholeFiles, AReadOnlyFileIsNotReplaced) {
  TestEnv::TempDir dir;
  const std::string file = dir / "locked.txt";
  TestEnv::WriteFile(file, "keep");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  EXPECT_EQ(CodeOf([&] { QldIo::WriteStringToFile("new", file); }), EACCES);
  EXPECT_EQ(TestEnv::ReadFile(file), "keep");
}

TEST(QldIoRetry, OnlyTransientFailuresAreTriedAgain) {
  struct Case {
    std::vector<int> results;  // what each attempt returns
    int32_t maxRetries;
    int expectCode;            // 0: success
    int expectAttempts;
  };
  const Case cases[] = {
      {{0}, 3, 0, 1},
      {{EBUSY, ETXTBSY, 0}, 5, 0, 3},
      {{EBUSY, EBUSY, EBUSY, EBUSY, 0}, 3, EBUSY, 4},  // gives up after MaxRetries retries
      {{EAGAIN, EINTR, ENOSPC, 0}, 10, ENOSPC, 3},      // a permanent error ends it at once
      {{EACCES, 0}, 100, EACCES, 1},
      {{ENOENT, 0}, 100, ENOENT, 1},
      {{EROFS, 0}, 100, EROFS, 1},
      {{EBUSY, 0}, 0, EBUSY, 1},
  };
  for (const Case& c : cases) {
    RetryWaits waits;
    int attempts = 0;
    const int code = CodeOf([&] {
      QldIo::RetryTransient([&] { return c.results[static_cast<size_t>(attempts++)]; }, "f", "write", c.maxRetries,
                            500);
    });
    EXPECT_EQ(code, c.expectCode) << "case with " << c.results.size() << " results";
    EXPECT_EQ(attempts, c.expectAttempts);
    EXPECT_EQ(waits.count, attempts - 1);
    EXPECT_EQ(waits.total, 500 * (attempts - 1));
  }
}

TEST(QldIoRetry, PermanentFileErrorsAreRaisedWithoutWaiting) {
  TestEnv::TempDir dir;
  RetryWaits waits;
  EXPECT_EQ(CodeOf([&] { QldIo::WriteStringToFileRetry("x", dir / "no/such/folder/f.txt", 100, 500); }), ENOENT);
  fs::create_directory(dir / "sub");
  EXPECT_EQ(CodeOf([&] { QldIo::WriteStringToFileRetry("x", dir / "sub", 100, 500); }), EISDIR);
  EXPECT_EQ(waits.count, 0);

  QldIo::WriteStringToFileRetry("written", dir / "ok.txt", 100, 500);
  EXPECT_EQ(TestEnv::ReadFile(dir / "ok.txt"), "written");
  EXPECT_EQ(waits.count, 0);
}

TEST(QldIoFolders, ForceFileFolderMakesEveryMissingParent) {
  TestEnv::TempDir dir;
  const std::string file = dir / "a/b/c/file.txt";
  QldIo::ForceFileFolder(file);
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_FALSE(fs::exists(file));
  QldIo::ForceFileFolder(file);       // already there
  QldIo::ForceFileFolder("bare.txt");  // no folder part
  TestEnv::WriteFile(dir / "plain", "x");
  EXPECT_THROW(QldIo::ForceFileFolder(dir / "plain/inner/f.txt"), EFileError);
}
