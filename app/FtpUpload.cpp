/*
 * Works out which output files go to the FTP server, remembers those still pending, and opens a
 * file for sending. Files are handled as names relative to the output folder: NameInside derives
 * them, IsPlainName checks them, and TNameList holds each once in order of arrival. TPendingList
 * keeps such names in a state file per output folder; Load comes first, Add and Remove change only
 * memory, and Save writes. BuildUploadList joins the pending names with the current output, and
 * OpenInside turns a name into a descriptor.
 */
#include "app/FtpUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoHttp.h"
#include "foundation/QldIoLog.h"
#include "foundation/SafePath.h"
#include "platform/HttpClient.h"
#include "platform/WorkFolders.h"

namespace FtpUpload {

namespace {

constexpr char kCaption[] = "# Quelda upload list: the output folder, then one file name a line";
constexpr char kOldCaption[] = "# Quelda: files still to upload";

// FNV-1a: a file name for a folder's list that stays the same on every build.
uint64_t FolderHash(std::string_view Text) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : Text) {
    // The cast keeps bytes from 0x80 up from being sign-extended, which would make the hash depend
    // on whether char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::string WithSlash(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

// The folder a list is kept for: absolute, without "." segments or a
// trailing "/".
std::string FolderKey(const std::string& Folder) {
  std::error_code ec;
  // Different spellings of a folder have to give one key and so one list file: "/home/./out/"
  // becomes "/home/out". The work is on the text alone, so symbolic links are not resolved. If
  // absolute fails, the folder is used as given.
  std::filesystem::path p = std::filesystem::absolute(Folder, ec);
  if (ec) p = Folder;
  std::string key = p.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// How many lines Text holds at most.
size_t LineCount(std::string_view Text) {
  // CR LF counts twice, which makes this an upper bound; it only sizes the name table.
  return static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n') + std::count(Text.begin(), Text.end(), '\r')) + 1;
}

// Calls Line with each line of Text (lines end at CR, LF or CR LF; a NUL,
// which no name holds, ends the text).
template <typename F>
void ForEachLine(std::string_view Text, F&& Line) {
  QueldeLow::TLineCursor cursor(Text);
  for (std::string_view line; cursor.Next(line);) Line(line);
}

// Adds Line to Names when it is a plain name not listed yet.
void TakeName(std::string_view Line, TNameList& Names, size_t& Refused) {
  if (Line.empty()) return;
  if (!IsPlainName(Line))
    ++Refused;
  else
    Names.Add(Line);
}

// A regular file's whole text from an open descriptor (closed here).
bool ReadDescriptor(int Fd, std::string& Text) {
  struct stat st {};
  bool ok = ::fstat(Fd, &st) == 0 && st.st_size <= Low::MaxWholeFileBytes;
  if (ok) {
    Text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // One read may return fewer bytes than asked for, and one interrupted by a signal is repeated.
    while (got < Text.size()) {
      const ssize_t n = ::read(Fd, Text.data() + got, Text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that shrank after fstat ends the loop early, so the text is cut to the bytes that
    // arrived.
    Text.resize(got);
  }
  ::close(Fd);
  return ok;
}

} // namespace

std::string StateFolder() { return WorkFolders::AppDataFolder() + "/uploads"; }

bool IsPlainName(std::string_view Name) {
  if (Name.empty()) return false;
  size_t p = 0;
  // Names may lead into subfolders, so each segment has to pass alone: "a/b.htm" is tested as "a",
  // then "b.htm".
  while (true) {
    const size_t slash = Name.find('/', p);
    const std::string_view segment = Name.substr(p, slash == std::string_view::npos ? std::string_view::npos : slash - p);
    if (!SafePath::IsPlainFileName(segment)) return false;
    if (slash == std::string_view::npos) return true;
    p = slash + 1;
  }
}

bool NameInside(const std::string& OutputFolder, const std::string& File, std::string& Name) {
  // The closing slash keeps "/www/out" from matching "/www/outer/a.htm". The prefix is compared as
  // text, so File has to spell the folder the way OutputFolder does. Name is left untouched on
  // failure.
  const std::string folder = WithSlash(OutputFolder);
  if (File.size() <= folder.size() || File.compare(0, folder.size(), folder) != 0) return false;
  std::string name = File.substr(folder.size());
  if (!IsPlainName(name)) return false;
  Name = std::move(name);
  return true;
}

// ---- Names each kept once -------------------------------------------------------------------------

size_t TNameList::Slot(std::string_view Name) const {
  // A slot holds a name's index plus one, with 0 for free. The mask works as a modulo because the
  // table size is a power of two, and the probe ends because at most half the slots are taken.
  // FSlots must not be empty here, or the mask would wrap around.
  const size_t mask = FSlots.size() - 1;
  for (size_t i = std::hash<std::string_view>{}(Name) & mask;; i = (i + 1) & mask)
    if (FSlots[i] == 0 || FNames[FSlots[i] - 1] == Name) return i;
}

void TNameList::Rebuild(size_t Slots) {
  // Slots has to be a power of two and larger than the number of names. As the names are distinct,
  // each lands in a free slot.
  FSlots.assign(Slots, 0);
  for (size_t n = 0; n < FNames.size(); ++n) FSlots[Slot(FNames[n])] = static_cast<uint32_t>(n + 1);
}

void TNameList::Reserve(size_t Count) {
  FNames.reserve(Count);
  // Doubles until the table is at most half full: 100 names need 200 slots and get 256. A table
  // already large enough is left alone.
  size_t slots = 64;
  while (slots < Count * 2) slots *= 2;
  if (slots > FSlots.size()) Rebuild(slots);
}

bool TNameList::Add(std::string_view Name) {
  if (FSlots.empty()) Rebuild(64);
  size_t slot = Slot(Name);
  if (FSlots[slot] != 0) return false;
  FNames.emplace_back(Name);
  // With 64 slots the 33rd name triggers the doubling. Rebuild enters the new name as well, and
  // the slot found above no longer applies, hence the early return.
  if (FNames.size() * 2 > FSlots.size()) {
    Rebuild(FSlots.size() * 2);
    return true;
  }
  FSlots[slot] = static_cast<uint32_t>(FNames.size());
  return true;
}

bool TNameList::Has(std::string_view Name) const { return !FSlots.empty() && FSlots[Slot(Name)] != 0; }

std::vector<std::string> TNameList::Take() {
  // The slots would otherwise refer to names that have left; after this the list is empty and can
  // be used again.
  FSlots.clear();
  return std::move(FNames);
}

void TNameList::Adopt(std::vector<std::string> Names) {
  FNames.clear();
  FSlots.clear();
  // Sizes the table for all names at once, so the loop never needs a rebuild. Of duplicates the
  // first is kept.
  Reserve(Names.size());
  for (std::string& n : Names) {
    const size_t slot = Slot(n);
    if (FSlots[slot] != 0) continue;
    FNames.push_back(std::move(n));
    FSlots[slot] = static_cast<uint32_t>(FNames.size());
  }
}

void TNameList::Remove(const std::unordered_set<std::string>& Names) {
  size_t kept = 0;
  for (size_t i = 0; i < FNames.size(); ++i) {
    if (Names.count(FNames[i])) continue;
    // Kept names move down over the gaps, so their order stays; the test avoids moving a string
    // onto itself.
    if (kept != i) FNames[kept] = std::move(FNames[i]);
    ++kept;
  }
  if (kept == FNames.size()) return;
  FNames.resize(kept);
  // The names have shifted, so the stored indexes are stale. Blanking single slots would not do
  // either, because it would cut the probe chains running through them.
  Rebuild(FSlots.size());
}

// ---- The list's text -------------------------------------------------------------------------

bool ParseList(std::string_view Text, TListText& List) {
  List = TListText{};
  TNameList names;
  names.Reserve(LineCount(Text));
  // The first line decides whether the rest counts, the second is the folder, and the others are
  // names. Empty text has no first line and is refused like a wrong caption.
  size_t line = 0;
  bool ours = false;
  ForEachLine(Text, [&](std::string_view L) {
    ++line;
    if (line == 1)
      ours = L == kCaption;
    else if (!ours)
      return;
    else if (line == 2)
      List.Folder = QldIo::PercentDecode(L);
    else
      TakeName(L, names, List.Refused);
  });
  if (!ours) {
    List = TListText{};
    return false;
  }
  List.Names = names.Take();
  return true;
}

TListText ParseOldList(std::string_view Text) {
  TListText list;
  TNameList names;
  names.Reserve(LineCount(Text));
  ForEachLine(Text, [&](std::string_view L) {
    // The old form has no folder line. Its caption is skipped wherever it stands and is not
    // required.
    if (L != kOldCaption) TakeName(L, names, list.Refused);
  });
  list.Names = names.Take();
  return list;
}

std::string FormatList(const std::string& Folder, const std::vector<std::string>& Names) {
  // Encoded so that a line break in the path cannot split the line; ParseList decodes it again.
  std::string folder = Http::PercentEncode(Folder, true);
  // The size is exact: sizeof counts the caption's terminating NUL, which makes up for the newline
  // after it.
  size_t size = sizeof kCaption + folder.size() + 1;
  for (const std::string& n : Names) size += n.size() + 1;
  std::string text;
  text.reserve(size);
  text.append(kCaption).append("\n").append(folder).append("\n");
  for (const std::string& n : Names) text.append(n).append("\n");
  return text;
}

// ---- The pending list ---------------------------------------------------------------------------

TPendingList::TPendingList(const std::string& OutputFolder, const std::string& States)
    : FFolder(WithSlash(OutputFolder)) {
  // The slash, 16 hex digits, ".txt" and the NUL take 22 bytes.
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.txt", static_cast<unsigned long long>(FolderHash(FolderKey(FFolder))));
  FFileName = States + name;
}

void TPendingList::Load() {
  FNames = TNameList{};
  // Two folders could share a hash, so the folder written in the list is compared with this key
  // before its names are taken.
  const std::string key = FolderKey(FFolder);
  std::string text;
  const int rc = Low::ReadWholeFile(FFileName, text);
  if (rc == 0) {
    TListText list;
    if (!ParseList(text, list)) {
      QldIo::LogLine("upload list not read, it is no upload list: " + FFileName);
    } else if (list.Folder != key) {
      QldIo::LogLine("upload list not read, it belongs to " + QldIo::Excerpt(list.Folder) + ": " + FFileName);
    } else {
      if (list.Refused > 0)
        QldIo::LogLine("upload list: " + std::to_string(list.Refused) + " lines that are no plain names left out: " + FFileName);
      FNames.Adopt(std::move(list.Names));
    }
    // Also reached when the list was refused: the old list is considered only when no state file
    // exists.
    return;
  }
  if (rc != ENOENT) {
    QldIo::LogLine("upload list not read (" + std::string(std::strerror(rc)) + "): " + FFileName);
    return;
  }
  // No list yet: the one an older version kept in the output folder, once.
  int fd = -1;
  std::string why;
  // A missing old list leaves why empty, so this usual case is not logged.
  if (OpenInside(FFolder, OldListName, fd, why) != TOpenResult::Opened) {
    if (!why.empty()) QldIo::LogLine("old upload list not read (" + why + "): " + FFolder + OldListName);
    return;
  }
  if (!ReadDescriptor(fd, text)) {
    QldIo::LogLine(std::string("old upload list not read: ") + FFolder + OldListName);
    return;
  }
  TListText old = ParseOldList(text);
  if (old.Refused > 0)
    QldIo::LogLine("old upload list: " + std::to_string(old.Refused) +
                   " names outside the output folder left out: " + FFolder + OldListName);
  FNames.Adopt(std::move(old.Names));
  std::string error;
  // The old file is removed only after the new one is written. If saving fails, the names still
  // serve this run and the next Load finds the old list again.
  if (!Save(&error)) {
    QldIo::LogLine("upload list not written: " + error);
    return;
  }
  if (::unlink((FFolder + OldListName).c_str()) != 0)
    QldIo::LogLine("old upload list not removed (" + std::string(std::strerror(errno)) + "): " + FFolder + OldListName);
}

bool TPendingList::Add(const TsText& Files) {
  bool changed = false;
  for (const std::string& f : Files) {
    std::string name;
    if (!NameInside(FFolder, f, name)) {
      QldIo::LogLine("not put on the upload list, it does not lie in the output folder " + FFolder + ": " +
                     QldIo::Excerpt(f));
      continue;
    }
    // Add stands on the left because || would skip it once changed is true, and later files would
    // be lost.
    changed = FNames.Add(name) || changed;
  }
  return changed;
}

void TPendingList::Remove(const std::unordered_set<std::string>& Names) { FNames.Remove(Names); }

bool TPendingList::Save(std::string* Error) const {
  try {
    QldIo::ForceFileFolder(FFileName);
    // An empty list is written too. Its file still exists at the next Load, which then does not go
    // looking for an old list.
    QldIo::WriteStringToFile(FormatList(FolderKey(FFolder), FNames.Names()), FFileName);
    return true;
  } catch (const std::exception& e) {
    if (Error) *Error = e.what();
    return false;
  }
}

// ---- The upload list ------------------------------------------------------------------------------

TUploadList BuildUploadList(const std::string& OutputFolder, const TsText& Output, const TsText& Changed,
                            const TsText& RemoteNames, const std::vector<std::string>& Pending) {
  std::unordered_set<std::string> changed;
  std::string name;
  for (const std::string& f : Changed)
    if (NameInside(OutputFolder, f, name)) changed.insert(name);
  std::unordered_set<std::string> remote;
  // Compared in upper case because RemoteName lower-cases extensions: "A.HTM" is on the server as
  // "A.htm".
  for (const std::string& n : RemoteNames) remote.insert(Low::UpperCase(n));
  TUploadList list;
  std::unordered_set<std::string> listed;
  std::unordered_set<std::string> outside;
  for (const std::string& f : Output) {
    if (!NameInside(OutputFolder, f, name)) {
      // A file given twice in Output is reported once.
      if (outside.insert(f).second) list.Outside.push_back(f);
      continue;
    }
    // A file goes up when it changed or when the server lacks its bare name; "sub/a.htm" counts as
    // present if the server lists "A.HTM". The insert stands last so that a file passed over here
    // is not marked as listed and can still come in through Pending.
    if ((changed.count(name) || !remote.count(Low::UpperCase(QldIo::ExtractFileName(name)))) && listed.insert(name).second)
      list.Names.push_back(name);
  }
  for (const std::string& n : Pending)
    if (IsPlainName(n) && listed.insert(n).second) list.Names.push_back(n);
  return list;
}

// ---- Opening a file to send -------------------------------------------------------------------------

TOpenResult OpenInside(const std::string& OutputFolder, const std::string& Name, int& Fd, std::string& Why) {
  // Only Opened gives the caller a descriptor, which the caller then has to close; otherwise Fd
  // stays -1.
  Fd = -1;
  Why.clear();
  if (!IsPlainName(Name)) {
    Why = "not a plain name inside the output folder";
    return TOpenResult::Refused;
  }
  int dir = ::open(OutputFolder.empty() ? "." : OutputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno == ENOENT || errno == ENOTDIR ? TOpenResult::Missing : (Why = std::strerror(errno), TOpenResult::Refused);
  size_t p = 0;
  // Opens one segment at a time relative to its parent's descriptor, because O_NOFOLLOW covers
  // only the last component of a path and would let links in the folders before it through.
  while (true) {
    const size_t slash = Name.find('/', p);
    const bool last = slash == std::string::npos;
    const std::string segment = Name.substr(p, last ? std::string::npos : slash - p);
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang; the check for a regular
    // file below then turns it away.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    const int next = ::openat(dir, segment.c_str(), flags);
    // Saved at once, since fstatat and close may change errno.
    const int err = errno;
    if (next < 0) {
      struct stat st {};
      // Asked separately because on Linux a link opened with O_DIRECTORY and O_NOFOLLOW fails with
      // ENOTDIR, which would otherwise pass for a missing file.
      const bool link = ::fstatat(dir, segment.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(dir);
      if (link) {
        Why = "reached through a symbolic link (" + segment + ")";
        return TOpenResult::Refused;
      }
      if (err == ENOENT || err == ENOTDIR) return TOpenResult::Missing;
      Why = std::strerror(err);
      return TOpenResult::Refused;
    }
    ::close(dir);
    if (last) {
      struct stat st {};
      // Checks the opened descriptor, not the name, so the result holds for the very file that
      // will be sent.
      if (::fstat(next, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(next);
        Why = "not a regular file";
        return TOpenResult::Refused;
      }
      Fd = next;
      return TOpenResult::Opened;
    }
    // The subfolder becomes the base for the next segment; its parent is already closed.
    dir = next;
    p = slash + 1;
  }
}

std::string RemoteName(const std::string& File) {
  const std::string name = QldIo::ExtractFileName(File);
  const std::string ext = QldIo::ExtractFileExt(name);
  // Subfolders are dropped and only the extension changes case: "sub/Page.HTM" becomes "Page.htm".
  return name.substr(0, name.size() - ext.size()) + Low::LowerCase(ext);
}

Ftp::TTransferType TransferType(const std::string& File) {
  // Upper-cased so that ".htm" and ".HTM" are both sent as text; other extensions, or none, go as
  // binary.
  const std::string ext = Low::UpperCase(QldIo::ExtractFileExt(File));
  return ext == ".TXT" || ext == ".HTM" || ext == ".HTML" ? Ftp::TTransferType::Ascii : Ftp::TTransferType::Binary;
}

} // namespace FtpUpload
