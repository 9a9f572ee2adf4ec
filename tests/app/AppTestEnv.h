#pragma once
// Fixtures shared by the settings tests: a private settings folder for each
// test and the text of today's daily log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/QldIoLog.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"

namespace AppTestEnv {

inline std::string LogText() {
  std::error_code ec;
  if (!std::filesystem::exists(QldIo::LogFileName(), ec)) return std::string();
  return TestEnv::ReadFile(QldIo::LogFileName());
}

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
