#include "app/FtpUpload.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"

namespace FtpUpload {

namespace {

constexpr char kCaption[] = "# Quelda: files still to upload";

bool HasControl(const std::string& S) {
  return std::any_of(S.begin(), S.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool IsManifest(const std::string& File) { return QldIo::ExtractFileName(File) == ManifestName; }

} // namespace

// ---- The manifest ---------------------------------------------------------------------------

TManifest::TManifest(const std::string& OutputFolder) : FFolder(OutputFolder) {
  if (FFolder.empty() || FFolder.back() != '/') FFolder += '/';
  FFileName = FFolder + ManifestName;
}

void TManifest::Load() {
  FFiles.clear();
  std::error_code ec;
  if (!std::filesystem::exists(FFileName, ec)) return;
  std::string text;
  try {
    text = QldIo::ReadFileToString(FFileName);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("pending uploads not read: ") + e.what());
    return;
  }
  // Paths inside the output folder are kept relative to it.
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    p = e + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string file = line[0] == '/' ? line : FFolder + line;
    if (std::find(FFiles.begin(), FFiles.end(), file) == FFiles.end()) FFiles.push_back(file);
  }
}

bool TManifest::Add(const TsText& Files) {
  bool changed = false;
  for (const std::string& f : Files) {
    if (f.empty() || IsManifest(f) || std::find(FFiles.begin(), FFiles.end(), f) != FFiles.end()) continue;
    if (HasControl(f)) {
      QldIo::LogLine("a file whose name holds a control character is not uploaded: " + QldIo::Excerpt(f));
      continue;
    }
    FFiles.push_back(f);
    changed = true;
  }
  return changed;
}

bool TManifest::Remove(const std::string& File) {
  const auto it = std::find(FFiles.begin(), FFiles.end(), File);
  if (it == FFiles.end()) return false;
  FFiles.erase(it);
  return true;
}

bool TManifest::Save(std::string* Error) const {
  try {
    std::error_code ec;
    if (FFiles.empty()) {
      if (std::filesystem::exists(FFileName, ec)) std::filesystem::remove(FFileName, ec);
      if (ec) throw std::runtime_error(FFileName + ": " + ec.message());
      return true;
    }
    std::string text = std::string(kCaption) + "\n";
    for (const std::string& f : FFiles)
      text += (f.compare(0, FFolder.size(), FFolder) == 0 ? f.substr(FFolder.size()) : f) + "\n";
    QldIo::WriteStringToFile(text, FFileName);
    return true;
  } catch (const std::exception& e) {
    if (Error) *Error = e.what();
    return false;
  }
}

// ---- The upload list ------------------------------------------------------------------------

TsText BuildUploadList(const TsText& Output, const TsText& Changed, const TsText& RemoteNames, const TsText& Pending) {
  const std::set<std::string> changed(Changed.begin(), Changed.end());
  std::set<std::string> remote;
  for (const std::string& n : RemoteNames) remote.insert(Low::UpperCase(n));
  TsText list;
  std::set<std::string> listed;
  auto add = [&](const std::string& f) {
    if (!IsManifest(f) && listed.insert(f).second) list.push_back(f);
  };
  for (const std::string& f : Output)
    if (changed.count(f) || !remote.count(Low::UpperCase(QldIo::ExtractFileName(f)))) add(f);
  for (const std::string& f : Pending) add(f);
  return list;
}

std::string RemoteName(const std::string& File) {
  const std::string name = QldIo::ExtractFileName(File);
  const std::string ext = QldIo::ExtractFileExt(name);
  return name.substr(0, name.size() - ext.size()) + Low::LowerCase(ext);
}

Ftp::TTransferType TransferType(const std::string& File) {
  const std::string ext = Low::UpperCase(QldIo::ExtractFileExt(File));
  return ext == ".TXT" || ext == ".HTM" || ext == ".HTML" ? Ftp::TTransferType::Ascii : Ftp::TTransferType::Binary;
}

} // namespace FtpUpload
