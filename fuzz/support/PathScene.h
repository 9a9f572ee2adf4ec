#pragma once
// Shared by the fuzz targets of the path checks: a small scratch tree with a
// checked folder and a folder outside it, symbolic links whose targets come
// from the input, and an independent answer to "where would a file made at
// this path land?" that leans on the kernel (realpath) for everything that
// exists. A target checks that every path the code accepts lands inside its
// folder, or nowhere at all.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/QldIoLog.h"

namespace PathScene {

// The input cut at each "\n" (at most MaxLines parts; the last keeps the rest).
inline std::vector<std::string> Lines(const uint8_t* Data, size_t Size, size_t MaxLines) {
  std::vector<std::string> out;
  std::string_view rest(reinterpret_cast<const char*>(Data), Size);
  while (out.size() + 1 < MaxLines) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) break;
    out.emplace_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  out.emplace_back(rest);
  return out;
}

// Makes Base with the folders Dirs inside it (relative), and beside the work
// folder's "fuzz-outside" a folder "dir" and a file "secret" to aim at.
inline void Build(const std::string& Base, const std::vector<std::string>& Dirs, const std::string& Outside) {
  namespace fs = std::filesystem;
  fs::create_directories(Base);
  for (const std::string& d : Dirs) fs::create_directories(Base + "/" + d);
  fs::create_directories(Outside + "/dir");
  if (!fs::exists(Outside + "/secret")) {
    if (std::FILE* f = std::fopen((Outside + "/secret").c_str(), "w")) std::fclose(f);
  }
}

// Replaces the links at Places (relative to Base) by links to Targets (the
// input's lines; an empty one, or one that cannot be a link target, leaves
// no link).
inline void SetLinks(const std::string& Base, const std::vector<std::string>& Places,
                     const std::vector<std::string>& Targets) {
  for (size_t i = 0; i < Places.size(); ++i) {
    const std::string place = Base + "/" + Places[i];
    ::unlink(place.c_str());
    if (i >= Targets.size()) continue;
    const std::string& t = Targets[i];
    if (t.empty() || t.size() >= PATH_MAX || t.find('\0') != std::string::npos) continue;
    if (::symlink(t.c_str(), place.c_str()) != 0) continue;
  }
}

// The real path of Folder (which exists).
inline std::string RealFolder(const std::string& Folder) {
  char real[PATH_MAX];
  if (!::realpath(Folder.c_str(), real)) std::abort();
  return real;
}

// Where a file made at Path would land (false: it cannot be made there at
// all). A dangling link at the end is followed by hand, as open with O_CREAT
// follows it; the nearest part that exists is resolved by the kernel, and
// the missing parts below it are taken as they stand (a folder made there
// holds no link). A dangling link or a ".." among the missing parts stops
// every maker, so nothing lands.
inline bool LandsAt(std::string Path, std::string& Out) {
  if (Path.empty() || Path.find('\0') != std::string::npos) return false;
  for (int hops = 0;; ++hops) {
    if (hops > 40) return false;
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (::stat(Path.c_str(), &st) == 0) break;  // a live link: realpath follows it
    char target[PATH_MAX];
    const ssize_t n = ::readlink(Path.c_str(), target, sizeof target);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return false;
    const std::string t(target, static_cast<size_t>(n));
    Path = t.front() == '/' ? t : Path.substr(0, Path.rfind('/') + 1) + t;
  }
  std::string rest;
  for (std::string at = Path;;) {
    char real[PATH_MAX];
    if (::realpath(at.c_str(), real)) {
      Out = std::string(real) + rest;
      return true;
    }
    if (errno != ENOENT) return false;
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0) return false;  // a dangling link on the way
    const size_t slash = at.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string name = at.substr(slash + 1);
    if (name == "..") return false;
    if (!name.empty() && name != ".") rest = "/" + name + rest;
    at.resize(slash == 0 ? 1 : slash);
  }
}

// Aborts (a finding) when a file made at Path would land outside RealBase.
inline void MustLandInside(const std::string& RealBase, const std::string& Path) {
  std::string real;
  if (!LandsAt(Path, real)) return;
  if (real.size() <= RealBase.size() + 1 || real.compare(0, RealBase.size(), RealBase) != 0 ||
      real[RealBase.size()] != '/')
    std::abort();
}

// Refusals go to the daily log; a long campaign starts it afresh now and then.
inline void TrimLog() {
  static unsigned runs = 0;
  if (++runs % 4096 == 0) ::unlink(QldIo::LogFileName().c_str());
}

} // namespace PathScene
