/*
 * Keeps FTP passwords in one text file under the settings folder. Nothing is cached: Find and
 * Store each load the whole file, and Store then edits the entries, sets the file's mode and
 * writes everything back. Load separates a missing store, which counts as empty, from an
 * unreadable one, which stops Store before it can overwrite anything. Lines that do not parse
 * travel through as raw text and keep their place.
 */
#include "app/FtpPasswords.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoHttp.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "platform/WorkFolders.h"

namespace FtpPasswords {

namespace {

constexpr char kCaption[] = "# Quelda FTP passwords: host, user and password, tab-separated";
constexpr mode_t kPrivate = 0600;

std::string Escape(std::string_view Text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Text.size());
  for (char ch : Text) {
    // Without the cast a UTF-8 byte such as 0xE3 could be negative, pass the test for control
    // bytes and index digits out of range.
    const auto c = static_cast<unsigned char>(ch);
    // A tab becomes %09, so a field cannot add a column, and "%" becomes %25, so a typed "%41" is
    // not decoded to "A" on reading.
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Holds either a parsed entry or a raw line; IsEntry tells which of the fields count.
struct TEntry {
  std::string Line;  // as read, for lines that are not entries
  bool IsEntry = false;
  std::string Host, User, Password;
};

// Splits "host<TAB>user<TAB>password" (escaped fields).
bool ParseEntry(std::string_view Line, TEntry& E) {
  const size_t t1 = Line.find('\t');
  if (t1 == Line.npos) return false;
  const size_t t2 = Line.find('\t', t1 + 1);
  // Exactly two tabs make an entry; a line with one or three is kept raw.
  if (t2 == Line.npos || Line.find('\t', t2 + 1) != Line.npos) return false;
  E.IsEntry = true;
  E.Host = QldIo::PercentDecode(Line.substr(0, t1));
  E.User = QldIo::PercentDecode(Line.substr(t1 + 1, t2 - t1 - 1));
  E.Password = QldIo::PercentDecode(Line.substr(t2 + 1));
  return true;
}

// The store's lines; false when it exists but cannot be read (Code := errno).
bool Load(std::vector<TEntry>& Entries, int& Code) {
  Entries.clear();
  std::string bytes;
  Code = Low::ReadWholeFile(StoreFileName(), bytes);
  // No store yet is an empty store, so the first Store call can create it.
  if (Code == ENOENT || Code == ENOTDIR) {
    Code = 0;
    return true;
  }
  if (Code) return false;
  for (std::string& line : QueldeLow::SplitLines(std::string_view(bytes))) {
    TEntry e;
    if (!ParseEntry(line, e)) e.Line = std::move(line);
    Entries.push_back(std::move(e));
  }
  return true;
}

std::string Render(const std::vector<TEntry>& Entries) {
  std::string out;
  for (const TEntry& e : Entries) {
    out += e.IsEntry ? Escape(e.Host) + "\t" + Escape(e.User) + "\t" + Escape(e.Password) : e.Line;
    out += '\n';
  }
  return out;
}

// The store file exists with owner-only access before anything is written
// into it. Returns 0 or an errno.
int MakePrivate(const std::string& FileName) {
  // O_EXCL separates a new file from an existing one. A new file has the private mode from its
  // creation, with no moment of wider access.
  const int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivate);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (errno != EEXIST) return errno;
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0) return errno;
  // The mask includes the setuid, setgid and sticky bits; chmod is called only when the mode
  // differs, for example for 0644.
  if ((st.st_mode & 07777) != kPrivate && ::chmod(FileName.c_str(), kPrivate) != 0) return errno;
  return 0;
}

bool Fail(std::string* Error, const std::string& Message) {
  QldIo::LogLine(Message);
  if (Error) *Error = Message;
  return false;
}

} // namespace

std::string StoreFileName() { return WorkFolders::SettingsFolder() + "/ftp-passwords"; }

bool Find(const std::string& Host, const std::string& User, std::string& Password) {
  std::vector<TEntry> entries;
  int code = 0;
  if (!Load(entries, code)) return false;
  for (const TEntry& e : entries) {
    if (e.IsEntry && e.Host == Host && e.User == User) {
      Password = e.Password;
      return true;
    }
  }
  return false;
}

bool Store(const std::string& Host, const std::string& User, const std::string& Password, std::string* Error) {
  const std::string file = StoreFileName();
  std::vector<TEntry> entries;
  int code = 0;
  if (!Load(entries, code))
    return Fail(Error, "FTP password not stored, the store cannot be read (" +
                           std::generic_category().message(code) + "): " + file);
  bool found = false;
  // The index does not advance after an erase, because the next entry has moved into its place.
  for (size_t i = 0; i < entries.size();) {
    TEntry& e = entries[i];
    if (e.IsEntry && e.Host == Host && e.User == User) {
      // The first match takes the new password and later duplicates are erased; with an empty
      // Password each match is erased.
      if (found || Password.empty()) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      e.Password = Password;
      found = true;
    }
    ++i;
  }
  if (!found && !Password.empty()) {
    // The caption has no tab, so it is loaded as a raw line and written back, and need be added
    // only to an empty store.
    if (entries.empty()) {
      TEntry caption;
      caption.Line = kCaption;
      entries.push_back(std::move(caption));
    }
    entries.push_back(TEntry{{}, true, Host, User, Password});
  }
  try {
    // The folder has to exist first, since the open in MakePrivate creates only the file.
    QldIo::ForceFileFolder(file);
  } catch (const EInOutError& e) {
    return Fail(Error, std::string("FTP password not stored: ") + e.what());
  }
  if (int e = MakePrivate(file))
    return Fail(Error, "FTP password not stored (" + std::generic_category().message(e) + "): " + file);
  try {
    QldIo::WriteStringToFile(Render(entries), file);
  } catch (const EInOutError& e) {
    return Fail(Error, std::string("FTP password not stored: ") + e.what());
  }
  return true;
}

} // namespace FtpPasswords
