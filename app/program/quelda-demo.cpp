// "quelda-demo FOLDER": makes the folder of demo pictures that "./run.sh"
// opens when no folder is named. A folder that exists already is left as it
// is.

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/DemoFolder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quelda-demo FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code ec;
  if (std::filesystem::exists(folder, ec)) return 0;
  // Made beside the folder and renamed into place, so an interrupted run
  // leaves no half folder behind.
  const std::string partial = folder + ".part";
  std::filesystem::remove_all(partial, ec);
  std::string error;
  if (!DemoFolder::Make(partial, DemoFolder::DemoPictures(), false, &error)) {
    std::fprintf(stderr, "quelda-demo: %s\n", error.c_str());
    return 1;
  }
  std::filesystem::rename(partial, folder, ec);
  if (ec) {
    std::fprintf(stderr, "quelda-demo: cannot rename %s: %s\n", partial.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
