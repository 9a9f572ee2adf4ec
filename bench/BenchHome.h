#pragma once
// The private home of the benchmarks that run the program's windows on a
// folder of pictures: HOME, the XDG folders and the work folder all lie in
// one folder under the temporary folder, so the user's own settings and
// cache stay untouched, and the folder of pictures is made there once and
// kept between runs.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DemoFolder.h"

namespace BenchHome {

// Makes <temporary folder>/Name and points HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and QUELDA_WORK into it. When its
// "pictures" folder is missing, Pictures are written there (plain ones when
// Plain, see DemoFolder::Make); the program ends when that fails. The home.
inline std::filesystem::path Enter(const std::string& Name, const std::vector<DemoFolder::TPicture>& Pictures,
                                   bool Plain) {
  namespace fs = std::filesystem;
  const fs::path h = fs::temp_directory_path() / Name;
  fs::create_directories(h);
  setenv("HOME", h.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (h / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (h / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (h / "cache").c_str(), 1);
  setenv("QUELDA_WORK", (h / "work").c_str(), 1);
  const fs::path pictures = h / "pictures";
  if (!fs::exists(pictures)) {
    std::string error;
    if (!DemoFolder::Make((h / "pictures.part").string(), Pictures, Plain, &error)) {
      std::fprintf(stderr, "cannot make the pictures: %s\n", error.c_str());
      std::exit(1);
    }
    fs::rename(h / "pictures.part", pictures);
  }
  return h;
}

} // namespace BenchHome
