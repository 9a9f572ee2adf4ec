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

// Where a trashed path is put, and how its info file names it.
struct TPlace {
  std::string Trash;     // the trash folder
  std::string InfoPath;  // the original path as the info file gives it (absolute, or from the volume's top)
};

// The folder of Path resolved (links and "..") and its own name apart; the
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
  char resolved[PATH_MAX];
  if (!::realpath(folder.c_str(), resolved)) {
    Why = Path + ": " + ErrorText(errno);
    return false;
  }
  Folder = resolved;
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

// The trash for a path on the device Dev: the home trash when it lies on
// that device; else the trash at the top of the path's volume,
// $top/.Trash/$uid when $top/.Trash is a real folder with the sticky bit,
// else $top/.Trash-$uid.
bool FindPlace(const std::string& Folder, const std::string& Name, dev_t Dev, TPlace& Place, std::string& Why) {
  const std::string original = Folder == "/" ? "/" + Name : Folder + "/" + Name;
  const std::string home = HomeTrash();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(home).parent_path(), ec);
  struct stat st {};
  const std::string homeParent = std::filesystem::path(home).parent_path().string();
  if (::stat(homeParent.c_str(), &st) == 0 && st.st_dev == Dev) {
    Place = {home, original};
    return EnsureTrash(home, Why);
  }
  const std::string top = VolumeTop(Folder, Dev);
  const std::string topSlash = top == "/" ? top : top + "/";
  const std::string uid = std::to_string(::getuid());
  const std::string fromTop = original.substr(topSlash.size());
  const std::string shared = topSlash + ".Trash";
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    std::string why;
    if (EnsureTrash(shared + "/" + uid, why)) {
      Place = {shared + "/" + uid, fromTop};
      return true;
    }
  }
  Place = {topSlash + ".Trash-" + uid, fromTop};
  return EnsureTrash(Place.Trash, Why);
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

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  char text[32] = "";
  if (::localtime_r(&now, &tm)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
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

// Renames From to To unless a name To exists; 0 or the errno (EEXIST).
int MoveWithoutReplacing(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system that cannot refuse within the rename itself.
  struct stat st {};
  if (::lstat(To.c_str(), &st) == 0) return EEXIST;
  return ::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

// One file on its way into the trash: where it goes, and the name it has
// claimed there (its info file written) once Claim succeeded.
struct TEntry {
  std::string Path;
  std::string Name;
  TPlace Place;
  std::string Info;       // the info file's text
  int Next = 0;           // the next try for a name
  std::string InfoFile;   // the claimed info file
  std::string Target;     // where the file goes under "files"
  std::string Why;        // why it stays
};

// Looks at E.Path and finds its trash; false with E.Why.
bool Prepare(TEntry& E) {
  struct stat st {};
  std::string folder;
  if (::lstat(E.Path.c_str(), &st) != 0) {
    E.Why = E.Path + ": " + ErrorText(errno);
    return false;
  }
  if (!SplitPath(E.Path, folder, E.Name, E.Why) || !FindPlace(folder, E.Name, st.st_dev, E.Place, E.Why)) return false;
  E.Info = "[Trash Info]\nPath=" + PercentEncoded(E.Place.InfoPath) + "\nDeletionDate=" + DeletionDate() + "\n";
  return true;
}

constexpr int kNameTries = 10000;

// Claims the next free name for E in its trash by making its info file
// there (a name taken by either an info file or a file is passed over),
// flushed to the disk when Durable; false with E.Why.
bool Claim(TEntry& E, bool Durable) {
  for (; E.Next < kNameTries; ++E.Next) {
    const std::string entry = EntryName(E.Name, E.Next);
    E.InfoFile = E.Place.Trash + "/info/" + entry + std::string(kInfoExt);
    E.Target = E.Place.Trash + "/files/" + entry;
    const int fd = ::open(E.InfoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      E.Why = "cannot write " + E.InfoFile + ": " + ErrorText(errno);
      return false;
    }
    const bool written = WriteAll(fd, E.Info) && (!Durable || ::fsync(fd) == 0);
    const int writeErr = errno;
    ::close(fd);
    if (!written) {
      ::unlink(E.InfoFile.c_str());
      E.Why = "cannot write " + E.InfoFile + ": " + ErrorText(writeErr);
      return false;
    }
    ++E.Next;
    return true;
  }
  E.Why = "no free name in the trash for " + E.Path;
  return false;
}

// Moves E's file to the name it claimed: 0, or the errno with its info file
// taken back (EEXIST or ENOTEMPTY: a file left in the trash without its
// info holds the name, and the next name may be claimed).
int MoveClaimed(TEntry& E) {
  const int e = MoveWithoutReplacing(E.Path, E.Target);
  if (e == 0) return 0;
  ::unlink(E.InfoFile.c_str());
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

// Flushes the volume that holds the trash Trash, with every info file
// written there; 0 or the errno.
int FlushVolume(const std::string& Trash) {
  const int fd = ::open((Trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

// Up to this many files, each info file is flushed on its own; more share
// one flush of their volume.
constexpr size_t kFlushEach = 4;

} // namespace

std::vector<std::string> MoveAllToTrash(const std::vector<std::string>& Paths) {
  std::vector<TEntry> entries(Paths.size());
  const bool each = Paths.size() <= kFlushEach;
  // Every info file is written, and durable, before any file moves: a file
  // in the trash always has its info, whenever the machine stops.
  std::vector<std::pair<std::string, int>> flushes;  // each trash written to, and how its flush went
  // A path named again goes once; the later names share its result.
  std::unordered_map<std::string, size_t> first;
  std::vector<size_t> same(Paths.size());
  for (size_t i = 0; i < Paths.size(); ++i) {
    same[i] = first.emplace(Paths[i], i).first->second;
    if (same[i] != i) continue;
    TEntry& e = entries[i];
    e.Path = Paths[i];
    if (!Prepare(e)) continue;
    if (each) {
      MoveOne(e);
      continue;
    }
    if (Claim(e, false) && std::none_of(flushes.begin(), flushes.end(),
                                        [&](const auto& f) { return f.first == e.Place.Trash; }))
      flushes.emplace_back(e.Place.Trash, 0);
  }
  if (!each) {
    for (auto& f : flushes) f.second = FlushVolume(f.first);
    for (TEntry& e : entries) {
      if (!e.Why.empty() || e.InfoFile.empty()) continue;
      const int flushErr = std::find_if(flushes.begin(), flushes.end(), [&](const auto& f) {
                             return f.first == e.Place.Trash;
                           })->second;
      if (flushErr != 0) {
        ::unlink(e.InfoFile.c_str());
        e.Why = "cannot write " + e.InfoFile + ": " + ErrorText(flushErr);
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
