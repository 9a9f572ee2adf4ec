#include "platform/Trash.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <unistd.h>

namespace Trash {

namespace {

constexpr std::string_view kInfoExt = ".trashinfo";

std::string ErrorText(int Err) { return std::generic_category().message(Err); }

std::string HomeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/Trash";
}

// A real folder (not a link, not a file) at Path, made with owner-only
// access when missing.
bool EnsureFolder(const std::string& Path, int& Err) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      Err = errno;
      return false;
    }
    if (::mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST) {
      Err = errno;
      return false;
    }
    if (::lstat(Path.c_str(), &st) != 0) {
      Err = errno;
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    Err = ENOTDIR;
    return false;
  }
  return true;
}

// The trash folder Trash with its "files" and "info" folders, each a real
// folder, made when missing.
bool EnsureTrash(const std::string& Trash, std::string& Why) {
  int err = 0;
  for (const std::string& f : {Trash, Trash + "/files", Trash + "/info"}) {
    if (!EnsureFolder(f, err)) {
      Why = "no usable trash folder " + f + ": " + ErrorText(err);
      return false;
    }
  }
  return true;
}

// The folder of Path (still to be resolved) and its own name apart; the
// name itself is not followed, so a link is trashed as the link.
bool SplitPath(const std::string& Path, std::string& Folder, std::string& Name, std::string& Why) {
  std::string p = Path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : p.substr(0, slash);
  if (folder.empty()) folder = "/";
  Name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (Name.empty() || Name == "." || Name == "..") {
    Why = Path + ": no file name";
    return false;
  }
  Folder = std::move(folder);
  return true;
}

// The top folder of the volume that holds Folder (the device Dev): the
// highest folder above it on the same device.
std::string VolumeTop(const std::string& Folder, dev_t Dev) {
  std::string top = Folder;
  while (top != "/") {
    const size_t slash = top.rfind('/');
    const std::string up = slash == 0 ? std::string("/") : top.substr(0, slash);
    struct stat st {};
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != Dev) break;
    top = up;
  }
  return top;
}

// A trash folder as one run uses it: its "info" and "files" folders held
// open, and how much of an original path its info files leave out.
struct TTrash {
  std::string Folder;  // the trash folder; empty when there is none to use
  size_t Strip = 0;    // 0: info files hold absolute paths; else the length of the volume's top with its "/"
  int InfoFd = -1;
  int FilesFd = -1;
  std::string Why;     // why there is none
};

// Opens the "info" and "files" folders of T.Folder (made by EnsureTrash),
// never through a link; false with T.Why.
bool OpenTrash(TTrash& T) {
  for (auto [sub, fd] : {std::pair{"/info", &T.InfoFd}, std::pair{"/files", &T.FilesFd}}) {
    const std::string f = T.Folder + sub;
    *fd = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (*fd < 0) {
      T.Why = "no usable trash folder " + f + ": " + ErrorText(errno);
      return false;
    }
  }
  return true;
}

// The trash for a path in Folder on the device Dev: the home trash when it
// lies on that device; else the trash at the top of the path's volume,
// $top/.Trash/$uid when $top/.Trash is a real folder with the sticky bit,
// else $top/.Trash-$uid.
TTrash FindTrash(const std::string& Folder, dev_t Dev) {
  TTrash t;
  const std::string home = HomeTrash();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(home).parent_path(), ec);
  struct stat st {};
  const std::string homeParent = std::filesystem::path(home).parent_path().string();
  if (::stat(homeParent.c_str(), &st) == 0 && st.st_dev == Dev) {
    t.Folder = home;
  } else {
    const std::string top = VolumeTop(Folder, Dev);
    const std::string topSlash = top == "/" ? top : top + "/";
    const std::string uid = std::to_string(::getuid());
    const std::string shared = topSlash + ".Trash";
    t.Strip = topSlash.size();
    std::string why;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        EnsureTrash(shared + "/" + uid, why))
      t.Folder = shared + "/" + uid;
    else
      t.Folder = topSlash + ".Trash-" + uid;
  }
  if (!EnsureTrash(t.Folder, t.Why) || !OpenTrash(t)) t.Folder.clear();
  return t;
}

