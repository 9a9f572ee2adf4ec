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
  // UTF-8 stays byte for byte; older CP932 text becomes UTF-8.
  const std::string text = Low::IsValidUtf8(bytes) ? std::move(bytes) : Low::TextFromFileBytes(bytes);
  std::string between;
  QueldeLow::SplitByMarkers(text, FOpenMarker, FCloseMarker, FBefore, between, FAfter);
  ParseFields(between);
  ComposeBlock(FBlock);
  if (!FKeepOpen) FStreamOpen = false;
}

void TPicDbRecord::SaveToFile(const std::string& FileName) {
  if (FileName.empty()) return;
  std::string block;
  ComposeBlock(block);
  if (FStreamOpen) {
    FStreamOpen = false;
    if (block == FBlock) return;
  }
  if (OnQuerySave && !OnQuerySave(*this)) return;
  if (OnSaving) OnSaving(*this);
  if (!KeyBlock::BlockReadsBack(FBefore, FOpenMarker, FCloseMarker))
    throw EInOutError("key block not written to " + FileName +
                      ": the text holds a stray key marker, so the block would not be read back");
  QldIo::ClearReadOnly(FileName);
  QldIo::WriteStringToFile(FBefore + block + FAfter, FileName);
  FFileName = FileName;
  FBlock = std::move(block);
  FStreamOpen = FKeepOpen;
  if (OnSaved) OnSaved(*this);
}

void TPicDbRecord::Close() {
  if (!FNoAutoSave) {
    std::string block;
    ComposeBlock(block);
    if (block != FBlock) SaveToFile(FFileName);
  }
  Clear();
}

void TPicDbRecord::Clear() {
  FStreamOpen = false;
  FKeepOpen = false;
  FFields.clear();
  FFileName.clear();
  FBefore.clear();
  FAfter.clear();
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
