#pragma once
// The program's modal dialogs of the system: confirmations with Yes and No,
// warnings with OK, the folder browser, the open and save file choosers, the
// input box, the colour chooser, and small forms of check boxes and edits
// that the program's own dialogs describe (TForm). Callers go through the
// installed host, so tests answer with a scripted fake
// (tests/support/PlatformFakes.h) and no dialog ever waits for a hand that is
// not there.
//
// The Qt host needs the widget application (QApplication). Without one it
// shows nothing: a confirmation answers No, a warning goes to the standard
// error stream, the choosers choose nothing, and an input box or a form is
// cancelled. Main thread only.
//
// Filters are written "Label|*.a;*.b", several pairs joined by "|"
// ("Layouts|*.qld|All|*"); a filter without "|" is one bare pattern list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Dialogs {

// What a file chooser opens with.
struct TFileDialog {
  std::string Title;
  std::string Filter;
  // The folder it opens in; empty: the chooser's own choice.
  std::string Folder;
  // The file name proposed in the name field.
  std::string FileName;
  // Saving: ask before a file that exists is replaced.
  bool OverwritePrompt = false;
};

// A small modal form: check boxes under edits with labels, OK and Cancel.
// Name is the form's own name ("TConfirmDlg"), by which tests answer it.
struct TCheckBox {
  std::string Caption;
  bool Enabled = true;
  bool Checked = false;
};
struct TEdit {
  std::string Label;
  std::string Text;
};
struct TForm {
  std::string Name;
  std::string Caption;
  std::vector<TEdit> Edits;
  std::vector<TCheckBox> CheckBoxes;
};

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
  // The open-file and save-file choosers of TFileDialog; the path chosen,
  // empty when the user cancelled (or, saving with OverwritePrompt, would
  // not replace the file that exists).
  virtual std::string OpenFile(const TFileDialog& Dialog) = 0;
  virtual std::string SaveFile(const TFileDialog& Dialog) = 0;
  // An input box captioned Caption with Prompt above an edit preset with
  // Value; true for OK, with Value the text left in the edit. On Cancel
  // Value stays as it was.
  virtual bool InputQuery(std::string_view Caption, std::string_view Prompt, std::string& Value) = 0;
  // The colour chooser preset with Color (red in the lowest byte); true for
  // OK, with Color the colour chosen.
  virtual bool ChooseColor(uint32_t& Color) = 0;
  // Shows Form modally; true for OK, and then its check boxes and edits hold
  // what the user left in them (on Cancel they are unchanged).
  virtual bool ShowForm(TForm& Form) = 0;
};

// A host that shows nothing: a confirmation answers No, a warning goes
// nowhere, the choosers and the input box choose nothing, a form is
// cancelled. For runs with nobody at the screen (fuzz targets,
// benchmarks), which override what they answer otherwise.
class TSilentHost : public THost {
public:
  bool Confirm(std::string_view) override { return false; }
  void Warning(std::string_view) override {}
  std::string BrowseFolder(std::string_view, const std::string&) override { return {}; }
  std::string ChooseFile(std::string_view, std::string_view, const std::string&) override { return {}; }
  std::string OpenFile(const TFileDialog&) override { return {}; }
  std::string SaveFile(const TFileDialog&) override { return {}; }
  bool InputQuery(std::string_view, std::string_view, std::string&) override { return false; }
  bool ChooseColor(uint32_t&) override { return false; }
  bool ShowForm(TForm&) override { return false; }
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
inline std::string OpenFile(const TFileDialog& Dialog) { return Host().OpenFile(Dialog); }
inline std::string SaveFile(const TFileDialog& Dialog) { return Host().SaveFile(Dialog); }
inline bool InputQuery(std::string_view Caption, std::string_view Prompt, std::string& Value) {
  return Host().InputQuery(Caption, Prompt, Value);
}
inline bool ChooseColor(uint32_t& Color) { return Host().ChooseColor(Color); }
inline bool ShowForm(TForm& Form) { return Host().ShowForm(Form); }

// Filter ("Label|*.a;*.b|...") as Qt writes it: "Label (*.a *.b);;...".
std::string QtFilter(std::string_view Filter);

} // namespace Dialogs
