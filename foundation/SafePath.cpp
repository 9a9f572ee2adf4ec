#include "foundation/SafePath.h"

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"

namespace SafePath {

namespace {

// As many links as the system itself follows in one path before it gives up
// with ELOOP.
constexpr int kMaxLinks = 40;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The relative path with "/" separators, without empty and "." segments;
// false when it is not a plain relative path. Backslash tells whether "\"
// separates too (else it is a character of a name).
bool CleanRelative(std::string_view Rel, std::string& Clean, bool Backslash = true) {
  if (Rel.empty() || Rel.find('\0') != std::string_view::npos) return false;
  const auto separates = [Backslash](char c) { return c == '/' || (Backslash && c == '\\'); };
  if (separates(Rel.front()) || StartsWithDrive(Rel)) return false;
  Clean.clear();
  size_t i = 0;
  while (i <= Rel.size()) {
    size_t j = i;
    while (j < Rel.size() && !separates(Rel[j])) ++j;
    std::string_view seg = Rel.substr(i, j - i);
    if (seg == "..") return false;
    if (!seg.empty() && seg != ".") {
      if (!Clean.empty()) Clean += '/';
      Clean += seg;
    }
    i = j + 1;
  }
  return !Clean.empty();
}

// Pushes the "/"-separated parts of P onto Parts so that the first part is
// taken first (Parts is used as a stack).
void PushParts(std::string_view P, std::vector<std::string>& Parts) {
  size_t end = P.size();
  while (end > 0) {
    const size_t slash = P.rfind('/', end - 1);
    const size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    if (end > from) Parts.emplace_back(P.substr(from, end - from));
    if (slash == std::string_view::npos) break;
    end = slash;
  }
}

// The absolute path that Path names once every symbolic link on its way is
// followed, also a link whose target does not exist (yet): that is where a
// file created through it would land. Parts that do not exist are taken as
// they stand, ".." drops the part before it. The result has no "." or ".."
// parts and no trailing "/" (except the root itself). False for an empty
// path, one holding a NUL byte, links nested past the system's limit (a
// loop), or an unreadable link.
bool ResolveFully(std::string_view Path, std::string& Out) {
  if (Path.empty() || Path.find('\0') != std::string_view::npos) return false;
  std::vector<std::string> parts;
  PushParts(Path, parts);
  if (Path.front() != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    PushParts(cwd, parts);
  }
  std::string result = "/";
  int links = 0;
  std::string candidate;
  char target[PATH_MAX];
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      const size_t slash = result.rfind('/');
      result.resize(slash == 0 ? 1 : slash);
      continue;
    }
    candidate = result;
    if (candidate.size() > 1) candidate += '/';
    candidate += part;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return false;
      const ssize_t n = ::readlink(candidate.c_str(), target, sizeof target);
      if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
      const std::string_view t(target, static_cast<size_t>(n));
      if (t.front() == '/') result.assign(1, '/');
      PushParts(t, parts);
      continue;
    }
    result = std::move(candidate);
  }
  Out = std::move(result);
  return true;
}

bool LiesInsideResolved(std::string_view Folder, std::string_view Path) {
  std::string base, target;
  if (!ResolveFully(Folder.empty() ? std::string_view(".") : Folder, base)) return false;
  if (!ResolveFully(Path, target)) return false;
  // Strictly below: all of base, a "/", then at least one more part.
  if (base == "/") return target.size() > 1;
  return target.size() > base.size() + 1 && target.compare(0, base.size(), base) == 0 &&
         target[base.size()] == '/';
}

TFolderCache::TEntry LstatEntry(const char* Path) {
  struct stat st {};
  if (::lstat(Path, &st) != 0) return TFolderCache::TEntry::Missing;
  return S_ISLNK(st.st_mode) ? TFolderCache::TEntry::Link : TFolderCache::TEntry::Other;
}

