// "quelda-demo FOLDER": makes the demo folder that "./run.sh" opens when no
// folder is named (pictures, a drawing board with its pads, web page
// templates, the folder's options and its layout). A folder that exists
// already is left as it is.
// "quelda-demo --tools FOLDER": writes the item files of the tools folder
// that ships beside the program (made again on every build).

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/DemoFolder.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--tools") == 0) {
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);
    std::string error;
    if (!DemoFolder::MakeTools(argv[2], &error)) {
      std::fprintf(stderr, "quelda-demo: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: quelda-demo FOLDER | quelda-demo --tools FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code ec;
  if (std::filesystem::exists(folder, ec)) return 0;
  // The pads draw their captions: a GUI application, on no screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  Program::RegisterUnits();
  // Made beside the folder and renamed into place, so an interrupted run
  // leaves no half folder behind. The layout names its files relative to
  // the folder, so the name it moves to does not matter.
  const std::string partial = folder + ".part";
  std::filesystem::remove_all(partial, ec);
  std::string error;
  if (!DemoFolder::MakeDemo(partial, &error)) {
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
