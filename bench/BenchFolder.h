#pragma once
// A private folder for the files of one benchmark run, under the temporary
// folder, removed with everything in it when the run ends.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TBenchFolder {
public:
  // <temporary folder>/<Prefix>XXXXXX, made unique.
  explicit TBenchFolder(const std::string& Prefix = "quelda-bench-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data())) FPath = pattern;
  }
  ~TBenchFolder() {
    std::error_code ec;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
  std::string FPath;
};