// Clean holds no ".." and is not absolute, so Folder/Clean can leave Folder
// only through a symbolic link among its own elements. Only when one of them
// is a link (dangling or not) does the whole path get resolved.
bool JoinedStaysInside(std::string_view Folder, const std::string& Clean) {
  TFolderCache* const cache = TFolderCache::Active();
  std::string walk;
  walk.reserve(Folder.size() + Clean.size() + 2);
  walk.assign(Folder.empty() ? std::string_view(".") : Folder);
  if (walk.back() != '/') walk += '/';
  for (size_t i = 0; i < Clean.size();) {
    size_t j = Clean.find('/', i);
    if (j == std::string::npos) j = Clean.size();
    const std::string_view name = std::string_view(Clean).substr(i, j - i);
    TFolderCache::TEntry entry;
    if (cache) {
      entry = cache->Lookup(walk, name);
      walk += name;
    } else {
      walk += name;
      entry = LstatEntry(walk.c_str());
    }
    if (entry == TFolderCache::TEntry::Missing) break;  // nothing below a missing element can be a link
    if (entry == TFolderCache::TEntry::Link) {
      walk.append(Clean, j, std::string::npos);
      return LiesInsideResolved(Folder, walk);
    }
    walk += '/';
    i = j + 1;
  }
  return true;
}

thread_local TFolderCache* g_activeCache = nullptr;

} // namespace

// ---- Folder cache --------------------------------------------------------------

namespace {

// Names looked up in a folder one by one before the folder is read: a
// handful of paths into a large folder never pay for reading all of it.
constexpr int32_t kLookupsBeforeListing = 16;
// A folder with more links than this is checked name by name, so a cache
// stays small whatever the folders hold.
constexpr size_t kMaxLinksKept = 4096;
// A folder with more names than this keeps none but its links.
constexpr size_t kMaxNamesKept = 65536;

// Names are looked up as views, without a copy.
struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view S) const noexcept { return std::hash<std::string_view>{}(S); }
};
using TNameSet = std::unordered_set<std::string, TNameHash, std::equal_to<>>;

struct TFolderInfo {
  int32_t Lookups = 0;
  bool Listed = false;
  bool Unlistable = false;
  TNameSet Links;
  // Every name, when NamesKept.
  TNameSet Names;
  bool NamesKept = false;
};

// The names of Folder's symbolic links into Links, and every name into
// Names while there are at most kMaxNamesKept (NamesKept says whether they
// all are); false when the folder cannot be read or holds more links than
// are kept.
bool ListLinks(const std::string& Folder, TNameSet& Links, TNameSet& Names, bool& NamesKept) {
  NamesKept = true;
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    bool link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      // An entry gone meanwhile is no link; one that cannot be examined
      // leaves the folder to name-by-name checks.
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
          ok = false;
          break;
        }
      } else {
        link = S_ISLNK(st.st_mode);
      }
    }
    if (link) {
      if (Links.size() >= kMaxLinksKept) {
        ok = false;
        break;
      }
      Links.emplace(e->d_name);
    }
    if (NamesKept) {
      if (Names.size() < kMaxNamesKept) {
        Names.emplace(e->d_name);
      } else {
        NamesKept = false;
        Names = TNameSet();
      }
    }
    errno = 0;
  }
  if (ok && errno != 0) ok = false;
  ::closedir(dir);
  if (!ok) {
    Links.clear();
    Names = TNameSet();
    NamesKept = false;
  }
  return ok;
}

} // namespace

struct TFolderCache::TState {
  std::unordered_map<std::string, TFolderInfo, TNameHash, std::equal_to<>> Folders;
  std::string Path;  // scratch for lstat
};

TFolderCache::TFolderCache(bool Activate) : FState(std::make_unique<TState>()) {
  if (Activate) this->Activate();
}

TFolderCache::~TFolderCache() { Deactivate(); }

