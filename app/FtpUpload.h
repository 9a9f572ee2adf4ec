#pragma once
// The upload of the web pages by FTP, without its window: which files go
// (the upload list), under which name and in which transfer type, and the
// pending-upload manifest that keeps a failed upload from being forgotten.
//
// The manifest is a hidden file in the output folder (ManifestName, never
// uploaded itself), rewritten through a temporary file: a page run adds the
// files it changed, and a file leaves it only once its put succeeded. The
// upload list is the files of the last page run the server needs plus every
// pending file, so a run that failed halfway is completed by the next one
// even when the pages did not change again.

#include <string>

#include "foundation/QueldeText.h"
#include "platform/FtpClient.h"

namespace FtpUpload {

inline constexpr char ManifestName[] = ".quelda-upload-pending";

// The pending-upload manifest of an output folder.
class TManifest {
public:
  // OutputFolder with or without its trailing "/".
  explicit TManifest(const std::string& OutputFolder);

  const std::string& FileName() const { return FFileName; }
  // The pending files (full paths), in the order they came; empty when the
  // manifest is missing or cannot be read (logged).
  const TsText& Files() const { return FFiles; }
  // Reads the manifest again.
  void Load();
  // Adds each file not pending yet; a name holding a control character is
  // left out (it cannot be sent). Whether anything changed.
  bool Add(const TsText& Files);
  // Whether File was pending.
  bool Remove(const std::string& File);
  // Writes the manifest through a temporary file (removes it when nothing is
  // pending). False, with the reason in Error, when it could not be written.
  bool Save(std::string* Error = nullptr) const;

private:
  std::string FFolder;  // with its trailing "/"
  std::string FFileName;
  TsText FFiles;
};

// Output files that are among Changed, or whose name the server lacks
// (names compared ignoring ASCII case), in order; then each Pending file not
// listed yet. Never the manifest itself.
TsText BuildUploadList(const TsText& Output, const TsText& Changed, const TsText& RemoteNames, const TsText& Pending);

// The name a file goes under: its name with the extension lower-cased.
std::string RemoteName(const std::string& File);
// ASCII for ".txt", ".htm" and ".html" (any case), else binary.
Ftp::TTransferType TransferType(const std::string& File);

} // namespace FtpUpload
