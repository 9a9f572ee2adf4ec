#pragma once
// For test programs that make real windows: a QApplication made before the
// first test runs (before anything could make a bare QGuiApplication, on which
// no widget can live) and destroyed after the last, so that nothing Qt keeps
// for the application is left to the leak check. The platform is the one
// the test environment names (offscreen).

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace WidgetApp {

class TEnvironment final : public ::testing::Environment {
public:
  void SetUp() override { FApp = std::make_unique<QApplication>(FArgc, FArgv); }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[6] = "tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};

inline ::testing::Environment* const Installed = ::testing::AddGlobalTestEnvironment(new TEnvironment);

} // namespace WidgetApp