void TFolderCache::Activate() {
  if (FActive) throw std::logic_error("a folder cache made active twice");
  FOuter = g_activeCache;
  g_activeCache = this;
  FActive = true;
}

void TFolderCache::Deactivate() noexcept {
  if (!FActive) return;
  g_activeCache = FOuter;
  FOuter = nullptr;
  FActive = false;
}

TFolderCache::TResume::TResume(TFolderCache& Cache) : FCache(Cache) { FCache.Activate(); }

TFolderCache::TResume::~TResume() { FCache.Deactivate(); }

TFolderCache* TFolderCache::Active() { return g_activeCache; }

TFolderCache::TEntry TFolderCache::Lookup(const std::string& Folder, std::string_view Name) {
  TFolderInfo& info = FState->Folders[Folder];
  if (!info.Listed && !info.Unlistable && ++info.Lookups > kLookupsBeforeListing) {
    if (ListLinks(Folder, info.Links, info.Names, info.NamesKept))
      info.Listed = true;
    else
      info.Unlistable = true;
  }
  if (info.Listed) {
    // A name not among the links is either there and no link, or missing;
    // the next element's folder, if any, tells which.
    return !info.Links.empty() && info.Links.contains(Name) ? TEntry::Link : TEntry::Other;
  }
  std::string& path = FState->Path;
  path.assign(Folder);
  path += Name;
  return LstatEntry(path.c_str());
}

TFolderCache::TEntry TFolderCache::Find(const std::string& Folder, std::string_view Name) {
  const TEntry entry = Lookup(Folder, Name);
  const auto it = FState->Folders.find(Folder);
  if (entry == TEntry::Other && it != FState->Folders.end() && it->second.Listed && it->second.NamesKept &&
      !it->second.Names.contains(Name))
    return TEntry::Missing;
  return entry;
}

bool StartsWithDrive(std::string_view Rel) {
  if (Rel.size() < 2 || Rel[1] != ':') return false;
  const char letter = Low::UpperChar(Rel[0]);
  return letter >= 'A' && letter <= 'Z' && (Rel.size() == 2 || IsSeparator(Rel[2]));
}

bool LiesInside(std::string_view Folder, std::string_view Path) { return LiesInsideResolved(Folder, Path); }

bool IsPlainFileName(std::string_view Name) {
  if (Name.empty() || Name == "." || Name == ".." || Name.size() > MaxNameBytes) return false;
  for (const char c : Name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

namespace {

// The cleaned form of Rel that names a place inside Folder. "\" reads as
// "/", except that a stored name holding "\" (a file name of this system
// may) is taken as it stands when such a file is there.
bool CleanInside(std::string_view Folder, std::string_view Rel, std::string& Clean) {
  if (Rel.find('\\') != std::string_view::npos && CleanRelative(Rel, Clean, false) &&
      JoinedStaysInside(Folder, Clean)) {
    std::string full(Folder.empty() ? std::string_view(".") : Folder);
    if (full.back() != '/') full += '/';
    full += Clean;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0) return true;
  }
  return CleanRelative(Rel, Clean) && JoinedStaysInside(Folder, Clean);
}

} // namespace

bool IsSafeRelative(std::string_view Folder, std::string_view Rel) {
  std::string clean;
  return CleanInside(Folder, Rel, clean);
}

bool ResolveInside(std::string_view Folder, std::string_view Rel, std::string& Full, std::string_view What) {
  std::string clean;
  if (!CleanInside(Folder, Rel, clean)) {
    std::string msg = "path refused";
    if (!What.empty()) {
      msg += " (";
      msg += What;
      msg += ')';
    }
    msg += ": ";
    msg += Rel;
    QldIo::LogLine(msg);
    return false;
  }
  if (Folder.empty()) {
    Full = clean;
  } else {
    Full.assign(Folder);
    if (Full.back() != '/') Full += '/';
    Full += clean;
  }
  return true;
}

} // namespace SafePath
