#include "foundation/SafePath.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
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
// false when it is not a plain relative path.
bool CleanRelative(std::string_view Rel, std::string& Clean) {
  if (Rel.empty() || Rel.find('\0') != std::string_view::npos) return false;
  if (IsSeparator(Rel.front()) || StartsWithDrive(Rel)) return false;
  Clean.clear();
  size_t i = 0;
  while (i <= Rel.size()) {
    size_t j = i;
    while (j < Rel.size() && !IsSeparator(Rel[j])) ++j;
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

// Clean holds no ".." and is not absolute, so Folder/Clean can leave Folder
// only through a symbolic link among its own elements. Only when one of them
// is a link (dangling or not) does the whole path get resolved.
bool JoinedStaysInside(std::string_view Folder, const std::string& Clean) {
  std::string walk(Folder.empty() ? std::string_view(".") : Folder);
  if (walk.back() != '/') walk += '/';
  for (size_t i = 0; i < Clean.size();) {
    size_t j = Clean.find('/', i);
    if (j == std::string::npos) j = Clean.size();
    walk.append(Clean, i, j - i);
    struct stat st {};
    if (::lstat(walk.c_str(), &st) != 0) break;  // nothing below a missing element can be a link
    if (S_ISLNK(st.st_mode)) {
      walk.append(Clean, j, std::string::npos);
      return LiesInsideResolved(Folder, walk);
    }
    walk += '/';
    i = j + 1;
  }
  return true;
}

} // namespace

bool StartsWithDrive(std::string_view Rel) {
  if (Rel.size() < 2 || Rel[1] != ':') return false;
  const char letter = Low::UpperChar(Rel[0]);
  return letter >= 'A' && letter <= 'Z' && (Rel.size() == 2 || IsSeparator(Rel[2]));
}

bool LiesInside(std::string_view Folder, std::string_view Path) { return LiesInsideResolved(Folder, Path); }

bool IsSafeRelative(std::string_view Folder, std::string_view Rel) {
  std::string clean;
  return CleanRelative(Rel, clean) && JoinedStaysInside(Folder, clean);
}

bool ResolveInside(std::string_view Folder, std::string_view Rel, std::string& Full, std::string_view What) {
  std::string clean;
  if (!CleanRelative(Rel, clean) || !JoinedStaysInside(Folder, clean)) {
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
