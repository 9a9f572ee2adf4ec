// SIGINT and SIGTERM reach the program's handler through the event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>

#include "platform/QuitSignals.h"
#include "tests/support/WidgetApp.h"

namespace {

TEST(QuitSignals, EachSignalCallsTheHandlerFromTheEventLoop) {
  int calls = 0;
  ASSERT_TRUE(QuitSignals::Install([&calls] { ++calls; }));
  for (int signal : {SIGTERM, SIGINT}) {
    const int before = calls;
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(calls, before);  // not from the signal handler itself
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, before + 1) << signal;
  }
  // Two signals before the loop runs make one call at least, and no more than two.
  raise(SIGTERM);
  raise(SIGTERM);
  QCoreApplication::processEvents();
  EXPECT_GE(calls, 3);
  EXPECT_LE(calls, 4);

  // Installing again replaces the handler.
  int other = 0;
  ASSERT_TRUE(QuitSignals::Install([&other] { ++other; }));
  raise(SIGINT);
  QCoreApplication::processEvents();
  EXPECT_EQ(other, 1);
  QuitSignals::Uninstall();
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace
