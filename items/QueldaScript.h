#pragma once
// Pieces of the item-script language shared by every item class: the
// framework's exception, cutting a script into statements, and writing
// string arguments that are sure to read back as they were.
//
// A statement is keyword(arg, ...); (the line syntax is QueldeLow::ParseCall
// and QueldeLow::FormatCall). Scripts are cut at ";" outside double quotes.
// String arguments are never escaped, so a value that the reader could not
// give back unchanged (a double quote inside a quoted value, a line break
// anywhere, a bare value that would split into several arguments) is refused
// by the writer with EQuelde instead of being written wrong, and refused by
// the reader of the core statements too, so that what loads can be saved.
// The writer writes only valid UTF-8: bad sequences become U+FFFD.
//
// Scripts in files are outside input. A reader of them opens a
// TScriptFaults for the time it reads: a statement that raises then costs
// only itself (logged), not the rest of the script or of the file.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/QueldeScript.h"

// The exception of the item framework ("have children error", values that
// cannot be written into a script).
class EQuelde : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace Quelda {

// An item file ("*.quelde" in a folder): the "Class" (a kind word) and the
// "DefaultParam" (the item's script) of its "<quelde>" block.
struct TItemFile {
  std::string Class;
  std::string DefaultParam;
};

// Whether Name ends in ".quelde" (ASCII letters in any case).
bool IsItemFileName(std::string_view Name);
// The item file at Path; a file that cannot be read counts as empty (the
// daily log says why).
TItemFile ReadItemFile(const std::string& Path);

// The statements of Script in order: cut at every ";" that is not inside
// double quotes, blanks and tabs around each removed, empty ones dropped. A
// quote still open at the end (a cut file) is closed there, with a ")", so
// the quoted argument runs to the end of the statement.
void SplitStatements(std::string_view Script, std::vector<std::string>& Statements);

// The keyword of a statement: its text up to the first tab, blank or "(",
// after leading blanks.
std::string_view StatementKeyword(std::string_view Statement);

// Whether Value, written as the only argument of a statement (in double
// quotes when Quoted), reads back as exactly that value.
bool ReadsBack(std::string_view Value, bool Quoted);

// Arguments for QueldeLow::FormatCall that raise EQuelde (naming Keyword)
// when the value would not read back: QuotedArg writes "Value", BareArg
// writes Value as it stands.
QueldeLow::TArg QuotedArg(std::string_view Keyword, std::string_view Value);
QueldeLow::TArg BareArg(std::string_view Keyword, std::string_view Value);

// The reading side of the same promise, for string arguments as ParseCall
// gives them (Raw): QuotedValue is Raw without its quotes, BareValue is Raw
// as it stands, each with bad UTF-8 replaced as the writer would; either
// raises EQuelde (naming Keyword) when the writer could not write the value
// back.
std::string QuotedValue(std::string_view Keyword, std::string_view Raw);
std::string BareValue(std::string_view Keyword, std::string_view Raw);

// FileName relative to Folder ("/" separators), as items write and name
// their files; FileName itself when Folder is empty or the two share no
// root.
std::string RelativeName(const std::string& Folder, const std::string& FileName);

// The message of the exception being handled (for catch blocks); "unknown
// error" for one that is not a std::exception.
std::string ExceptionText();

// The faults of one reader of outside text. While one lives, a statement
// that raises in TQuelda::SetScript does not end the script: the item keeps
// what it had for that statement, the fault is logged with Source and the
// line, and the script goes on (Loaded runs at its end). Scopes nest; the
// innermost collects. Items live on one thread; the active scope is kept per
// thread.
class TScriptFaults {
public:
  // Active at once unless told otherwise (a reader made in steps keeps one
  // idle scope for all of them and makes it active in each; see TResume).
  explicit TScriptFaults(std::string Source, bool Activate = true);
  // Logs how many faults were counted past those logged one by one.
  ~TScriptFaults();
  TScriptFaults(const TScriptFaults&) = delete;
  TScriptFaults& operator=(const TScriptFaults&) = delete;

  // The line being read (1-based), named in the log; 0 for none.
  void SetLine(int64_t Line) { FLine = Line; }
  // Counts a fault; the first MaxLogged are logged, What cut to a readable
  // length.
  void Add(std::string_view What);
  int64_t Count() const { return FCount; }
  // The innermost live scope of this thread; nil when none.
  static TScriptFaults* Active();

  static constexpr int64_t MaxLogged = 20;

  // Makes an idle scope the innermost one while it lives; the count goes
  // on from where the scope's last activation left it.
  class TResume {
  public:
    explicit TResume(TScriptFaults& Faults);
    ~TResume();
    TResume(const TResume&) = delete;
    TResume& operator=(const TResume&) = delete;

  private:
    TScriptFaults& FFaults;
  };

private:
  void Activate();
  void Deactivate() noexcept;

  std::string FSource;
  int64_t FLine = 0;
  int64_t FCount = 0;
  TScriptFaults* FOuter = nullptr;
  bool FActive = false;
};

} // namespace Quelda
