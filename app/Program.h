#pragma once
// The program's entry routine (program "quelda"): the application object
// with the title "QUELDA", the font Noto Sans CJK JP and Qt's Japanese
// translations, the item kinds of
// every unit, the splash, the forms in their order (the web dialog on its
// first use), the tool console, StartUp and the event loop. SIGINT and SIGTERM close the main window as
// the user would, so its settings are written.
//
// With the environment variable QUELDA_FIRST_FRAME set, the program prints
// the time from its start to the first frame that shows the folder
// completely ("first frame: <ms> ms") and the longest time the window's
// thread was busy at once since the window showed, with the most processor
// time one such stretch took ("longest block ...")
// and closes; set to "settle", it closes only once the picture cache has
// nothing left to do and reports that time too ("settled: <ms> ms"); set
// to "idle", it then waits for the camera to arrive as well, stays 10 s in
// its event loop with the probe no longer watching, and reports the
// processor time of the whole process over them ("at rest: <ms> ms of
// processor time over 10000 ms") before it closes. The
// start is QUELDA_START_NS when that holds a CLOCK_MONOTONIC time in
// nanoseconds (the launcher's), else the entry into Run.

#include <functional>
#include <memory>

class TAppForm;
class TWebDlg;
class TWebRunnerOnDemand;

namespace Program {

// Empties the class registry and registers the item kinds of every unit,
// in unit order.
void RegisterUnits();

// Installs Qt's own Japanese translations (Debian's qt6-translations-l10n),
// so that the standard buttons of message boxes and dialogs read "はい",
// "いいえ", "OK". Once per application; later calls only answer. False, with a
// daily-log line, when the translation files are not installed: the
// buttons then stay in English.
bool LoadQtTranslations();

// The application object's name "QUELDA" (and no display name of its own,
// which window titles would repeat), its font and Qt's Japanese texts.
void SetUpApplication();

// The main window's web runner: the web dialog, made when the window first
// asks for it (an automatic web run, the menu's command), keeping the
// window's timer paused while it is shown. Made, when given, sees the
// dialog once it is made.
std::unique_ptr<TWebRunnerOnDemand> MakeWebRunner(TAppForm& Form, std::function<void(TWebDlg&)> Made = {});

// Runs the program on its command line; the exit code.
int Run(int argc, char** argv);

} // namespace Program
