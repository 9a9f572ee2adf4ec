#include "foundation/SafePath.h"

#include <filesystem>

#include "foundation/QldIoLog.h"

namespace fs = std::filesystem;

namespace SafePath {

namespace {

// The relative path with "/" separators, without empty and "." segments;
// false when it is not a plain relative path.
bool CleanRelative(std::string_view Rel, std::string& Clean) {
  if (Rel.empty() || Rel.find('\0') != std::string_view::npos) return false;
  if (Rel.front() == '/' || Rel.front() == '\\') return false;
  if (Rel.size() >= 2 && Rel[1] == ':' &&
      ((Rel[0] >= 'a' && Rel[0] <= 'z') || (Rel[0] >= 'A' && Rel[0] <= 'Z')))
    return false;
  Clean.clear();
  size_t i = 0;
  while (i <= Rel.size()) {
    size_t j = i;
    while (j < Rel.size() && Rel[j] != '/' && Rel[j] != '\\') ++j;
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

bool Resolve(const fs::path& P, fs::path& Out) {
  std::error_code ec;
  Out = fs::weakly_canonical(fs::absolute(P, ec), ec);
  return !ec;
}

bool LiesInsideResolved(std::string_view Folder, std::string_view Path) {
  fs::path base, target;
  if (!Resolve(fs::path(Folder.empty() ? std::string_view(".") : Folder), base)) return false;
  if (!Resolve(fs::path(Path), target)) return false;
  // Strictly below: every component of base, then at least one more.
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty() && std::next(b) == base.end()) break;  // trailing "/" of base
    if (t == target.end() || *b != *t) return false;
  }
  for (; t != target.end(); ++t)
    if (!t->empty()) return true;
  return false;
}

// Clean holds no ".." and is not absolute, so Folder/Clean can leave Folder
// only through a symbolic link among its own elements. Only when one of them
// is a link does the whole path get resolved.
bool JoinedStaysInside(std::string_view Folder, const std::string& Clean) {
  const fs::path base(Folder.empty() ? std::string_view(".") : Folder);
  fs::path walk = base;
  size_t i = 0;
  while (i < Clean.size()) {
    size_t j = Clean.find('/', i);
    if (j == std::string::npos) j = Clean.size();
    walk /= std::string_view(Clean).substr(i, j - i);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(walk, ec);
    if (ec || !fs::exists(st)) break;  // nothing below a missing element can be a link
    if (fs::is_symlink(st)) return LiesInsideResolved(Folder, (base / Clean).string());
    i = j + 1;
  }
  return true;
}

} // namespace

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
