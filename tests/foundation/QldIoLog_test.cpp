#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/QldIo.h"
#include "platform/WorkFolders.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// 2024-03-05 07:08:09 UTC.
constexpr std::time_t kMorning = 1709622489;

class DailyLog : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    fs::remove_all(LogRoot());
    SetClock(kMorning);
  }
  void TearDown() override {
    QldIo::SetLogClock({});
    std::error_code ec;
    fs::permissions(LogRoot(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(LogRoot(), ec);
  }
  static std::string LogRoot() { return WorkFolders::WorkFolder() + "/_log"; }
  void SetClock(std::time_t t) {
    now_ = t;
    QldIo::SetLogClock([this] { return now_; });
  }
  std::time_t now_ = 0;
};

} // namespace

TEST_F(DailyLog, FirstEntryMakesTheDayFolderAndLaterEntriesAppend) {
  const std::string file = LogRoot() + "/20240305/log.txt";
  EXPECT_EQ(QldIo::LogFileName(), file);
  QldIo::LogLine("取得:http://example.org/a.xml");
  EXPECT_EQ(TestEnv::ReadFile(file), "velmoran log\r\n2024-03-05 07:08:09 取得:http://example.org/a.xml");

  // Two entries in the same second are two lines; the file never ends with a
  // line break, and the earlier bytes stay as they were.
  QldIo::LogLine("second");
  SetClock(kMorning + 3600 * 12 + 1);
  QldIo::LogStamp();
  QldIo::LogAppendText("built ");
  QldIo::LogAppendText("in parts");
  EXPECT_TRUE(QldIo::LogFlush());
  EXPECT_EQ(TestEnv::ReadFile(file),
            "velmoran log\r\n2024-03-05 07:08:09 取得:http://example.org/a.xml\r\n2024-03-05 07:08:09 second"
            "\r\n2024-03-05 19:08:10 built in parts");

  // The next day starts a new folder and file.
  SetClock(kMorning + 86400);
  QldIo::LogLine("next day");
  EXPECT_EQ(TestEnv::ReadFile(LogRoot() + "/20240306/log.txt"), "velmoran log\r\n2024-03-06 07:08:09 next day");
}

TEST_F(DailyLog, LineBreaksInAMessageStayInOneEntry) {
  QldIo::LogLine("a\r\nb\nc");
  EXPECT_EQ(TestEnv::ReadFile(QldIo::LogFileName()), "velmoran log\r\n2024-03-05 07:08:09 a  b c");
}

TEST_F(DailyLog, AnEmptyFileGetsItsCaption) {
  fs::create_directories(QldIo::LogFolder());
  TestEnv::WriteFile(QldIo::LogFileName(), "");
  QldIo::LogLine("x");
  EXPECT_EQ(TestEnv::ReadFile(QldIo::LogFileName()), "velmoran log\r\n2024-03-05 07:08:09 x");
}

TEST_F(DailyLog, AnUnwritableLogNeverRaisesAndLosesOnlyItsEntry) {
  // A plain file where the log folder should be.
  fs::create_directories(WorkFolders::WorkFolder());
  TestEnv::WriteFile(LogRoot(), "in the way");
  static_assert(noexcept(QldIo::LogLine("")), "logging never raises");
  QldIo::LogLine("lost");
  EXPECT_EQ(TestEnv::ReadFile(LogRoot()), "in the way");  // the obstacle is left as it was
  QldIo::LogStamp();
  QldIo::LogAppendText("also lost");
  EXPECT_FALSE(QldIo::LogFlush());

  // Once the log can be written again, the failed entries do not come back.
  fs::remove(LogRoot());
  QldIo::LogLine("kept");
  EXPECT_EQ(TestEnv::ReadFile(QldIo::LogFileName()), "velmoran log\r\n2024-03-05 07:08:09 kept");
}

// A line built in parts survives a whole entry logged in the middle of it
// (as when a routine called between the parts logs its own trouble).
TEST_F(DailyLog, AnEntryLoggedWhileALineIsBuiltLeavesThatLineWhole) {
  QldIo::LogStamp();
  QldIo::LogAppendText("outer ");
  QldIo::LogLine("inner");
  QldIo::LogAppendText("end");
  EXPECT_TRUE(QldIo::LogFlush());
  EXPECT_EQ(TestEnv::ReadFile(QldIo::LogFileName()),
            "velmoran log\r\n2024-03-05 07:08:09 inner\r\n2024-03-05 07:08:09 outer end");
}

// Worker threads log at the same time: every entry arrives whole, once, on
// a line of its own, under one caption line; each thread's line built in
// parts stays its own.
TEST_F(DailyLog, ThreadsLogWholeEntries) {
  constexpr int kThreads = 8, kEach = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = std::to_string(t) + "." + std::to_string(i);
        if (i % 2 == 0) {
          QldIo::LogLine("whole " + id);
        } else {
          QldIo::LogStamp();
          QldIo::LogAppendText("parts ");
          QldIo::LogAppendText(id);
          QldIo::LogFlush();
        }
      }
    });
  for (std::thread& t : threads) t.join();

  const std::string text = TestEnv::ReadFile(QldIo::LogFileName());
  const std::string caption = "velmoran log";
  ASSERT_EQ(text.compare(0, caption.size(), caption), 0);
  std::set<std::string> seen;
  size_t lines = 0;
  for (size_t at = caption.size(); at < text.size();) {
    ASSERT_EQ(text.compare(at, 2, "\r\n"), 0) << at;
    at += 2;
    const size_t end = std::min(text.find("\r\n", at), text.size());
    const std::string line = text.substr(at, end - at);
    ++lines;
    ASSERT_EQ(line.compare(0, 20, "2024-03-05 07:08:09 "), 0) << line;
    seen.insert(line.substr(20));
    at = end;
  }
  EXPECT_EQ(lines, size_t{kThreads} * kEach);
  EXPECT_EQ(seen.size(), size_t{kThreads} * kEach);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      const std::string id = std::to_string(t) + "." + std::to_string(i);
      EXPECT_EQ(seen.count((i % 2 == 0 ? "whole " : "parts ") + id), 1u) << id;
    }
}
