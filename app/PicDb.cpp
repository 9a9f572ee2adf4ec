/*
 * Reads a marked block of fields from a text file and puts the composed block back into the kept
 * bytes. Loading and saving both leave the composed form in FBlock, so closing finds edits by
 * comparing two strings.
 */
#include "app/PicDb.h"

#include <cerrno>
#include <exception>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"

TPicDbRecord::~TPicDbRecord() {
  try {
    Close();
  } catch (const std::exception& e) {
    // An exception leaving a destructor would end the program, so the failure is only logged.
    QldIo::LogLine("key record not saved on closing: " + std::string(e.what()));
  } catch (...) {
    QldIo::LogLine("key record not saved on closing: " + FFileName);
  }
}

void TPicDbRecord::LoadFromFile(const std::string& FileName) {
  std::string bytes;
  if (const int e = Low::ReadWholeFile(FileName, bytes)) {
    if (e == ENOENT || e == ENOTDIR || e == EISDIR) return;
    FStreamOpen = false;
    throw EFileError(FileName, "read", e);
  }
  FStreamOpen = true;
  FFileName = FileName;
  // The fields are read from the text (older CP932 files decoded); the
  // bytes are kept for the save, which replaces only the block in them.
  const std::string text = Low::TextFromFileBytes(bytes);
  FBytes = std::move(bytes);
  ParseFields(QueldeLow::TextBetweenMarkers(text, FOpenMarker, FCloseMarker));
  // Composed from the parsed fields, not copied from the file, so a mere difference in formatting
  // does not count as a change on closing.
  ComposeBlock(FBlock);
  if (!FKeepOpen) FStreamOpen = false;
}

void TPicDbRecord::SaveToFile(const std::string& FileName) {
  // A cleared record has no name, so the destructor's Close after an explicit one writes nothing.
  if (FileName.empty()) return;
  std::string block;
  ComposeBlock(block);
  if (FStreamOpen) {
    FStreamOpen = false;
    if (block == FBlock) return;
  }
  // The block is already composed: fields a handler changes miss this write.
  if (OnQuerySave && !OnQuerySave(*this)) return;
  if (OnSaving) OnSaving(*this);
  // The block replaces the one in the file's bytes; a text without one
  // takes it where a reader finds it.
  std::string bytes = KeyBlock::PlaceBlock(FBytes, block, FOpenMarker, FCloseMarker);
  QldIo::ClearReadOnly(FileName);
  QldIo::WriteStringToFile(bytes, FileName);
  // Updated only after the write returned; if it throws, FBlock stays old and the record still
  // counts as changed.
  FBytes = std::move(bytes);
  FFileName = FileName;
  FBlock = std::move(block);
  FStreamOpen = FKeepOpen;
  if (OnSaved) OnSaved(*this);
}

void TPicDbRecord::Close() {
  if (!FNoAutoSave) {
    std::string block;
    ComposeBlock(block);
    // A save that OnQuerySave cancels returns normally, so Clear then drops the edits.
    if (block != FBlock) SaveToFile(FFileName);
  }
  Clear();
}

// FNoAutoSave, the markers and the handlers stay as set.
void TPicDbRecord::Clear() {
  FStreamOpen = false;
  FKeepOpen = false;
  FFields.clear();
  FFileName.clear();
  FBytes.clear();
  FBlock.clear();
}

std::string TPicDbRecord::ValueOf(std::string_view Name) const {
  const int32_t i = IndexOfField(Name);
  return i < 0 ? std::string() : FFields[static_cast<size_t>(i)].Value;
}

void TPicDbRecord::HtmlRows(const TPicDbRecord& Definition, std::string& Html) const {
  Html.clear();
  for (const TPicDbField& def : Definition.FFields)
    Html += "<tr><td>" + def.Name + "</td><td>" + ValueOf(def.Name) + "</td></tr>\r\n";
}

void TPicDbRecord::AddNameValues(const TPicDbRecord& Definition, TsText& List) const {
  for (const TPicDbField& def : Definition.FFields) List.push_back(def.Name + "=" + ValueOf(def.Name));
}
