#include "platform/EventPump.h"

#include <QCoreApplication>
#include <utility>

namespace EventPump {

namespace {

std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

} // namespace

void ProcessPending() {
  if (Hook()) {
    // A copy: the hook may install another while it runs.
    const std::function<void()> hook = Hook();
    hook();
    return;
  }
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void SetHook(std::function<void()> NewHook) { Hook() = std::move(NewHook); }

} // namespace EventPump