// Bytes as the info file's Path holds them: ASCII letters, digits, "-",
// ".", "_", "~" and "/" as they are, every other byte as "%" and two
// upper-case hexadecimal digits.
std::string PercentEncoded(std::string_view Path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Path.size());
  for (const char ch : Path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t w = ::write(Fd, Data.data(), Data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

// The name of the N-th try for Name in the trash: Name itself first, then
// with " N" before its extension; shortened (bytes from the end of its stem)
// so that its info file's name stays within the folder's limit.
std::string EntryName(const std::string& Name, int N) {
  const size_t dot = Name.rfind('.');
  const bool ext = dot != std::string::npos && dot > 0;
  std::string stem = ext ? Name.substr(0, dot) : Name;
  const std::string tail = (N > 0 ? " " + std::to_string(N) : std::string()) + (ext ? Name.substr(dot) : "");
  const size_t room = NAME_MAX - kInfoExt.size();
  if (stem.size() + tail.size() > room) stem.resize(room > tail.size() + 1 ? room - tail.size() : 1);
  return stem + tail;
}

// Renames From to Name in the folder Into unless that name exists; 0 or
// the errno (EEXIST).
int MoveWithoutReplacing(const std::string& From, int Into, const std::string& Name) {
  if (::renameat2(AT_FDCWD, From.c_str(), Into, Name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system that cannot refuse within the rename itself.
  struct stat st {};
  if (::fstatat(Into, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(AT_FDCWD, From.c_str(), Into, Name.c_str()) == 0 ? 0 : errno;
}

// What one run looks up once and shares between its files: each folder
// resolved, each trash found with its folders open (closed with the run),
// and the deletion date of the current second.
class TRun {
public:
  TRun() = default;
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;
  ~TRun() {
    for (auto& [key, t] : FTrashes) Close(t);
    for (auto& [key, t] : FFailed) Close(t);
  }

  // Folder with its links and ".." resolved: 0, or the errno.
  int Resolved(const std::string& Folder, const std::string*& Out) {
    auto [at, fresh] = FFolders.try_emplace(Folder);
    if (fresh) {
      char resolved[PATH_MAX];
      if (::realpath(Folder.c_str(), resolved))
        at->second.first = resolved;
      else
        at->second.second = errno;
    }
    Out = &at->second.first;
    return at->second.second;
  }

  // The trash for a path in the resolved Folder on the device Dev; the
  // same object for every folder that shares a trash.
  const TTrash& TrashFor(const std::string& Folder, dev_t Dev) {
    std::string key = std::to_string(Dev);
    key.append(1, ':').append(Folder);
    const auto known = FTrashOf.find(key);
    if (known != FTrashOf.end()) return *known->second;
    TTrash found = FindTrash(Folder, Dev);
    const TTrash* t = nullptr;
    if (found.Folder.empty()) {
      t = &FFailed.emplace(key, std::move(found)).first->second;
    } else if (const auto same = FTrashes.find(found.Folder); same != FTrashes.end()) {
      Close(found);
      t = &same->second;
    } else {
      std::string folder = found.Folder;
      t = &FTrashes.emplace(std::move(folder), std::move(found)).first->second;
    }
    FTrashOf.emplace(std::move(key), t);
    return *t;
  }

  const std::string& DeletionDate() {
    const std::time_t now = std::time(nullptr);
    if (FDateOf != now || FDate.empty()) {
      FDateOf = now;
      std::tm tm{};
      char text[32] = "";
      if (::localtime_r(&now, &tm)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
      FDate = text;
    }
    return FDate;
  }

private:
  std::unordered_map<std::string, std::pair<std::string, int>> FFolders;
  static void Close(TTrash& T) {
    if (T.InfoFd >= 0) ::close(T.InfoFd);
    if (T.FilesFd >= 0) ::close(T.FilesFd);
    T.InfoFd = T.FilesFd = -1;
  }

  std::unordered_map<std::string, TTrash> FTrashes;         // by trash folder
  std::unordered_map<std::string, TTrash> FFailed;          // by device and folder: no trash to use
  std::unordered_map<std::string, const TTrash*> FTrashOf;  // by device and folder
  std::time_t FDateOf = 0;
  std::string FDate;
};

// One file on its way into the trash: where it goes, and the name it has
// claimed there (its info file written) once Claim succeeded.
struct TEntry {
  std::string Path;
  std::string Name;
  const TTrash* Trash = nullptr;  // the run's, which outlives the entry
  std::string Info;               // the info file's text
  int Next = 0;                   // the next try for a name
  std::string Entry;              // the claimed name: its info file under "info", the file under "files"
  std::string Why;                // why it stays

  std::string InfoFile() const { return Trash->Folder + "/info/" + Entry + std::string(kInfoExt); }
};

// Looks at E.Path and finds its trash; false with E.Why.
bool Prepare(TEntry& E, TRun& Run) {
  struct stat st {};
  std::string folder;
  if (::lstat(E.Path.c_str(), &st) != 0) {
    E.Why = E.Path + ": " + ErrorText(errno);
    return false;
  }
  if (!SplitPath(E.Path, folder, E.Name, E.Why)) return false;
  const std::string* resolved = nullptr;
  if (const int err = Run.Resolved(folder, resolved); err != 0) {
    E.Why = E.Path + ": " + ErrorText(err);
    return false;
  }
  E.Trash = &Run.TrashFor(*resolved, st.st_dev);
  if (E.Trash->Folder.empty()) {
    E.Why = E.Trash->Why;
    return false;
  }
  std::string original = *resolved;
  if (original != "/") original += '/';
  original += E.Name;
  E.Info = "[Trash Info]\nPath=" + PercentEncoded(std::string_view(original).substr(E.Trash->Strip)) +
           "\nDeletionDate=" + Run.DeletionDate() + "\n";
  return true;
}

constexpr int kNameTries = 10000;

// Claims the next free name for E in its trash by making its info file
// there (a name taken by either an info file or a file is passed over),
// flushed to the disk when Durable; false with E.Why.
bool Claim(TEntry& E, bool Durable) {
  std::string infoName;
  for (; E.Next < kNameTries; ++E.Next) {
    E.Entry = EntryName(E.Name, E.Next);
    infoName.assign(E.Entry).append(kInfoExt);
    const int fd = ::openat(E.Trash->InfoFd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      E.Why = "cannot write " + E.InfoFile() + ": " + ErrorText(errno);
      E.Entry.clear();
      return false;
    }
    const bool written = WriteAll(fd, E.Info) && (!Durable || ::fsync(fd) == 0);
    const int writeErr = errno;
    ::close(fd);
    if (!written) {
      ::unlinkat(E.Trash->InfoFd, infoName.c_str(), 0);
      E.Why = "cannot write " + E.InfoFile() + ": " + ErrorText(writeErr);
      E.Entry.clear();
      return false;
    }
    ++E.Next;
    return true;
  }
  E.Entry.clear();
  E.Why = "no free name in the trash for " + E.Path;
  return false;
}

// Takes back the info file E claimed.
void Unclaim(TEntry& E) {
  const std::string infoName = E.Entry + std::string(kInfoExt);
  ::unlinkat(E.Trash->InfoFd, infoName.c_str(), 0);
}

// Moves E's file to the name it claimed: 0, or the errno with its info file
// taken back (EEXIST or ENOTEMPTY: a file left in the trash without its
// info holds the name, and the next name may be claimed).
int MoveClaimed(TEntry& E) {
  const int e = MoveWithoutReplacing(E.Path, E.Trash->FilesFd, E.Entry);
  if (e == 0) return 0;
  Unclaim(E);
  if (e != EEXIST && e != ENOTEMPTY) E.Why = "cannot move " + E.Path + " into the trash: " + ErrorText(e);
  return e;
}

// Claims names from E's next try on, each info file durable, until the file
// has moved; false with E.Why.
bool MoveOne(TEntry& E) {
  while (Claim(E, true)) {
    const int e = MoveClaimed(E);
    if (e == 0) return true;
    if (e != EEXIST && e != ENOTEMPTY) return false;
  }
  return false;
}

// Up to this many files, each info file is flushed on its own; more share
// one flush of their volume.
constexpr size_t kFlushEach = 4;

} // namespace

std::vector<std::string> MoveAllToTrash(const std::vector<std::string>& Paths) {
  TRun run;
  std::vector<TEntry> entries(Paths.size());
  const bool each = Paths.size() <= kFlushEach;
  // Every info file is written, and durable, before any file moves: a file
  // in the trash always has its info, whenever the machine stops.
  std::unordered_map<const TTrash*, int> flushes;  // each trash written to, and how its flush went
  // A path named again goes once; the later names share its result.
  std::unordered_map<std::string_view, size_t> first;
  std::vector<size_t> same(Paths.size());
  for (size_t i = 0; i < Paths.size(); ++i) {
    same[i] = first.emplace(Paths[i], i).first->second;
    if (same[i] != i) continue;
    TEntry& e = entries[i];
    e.Path = Paths[i];
    if (!Prepare(e, run)) continue;
    if (each) {
      MoveOne(e);
      continue;
    }
    if (Claim(e, false)) flushes.emplace(e.Trash, 0);
  }
  if (!each) {
    for (auto& [trash, err] : flushes) err = ::syncfs(trash->InfoFd) == 0 ? 0 : errno;
    for (TEntry& e : entries) {
      if (!e.Why.empty() || e.Entry.empty()) continue;
      if (const int flushErr = flushes.at(e.Trash); flushErr != 0) {
        Unclaim(e);
        e.Why = "cannot write " + e.InfoFile() + ": " + ErrorText(flushErr);
        continue;
      }
      const int err = MoveClaimed(e);
      if (err == EEXIST || err == ENOTEMPTY) MoveOne(e);
    }
  }
  std::vector<std::string> why(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) why[i] = entries[same[i]].Why;
  return why;
}

bool MoveToTrash(const std::string& Path, std::string* Error) {
  std::string why = std::move(MoveAllToTrash({Path}).front());
  if (Error) *Error = why;
  return why.empty();
}

} // namespace Trash
