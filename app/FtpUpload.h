#pragma once
// The upload of the web pages by FTP, without its window: which files go
// (the upload list), how a file of the output folder is opened to be sent,
// under which name and in which transfer type, and the pending list that
// keeps a failed upload from being forgotten.
//
// A file of the output folder is known by its name relative to that folder
// ("index.htm", "sub/p1.jpg"): segments joined by "/", none of them empty,
// "." or "..", no "\" and no control character (IsPlainName). Nothing else
// gets onto a list: an absolute path, a "../" climb, or an output of a page
// run that does not lie in the output folder is left out with a log line.
// At put time the file is opened segment by segment below the output folder
// without following links (OpenInside): a symbolic link on the way, or
// anything but a regular file at the end, is refused with a log line. So
// nothing outside the output folder is ever sent, whatever a list says.
//
// The pending list: a page run adds the files it changed, and a name leaves
// it only once the upload put that file (or found it gone). It lives in the
// program's own state folder (StateFolder(): one file per output folder,
// named by a hash of the folder's path), never in the output folder, where
// a template could write it. Its text: a caption line, the output folder
// (escaped), then one name a line; every line after the two is exactly a
// name, so every name put in reads back. The list that older versions kept
// in the output folder as ".quelda-upload-pending" is read once, by the same
// rules, when the folder has no list of its own yet, and then removed.
// Reading costs time and memory in proportion to the text.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/QueldeText.h"
#include "platform/FtpClient.h"

namespace FtpUpload {

// The list older versions kept in the output folder.
inline constexpr char OldListName[] = ".quelda-upload-pending";

// Where the pending lists are kept: the application-data folder's "uploads".
std::string StateFolder();

// Whether Name is a plain name relative to a folder, as above.
bool IsPlainName(std::string_view Name);

// File (a path as a page run gives it) as a plain name inside OutputFolder
// (ending in "/" or not): false when it does not lie there.
bool NameInside(const std::string& OutputFolder, const std::string& File, std::string& Name);

// ---- Names each kept once ------------------------------------------------------------------

// Names in the order they came, each once, found in constant time: the
// names and a table of their positions, no allocation per name beyond the
// name itself.
class TNameList {
public:
  // Room for Count names without growing.
  void Reserve(size_t Count);
  // Adds Name unless it is listed; whether it was added.
  bool Add(std::string_view Name);
  bool Has(std::string_view Name) const;
  const std::vector<std::string>& Names() const { return FNames; }
  // The names; the list is empty afterwards.
  std::vector<std::string> Take();
  // Names in place of the list's, each kept once.
  void Adopt(std::vector<std::string> Names);
  // Removes each of Names that is listed, the rest keeping their order.
  void Remove(const std::unordered_set<std::string>& Names);

private:
  // The slot of Name, or of the empty slot where it would go.
  size_t Slot(std::string_view Name) const;
  void Rebuild(size_t Slots);

  std::vector<std::string> FNames;
  std::vector<uint32_t> FSlots;  // position + 1, 0 for none; a power of two, at most half full
};

// ---- The list's text ----------------------------------------------------------------------

struct TListText {
  std::string Folder;              // the output folder the list belongs to
  std::vector<std::string> Names;  // plain, each once, in the order they came
  size_t Refused = 0;              // lines that were no plain name
};

// Reads a list's text (a caption line, the folder, the names; CR LF read as
// LF). False when the caption is not the list's.
bool ParseList(std::string_view Text, TListText& List);
// Reads the old list's text: every line but the old caption is a name, and
// names are taken by the same rules.
TListText ParseOldList(std::string_view Text);
// The text ParseList reads back as Folder and Names (which must be plain).
std::string FormatList(const std::string& Folder, const std::vector<std::string>& Names);

// ---- The pending list of an output folder -----------------------------------------------------

class TPendingList {
public:
  // OutputFolder with or without its trailing "/"; the list lives in
  // States (StateFolder() by default).
  explicit TPendingList(const std::string& OutputFolder, const std::string& States = StateFolder());

  const std::string& FileName() const { return FFileName; }
  const std::string& Folder() const { return FFolder; }
  // The pending names, in the order they came.
  const std::vector<std::string>& Names() const { return FNames.Names(); }
  // Reads the list again (the old list once, when there is no list yet);
  // empty when there is none or it cannot be read (logged).
  void Load();
  // Adds the name of each of Files (paths inside the output folder) not
  // pending yet; a file outside is left out with a log line. Whether
  // anything changed.
  bool Add(const TsText& Files);
  // Removes each of Names that is pending.
  void Remove(const std::unordered_set<std::string>& Names);
  // Writes the list through a temporary file. False, with the reason in
  // Error, when it could not be written.
  bool Save(std::string* Error = nullptr) const;

private:
  std::string FFolder;  // with its trailing "/"
  std::string FFileName;
  TNameList FNames;
};

// ---- The upload list ---------------------------------------------------------------------------

struct TUploadList {
  std::vector<std::string> Names;    // plain names inside the output folder, in order
  std::vector<std::string> Outside;  // outputs that do not lie in the output folder
};

// The names of the Output files that are among Changed, or whose file name
// the server lacks (RemoteNames, compared ignoring ASCII case), in order;
// then each Pending name not listed yet.
TUploadList BuildUploadList(const std::string& OutputFolder, const TsText& Output, const TsText& Changed,
                            const TsText& RemoteNames, const std::vector<std::string>& Pending);

// ---- Opening a file to send ---------------------------------------------------------------------

enum class TOpenResult { Opened, Missing, Refused };

// Opens Name (plain) below OutputFolder for reading without following a
// symbolic link on the way (the output folder itself is taken as the user
// chose it); only a regular file opens. Fd is the open descriptor (the
// caller closes it) or -1; Why says what was refused.
TOpenResult OpenInside(const std::string& OutputFolder, const std::string& Name, int& Fd, std::string& Why);

// The name a file goes under: its file name with the extension lower-cased.
std::string RemoteName(const std::string& File);
// ASCII for ".txt", ".htm" and ".html" (any case), else binary.
Ftp::TTransferType TransferType(const std::string& File);

} // namespace FtpUpload
