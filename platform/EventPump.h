#pragma once
// Lets the window messages that wait run in the middle of a long piece of
// work (paints, timer ticks, input, menu commands), as a refresh that adds
// many files does between two of them. What runs there may change anything
// the caller holds: the caller checks its state again afterwards.
//
// Tests install a hook of their own, which then runs in place of the event
// loop, to drive what happens between the steps. Main thread only.

#include <functional>

namespace EventPump {

// The installed hook, else the application's pending events (nothing
// without an application object).
void ProcessPending();
// Installs Hook in place of the event loop; an empty one puts it back.
void SetHook(std::function<void()> Hook);

} // namespace EventPump
