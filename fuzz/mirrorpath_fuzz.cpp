// URLs turned into paths of the remote mirror folder, on any input, among
// symbolic links that the input itself sets up. Input: the URL on the first
// line, then up to three link targets for the links "http/x", "http/h/y"
// and "http/h/d/z" inside the mirror folder. Every mirror path given must
// lie inside the mirror folder: a file made there lands inside (or nowhere);
// the relative forms hold no empty, "." or ".." part and no "\" or NUL.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/QldIoHttp.h"
#include "fuzz/support/PathScene.h"
#include "platform/WorkFolders.h"

namespace {

// A relative mirror form: "/"-separated plain parts, each followed by "/"
// (a folder form) or the last one bare (a file form).
void CheckRelative(const std::string& Rel, bool Folder) {
  if (Rel.empty()) return;
  if (Folder != (Rel.back() == '/')) std::abort();
  if (Rel.find('\\') != std::string::npos || Rel.find('\0') != std::string::npos) std::abort();
  std::string_view rest(Rel);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") std::abort();
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::string base = QldIo::RemoteMirrorFolder();
  static const std::vector<std::string> places = {"http/x", "http/h/y", "http/h/d/z"};
  static const std::string realBase = [] {
    PathScene::Build(base, {"http/h/d", "https/h"}, WorkFolders::WorkFolder() + "/fuzz-outside");
    return PathScene::RealFolder(base);
  }();
  PathScene::TrimLog();

  const std::vector<std::string> lines = PathScene::Lines(Data, Size, 4);
  PathScene::SetLinks(base, places, std::vector<std::string>(lines.begin() + 1, lines.end()));
  const std::string& url = lines[0];

  CheckRelative(QldIo::UrlToLocalPath(url), true);
  CheckRelative(QldIo::UrlToLocalPathWithProtocol(url), false);
  for (const std::string& full : {QldIo::UrlToMirrorFolder(url), QldIo::UrlToMirrorFile(url)}) {
    if (full.empty()) continue;
    if (full.compare(0, base.size(), base) != 0 || full.size() == base.size()) std::abort();
    PathScene::MustLandInside(realBase, full);
  }
  return 0;
}
