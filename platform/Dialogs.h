#pragma once
// The program's modal dialogs of the system: confirmations with Yes and No,
// warnings with OK, the folder browser and the file chooser. Callers go through the installed
// host, so tests answer with a scripted fake (tests/support/PlatformFakes.h)
// and no dialog ever waits for a hand that is not there.
//
// The Qt host needs the widget application (QApplication). Without one it
// shows nothing: a confirmation answers No, a warning goes to the standard
// error stream, and the browser chooses nothing. Main thread only.

#include <string>
#include <string_view>

namespace Dialogs {

class THost {
public:
  virtual ~THost() = default;
  // Text with Yes and No; true for Yes.
  virtual bool Confirm(std::string_view Text) = 0;
  // Text with a warning sign and OK.
  virtual void Warning(std::string_view Text) = 0;
  // A folder chosen by the user in a browser captioned Caption that opens
  // at Start; empty when the user chose none.
  virtual std::string BrowseFolder(std::string_view Caption, const std::string& Start) = 0;
  // A file chosen in an open-file dialog captioned Caption, showing the
  // files Filter names ("HTML|*.htm;*.html": a label, "|", patterns split
  // by ";"), that opens at Start (a file or folder); empty when none.
  virtual std::string ChooseFile(std::string_view Caption, std::string_view Filter, const std::string& Start) = 0;
};

// The installed host, else the Qt host.
THost& Host();
// Installs Host (not owned); nullptr puts the Qt host back.
void SetHost(THost* Host);

inline bool Confirm(std::string_view Text) { return Host().Confirm(Text); }
inline void Warning(std::string_view Text) { Host().Warning(Text); }
inline std::string BrowseFolder(std::string_view Caption, const std::string& Start) {
  return Host().BrowseFolder(Caption, Start);
}
inline std::string ChooseFile(std::string_view Caption, std::string_view Filter, const std::string& Start) {
  return Host().ChooseFile(Caption, Filter, Start);
}

} // namespace Dialogs
