// The settings file of any bytes, read as the program starts: nothing raises
// out of the reader; and what the writer then writes (keeping the file's
// other keys and sections) reads back as the settings it wrote.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "app/AppSettings.h"
#include "foundation/QldIoFiles.h"

namespace {

auto Fields(const AppSettings::TAppSettings& S) {
  return std::tie(S.WStat, S.WWidth, S.WHeight, S.StartupWindowResume, S.ResumeWStat, S.ResumeWidth, S.ResumeHeight,
                  S.ResumeTop, S.ResumeLeft, S.FViewDocMargin, S.StartingFolderMode, S.StartingFolder,
                  S.Cash.UseSystemFolder, S.Cash.SubFolder, S.Cash.Quality, S.Cash.SystemFolder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace AppSettings;
  const std::string file = SettingsFileName();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::filesystem::remove(file + ".bak", ec);
  QldIo::WriteStringToFile(std::string_view(reinterpret_cast<const char*>(Data), Size), file);

  const TWindowBounds bounds{10, 20, 800, 600, TWindowState::wsNormal};
  TAppSettings settings;
  ReadRegistry(settings, bounds);
  if (!WriteRegistry(settings, bounds, "/home/user/pictures")) return 0;
  TAppSettings again;
  if (ReadRegistry(again, bounds) != UserFiles::TFileState::Sound) std::abort();
  if (Fields(again) != Fields(settings)) {
    std::fprintf(stderr, "the settings written do not read back\n");
    std::abort();
  }
  return 0;
}
