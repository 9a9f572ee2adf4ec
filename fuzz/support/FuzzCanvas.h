#pragma once
// Shared by the fuzz targets that drive a folder canvas: a control without
// windows for it, the set-up of a run (the item classes registered, a
// scratch folder "pool" under the home folder), and a canvas on that folder.

#include <functional>
#include <memory>
#include <string>

#include "board/SondalLib.h"
#include "canvas/FolderView2.h"
#include "fuzz/support/FuzzTree.h"
#include "items/QldDrafter.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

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

} // namespace FuzzCanvas
