#pragma once
// Fixtures shared by the settings tests: a private settings folder for each
// test, the text of today's daily log, and a guard under which the test runs
// without the privilege to override file permissions (so read-only folders
// and unreadable files behave as they do for a user, also under root).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/QldIoLog.h"
#include "tests/support/TestEnv.h"

namespace AppTestEnv {

inline std::string LogText() {
  std::error_code ec;
  if (!std::filesystem::exists(QldIo::LogFileName(), ec)) return std::string();
  return TestEnv::ReadFile(QldIo::LogFileName());
}

// While it lives, the calling thread has no capability to pass over file
// permissions (a no-op for an ordinary user).
class TNoPermissionOverride {
public:
  TNoPermissionOverride() {
    FHeader.version = _LINUX_CAPABILITY_VERSION_3;
    FHeader.pid = 0;
    if (syscall(SYS_capget, &FHeader, FSaved) != 0) return;
    __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    FActive = syscall(SYS_capset, &FHeader, lowered) == 0;
  }
  ~TNoPermissionOverride() {
    if (FActive) syscall(SYS_capset, &FHeader, FSaved);
  }
  TNoPermissionOverride(const TNoPermissionOverride&) = delete;
  TNoPermissionOverride& operator=(const TNoPermissionOverride&) = delete;

private:
  __user_cap_header_struct FHeader{};
  __user_cap_data_struct FSaved[2]{};
  bool FActive = false;
};

// Each test gets its own settings folder and data home, and starts with an
// empty daily log.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", (FHome / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (FHome / "data").c_str(), 1);
    std::error_code ec;
    std::filesystem::remove(QldIo::LogFileName(), ec);
  }
  void TearDown() override {
    const std::string root = TestEnv::Root().string();
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
  }
  std::string Home() const { return FHome.Str(); }

  TestEnv::TempDir FHome;
};

} // namespace AppTestEnv
