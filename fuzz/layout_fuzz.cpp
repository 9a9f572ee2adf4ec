// A layout file of any bytes, read by a folder canvas as a folder is opened:
// nothing raises out of the reader; a read that fails leaves the scene as it
// was; and what the canvas then writes into the same file (the bytes around
// the block kept) reads back as the scene it wrote.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "canvas/FolderView2.h"
#include "fuzz/support/FuzzCanvas.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

namespace {

std::string g_folder;

std::string SceneText(TFolderView2& View) {
  TsText lines;
  View.FloatingMat()->GetTreeLines(lines);
  return QueldeLow::JoinLines(lines);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = FuzzCanvas::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Every run in an empty folder (copies of unreadable layouts pile up).
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(g_folder, ec)) std::filesystem::remove_all(e.path(), ec);
  const std::string file = g_folder + "/quelda01.qld2";
  QldIo::WriteStringToFile(std::string_view(reinterpret_cast<const char*>(Data), Size), file);
  std::unique_ptr<TFolderView2> view = FuzzCanvas::NewCanvas(g_folder);
  view->FloatingMat()->NewChild<TQuelda>("name(before)");
  const std::string before = SceneText(*view);
  if (!view->ReadLayoutFile(file) && SceneText(*view) != before) std::abort();

  const std::string written = SceneText(*view);
  view->WriteLayoutFile(file);
  // A file in one encoding reads back what was written. (In a mix of
  // encodings the bytes around the block stay as they are, and the block
  // may then read otherwise.)
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  bool cleanCp932 = false;
  Low::FileBytesAreCp932(bytes, &cleanCp932);
  if (!Low::IsValidUtf8(bytes) && !cleanCp932) return 0;
  std::unique_ptr<TFolderView2> again = FuzzCanvas::NewCanvas(g_folder);
  if (!again->ReadLayoutFile(file) || SceneText(*again) != written) {
    std::fprintf(stderr, "written:\n%s\nread back:\n%s\n", written.c_str(), SceneText(*again).c_str());
    std::abort();
  }
  return 0;
}
