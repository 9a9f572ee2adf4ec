#pragma once
// SIGINT and SIGTERM as a request to quit, heard on the main thread: the
// signal handler only writes a byte into a pipe, and the event loop, which
// watches the pipe, then calls the handler the program gave. The program
// closes its main window there, as the user would, so the settings and the
// layout are saved on an interrupt or a polite kill too.
//
// Needs the Qt application object (any kind) and its event loop. Main
// thread only.

#include <functional>

namespace QuitSignals {

// From now on each SIGINT and SIGTERM calls OnQuit from the event loop.
// False when the pipe or the handlers could not be set up (the signals then
// keep their default effect). Installing again replaces OnQuit.
bool Install(std::function<void()> OnQuit);
// The signals get their default effect back and OnQuit is dropped.
void Uninstall();

} // namespace QuitSignals
