#pragma once
// The main() of the benchmarks that need Qt's widget application: the
// application is made (on the offscreen platform unless one is chosen)
// before SetUp and the benchmarks, and freed after TearDown.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <memory>

namespace QtBenchMain {

inline int Run(int argc, char** argv, const std::function<void()>& SetUp = {},
               const std::function<void()>& TearDown = {}) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  char name[] = "bench";
  char* qtArgv[] = {name, nullptr};
  auto app = std::make_unique<QApplication>(qtArgc, qtArgv);
  if (SetUp) SetUp();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (TearDown) TearDown();
  app.reset();
  return 0;
}

} // namespace QtBenchMain
