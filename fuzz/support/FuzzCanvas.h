#pragma once
// Shared by the fuzz targets that drive a folder canvas: a control without
// windows for it, the set-up of a run (the item classes registered, a
// scratch folder "pool" under the home folder), a canvas on that folder, and
// a layout's read, write and read back.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "board/SondalLib.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"
#include "fuzz/support/FuzzTree.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"
#include "items/SimpleQueldePbox.h"

namespace FuzzCanvas {

// A control without windows: the canvas's box has none.
class TNoControl final : public IControlHost {
public:
  std::unique_ptr<IPaintBoxHost> NewPaintBox() override { return nullptr; }
  void SetOnResized(std::function<void()>) override {}
};

// Registers the item classes a canvas reads and returns the scratch folder,
// made when missing.
inline std::string SetUp() {
  TQuelda::ResetRegistry();
  QldDrafter::RegisterClasses();
  SimpleQuelde::RegisterClasses();
  QldVirtualImg::RegisterClasses();
  SondalLib::RegisterClasses();
  return FuzzTree::ScratchFolder("pool");
}

// A canvas without windows or menus on Folder.
inline std::unique_ptr<TFolderView2> NewCanvas(const std::string& Folder) {
  auto view = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
  view->Folder = Folder;
  return view;
}

// The scene as its layout holds it, one string.
inline std::string LayoutText(TFolderView2& View) {
  TsText lines;
  View.GetLayoutLines(lines);
  return QueldeLow::JoinLines(lines);
}

// Data as the layout file of an emptied Folder, read by a canvas as a folder
// is opened (then, with Paint, shown once on a small screen), and written
// back: a read that fails leaves the scene as it was, and what was written
// reads back as the scene it wrote. Aborts otherwise.
inline void LayoutRoundTrip(const uint8_t* Data, size_t Size, const std::string& Folder, bool Paint) {
  // Every run in an empty folder (copies of unreadable layouts pile up,
  // boards make their folders).
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder, ec)) std::filesystem::remove_all(e.path(), ec);
  const std::string file = Folder + "/quelda01.qld2";
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  QldIo::WriteStringToFile(bytes, file);
  std::unique_ptr<TFolderView2> view = NewCanvas(Folder);
  view->FloatingMat()->NewChild<TQuelda>("name(before)");
  const std::string before = LayoutText(*view);
  if (!view->ReadLayoutFile(file) && LayoutText(*view) != before) std::abort();
  if (Paint) {
    // The canvas's own screen (without a window) paints what was read.
    view->Screen->SetSize(64, 48);
    view->Screen->Paint(view->Screen->GetClientRect());
  }
  const std::string written = LayoutText(*view);
  view->WriteLayoutFile(file);
  // A file in one encoding reads back what was written. (In a mix of
  // encodings the bytes around the block stay as they are, and the block
  // may then read otherwise.)
  bool cleanCp932 = false;
  Low::FileBytesAreCp932(bytes, &cleanCp932);
  if (!Low::IsValidUtf8(bytes) && !cleanCp932) return;
  std::unique_ptr<TFolderView2> again = NewCanvas(Folder);
  if (!again->ReadLayoutFile(file) || LayoutText(*again) != written) {
    std::fprintf(stderr, "written:\n%s\nread back:\n%s\n", written.c_str(), LayoutText(*again).c_str());
    std::abort();
  }
}

} // namespace FuzzCanvas
