#pragma once
// Shared by the fuzz targets that drive a folder canvas: a control without
// windows for it, and the set-up of a run (the item classes registered, a
// scratch folder "pool" under the home folder).

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "canvas/FolderView2.h"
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
  const char* home = std::getenv("HOME");
  std::string folder = std::string(home ? home : "/tmp") + "/pool";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

} // namespace FuzzCanvas
