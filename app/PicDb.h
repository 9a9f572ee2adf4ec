#pragma once
// TPicDbRecord: the key block of one text file (a picture's record file, or
// the folder's key file that defines its keys), read into a list of fields
// with the text around the block kept untouched, written back, and turned
// into the HTML rows and name=value lines of the web pages. The block format
// itself is foundation/KeyBlock's.
//
// Files: the fields are read from the file's text (UTF-8, or an older CP932
// file decoded); a save replaces only the block in the file's bytes, so the
// text around it keeps its bytes and a CP932 file stays CP932.
// Saving writes through a temporary file renamed over the original, so a
// failed save raises and leaves the old file whole. There is no share lock:
// KeepOpen only keeps the state of an open file (a save while "open" is
// skipped when the block is unchanged), not the file itself.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/KeyBlock.h"
#include "foundation/QueldeText.h"

class TPicDbRecord {
public:
  TPicDbRecord() = default;
  // Closes the record (saving a changed block); never raises: a failed save
  // goes to the daily log.
  ~TPicDbRecord();
  TPicDbRecord(const TPicDbRecord&) = delete;
  TPicDbRecord& operator=(const TPicDbRecord&) = delete;

  // When the file exists (a folder does not count): splits its text at the
  // markers, parses the block's fields and keeps the normalised block; the
  // record is "open" afterwards only with KeepOpen. A missing file changes
  // nothing. Raises EFileError when the file cannot be read.
  void LoadFromFile(const std::string& FileName);
  // Writes the file's bytes with the composed block in place of its block to
  // FileName (nothing for an empty name). An open record is closed first,
  // and nothing is written when its block is unchanged. OnQuerySave may
  // cancel; OnSaving and OnSaved come before and after the write. A
  // read-only file is made writable first. A text without a block gets the
  // block after all of it, or in front of all of it when it holds a stray
  // marker (KeyBlock::PlaceBlock), so the block written is the one read
  // back. Raises EFileError when the file cannot be written; the old file
  // then stays as it was.
  void SaveToFile(const std::string& FileName);
  // Unless NoAutoSave, saves to the remembered file when the composed block
  // differs from the stored one (raising as SaveToFile does, the record then
  // kept); then Clear.
  void Close();
  // Closes the stream; KeepOpen := false; no fields, file name or texts.
  void Clear();

  static void ParseField(std::string_view Line, TPicDbField& Field) { Field = KeyBlock::ParseField(Line); }
  static void FormatField(const TPicDbField& Field, std::string& Line) { Line = KeyBlock::FormatField(Field); }
  // Fields := the fields of the block text.
  void ParseFields(std::string_view BlockText) { FFields = KeyBlock::ParseFields(BlockText); }
  void ComposeBlock(std::string& Text) const { Text = KeyBlock::ComposeBlock(FFields, FOpenMarker, FCloseMarker); }
  // The first field named Name (case-sensitive); -1 when there is none.
  int32_t IndexOfField(std::string_view Name) const { return KeyBlock::IndexOfField(FFields, Name); }

  // Html := for each field of Definition, in its order, the row
  // "<tr><td>" name "</td><td>" value "</td></tr>" CR LF, the value being
  // this record's value of that name (empty when it has none). Names and
  // values go in as they are: the page templates settle any escaping.
  void HtmlRows(const TPicDbRecord& Definition, std::string& Html) const;
  // Appends name=value (this record's value, empty when it has none) for
  // each field of Definition.
  void AddNameValues(const TPicDbRecord& Definition, TsText& List) const;

  TPicDbFields& Fields() { return FFields; }
  const TPicDbFields& Fields() const { return FFields; }
  const std::string& FileName() const { return FFileName; }
  // The composed block as last loaded or saved.
  const std::string& Block() const { return FBlock; }
  // Whether the record holds its file "open" (KeepOpen at the last load or save).
  bool StreamOpen() const { return FStreamOpen; }

  bool KeepOpen() const { return FKeepOpen; }
  void SetKeepOpen(bool Value) { FKeepOpen = Value; }
  bool NoAutoSave() const { return FNoAutoSave; }
  void SetNoAutoSave(bool Value) { FNoAutoSave = Value; }

  // Asked before a save; false cancels it.
  std::function<bool(TPicDbRecord& Sender)> OnQuerySave;
  std::function<void(TPicDbRecord& Sender)> OnSaved;
  std::function<void(TPicDbRecord& Sender)> OnSaving;

private:
  // This record's value of Name; empty when it has no such field.
  std::string ValueOf(std::string_view Name) const;

  std::string FBlock;
  // The file's bytes as loaded or last saved: a save replaces the block in
  // them.
  std::string FBytes;
  bool FStreamOpen = false;
  TPicDbFields FFields;
  std::string FFileName;
  std::string FOpenMarker{KeyBlock::OpenMarker};
  std::string FCloseMarker{KeyBlock::CloseMarker};
  bool FKeepOpen = false;
  bool FNoAutoSave = false;
};
