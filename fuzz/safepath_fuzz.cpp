// The path checks of stored relative paths on any input, among symbolic
// links that the input itself sets up. Input: the path on the first line,
// then up to three link targets for the links "x", "sub/y" and
// "sub/deep/z" inside the folder. Every path accepted must lie inside the
// folder: a file made through it lands there (or nowhere); a folder cache
// gives the same answers.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/SafePath.h"
#include "fuzz/support/PathScene.h"
#include "platform/WorkFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::string root = WorkFolders::WorkFolder() + "/fuzz-safepath";
  static const std::string base = root + "/pool";
  static const std::vector<std::string> places = {"x", "sub/y", "sub/deep/z"};
  static const std::string realBase = [] {
    PathScene::Build(base, {"sub/deep"}, root + "/outside");
    return PathScene::RealFolder(base);
  }();
  PathScene::TrimLog();

  const std::vector<std::string> lines = PathScene::Lines(Data, Size, 4);
  PathScene::SetLinks(base, places, std::vector<std::string>(lines.begin() + 1, lines.end()));
  const std::string& rel = lines[0];

  std::string full = "untouched";
  const bool ok = SafePath::ResolveInside(base, rel, full, "fuzz");
  if (ok != SafePath::IsSafeRelative(base, rel)) std::abort();
  if (ok) {
    if (full.compare(0, base.size() + 1, base + "/") != 0) std::abort();
    PathScene::MustLandInside(realBase, full);
  } else if (full != "untouched") {
    std::abort();
  }

  // The same answers through a folder cache, also once the folders it looks
  // into have been read (after a few lookups each).
  {
    SafePath::TFolderCache cache;
    for (int i = 0; i < 20; ++i)
      if (SafePath::IsSafeRelative(base, rel) != ok) std::abort();
    std::string cached = "untouched";
    if (SafePath::ResolveInside(base, rel, cached, "fuzz") != ok || cached != full) std::abort();
  }

  // The same line as a path below the folder (".." allowed) or an absolute
  // one, through LiesInside.
  const std::string path = !rel.empty() && rel.front() == '/' ? rel : base + "/" + rel;
  if (SafePath::LiesInside(base, path)) PathScene::MustLandInside(realBase, path);
  return 0;
}
