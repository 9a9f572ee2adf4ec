#pragma once
// Shared by the fuzz targets that read item trees: the scratch folder under
// the home folder, a fresh root item on it, and the lines a tree saves to
// (a tree that was read must save).

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/QueldeText.h"
#include "items/Quelda.h"

namespace FuzzTree {

// The folder Name under the home folder (/tmp without one), made when
// missing.
inline std::string ScratchFolder(const std::string& Name) {
  const char* home = std::getenv("HOME");
  std::string folder = std::string(home ? home : "/tmp") + "/" + Name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// A new root of kind T resolving its files in Folder.
template <typename T>
TQueldaPtr NewRoot(const std::string& Folder) {
  TQueldaPtr root = TQuelda::New<T>();
  root->SetFolder(Folder);
  return root;
}

// The lines Root saves to; aborts when saving raises.
inline TsText Saved(TQuelda* Root) {
  TsText lines;
  try {
    Root->GetTreeLines(lines);
  } catch (...) {
    std::abort();
  }
  return lines;
}

} // namespace FuzzTree
