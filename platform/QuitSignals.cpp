/*
 * Turns SIGINT and SIGTERM into a call made from Qt's event loop, where ordinary code may run. The
 * signal handler writes a byte to a pipe; a notifier on the other end drains it and calls the
 * stored function, so signals that pile up before the drain give one call.
 */
#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace QuitSignals {

namespace {

// The pipe's ends: the handler writes, the event loop reads.
int PipeIn = -1;
int PipeOut = -1;
std::unique_ptr<QSocketNotifier> Notifier;
std::function<void()> Handler;

void OnSignal(int) {
  // The interrupted code may not have read its own errno yet, and write can change it.
  const int saved = errno;
  const char byte = 1;
  // Async-signal-safe; a full pipe already holds a pending request.
  [[maybe_unused]] ssize_t n = write(PipeIn, &byte, 1);
  errno = saved;
}

void Drain() {
  char buf[64];
  // Ends when the pipe is empty: the non-blocking read then returns -1 instead of stalling the
  // event loop.
  while (read(PipeOut, buf, sizeof buf) > 0) {
  }
}

bool SetHandler(int Signal, void (*Fn)(int)) {
  struct sigaction sa {};
  sa.sa_handler = Fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  return sigaction(Signal, &sa, nullptr) == 0;
}

} // namespace

bool Install(std::function<void()> OnQuit) {
  Handler = std::move(OnQuit);
  // Already installed: only the handler is replaced.
  if (Notifier) return true;
  if (!QCoreApplication::instance()) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  PipeOut = fds[0];
  PipeIn = fds[1];
  Notifier = std::make_unique<QSocketNotifier>(PipeOut, QSocketNotifier::Read);
  QObject::connect(Notifier.get(), &QSocketNotifier::activated, [] {
    Drain();
    // A copy: the handler may uninstall.
    const std::function<void()> run = Handler;
    if (!run) return;
    try {
      run();
    } catch (...) {
    }
  });
  if (!SetHandler(SIGINT, OnSignal) || !SetHandler(SIGTERM, OnSignal)) {
    Uninstall();
    return false;
  }
  return true;
}

void Uninstall() {
  // Default actions come back first, so no later signal writes to a closed pipe; the notifier goes
  // before the descriptor it watches.
  SetHandler(SIGINT, SIG_DFL);
  SetHandler(SIGTERM, SIG_DFL);
  Notifier.reset();
  if (PipeIn >= 0) close(PipeIn);
  if (PipeOut >= 0) close(PipeOut);
  PipeIn = PipeOut = -1;
  Handler = nullptr;
}

} // namespace QuitSignals
