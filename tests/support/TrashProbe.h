#pragma once
// What the desktop trash of the test run ($XDG_DATA_HOME/Trash) holds: its
// "info" entries name the original paths (percent-encoded), and each has
// its file or folder under "files" by the same name.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace TestEnv {

inline std::filesystem::path TrashRoot() { return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

inline std::string PercentDecoded(const std::string& S) {
  std::string out;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '%' && i + 2 < S.size()) {
      out.push_back(static_cast<char>(std::stoi(S.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(S[i]);
    }
  }
  return out;
}

// The path under "files" of what was trashed from Original (the newest such
// entry when there are several); empty when the trash holds nothing from
// there, or its info entry has no file beside it.
inline std::filesystem::path TrashedFrom(const std::string& Original) {
  namespace fs = std::filesystem;
  const fs::path info = TrashRoot() / "info";
  std::error_code ec;
  fs::path found;
  fs::file_time_type newest{};
  for (const fs::directory_entry& e : fs::directory_iterator(info, ec)) {
    if (e.path().extension() != ".trashinfo") continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("Path=", 0) != 0 || PercentDecoded(line.substr(5)) != Original) continue;
      const fs::path file = TrashRoot() / "files" / e.path().stem();
      const auto t = fs::last_write_time(e.path(), ec);
      if (fs::exists(fs::symlink_status(file, ec)) && (found.empty() || t >= newest)) {
        found = file;
        newest = t;
      }
    }
  }
  return found;
}

// While it lives, the trash cannot be used: a plain file stands where its
// "files" folder should be. The trash is put back as it was afterwards.
class TBrokenTrash {
public:
  TBrokenTrash() {
    namespace fs = std::filesystem;
    fs::create_directories(TrashRoot());
    FFiles = TrashRoot() / "files";
    FSaved = TrashRoot() / "files.saved-by-test";
    if (fs::exists(FFiles)) fs::rename(FFiles, FSaved);
    std::ofstream(FFiles) << "not a folder";
  }
  ~TBrokenTrash() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove(FFiles, ec);
    if (fs::exists(FSaved, ec)) fs::rename(FSaved, FFiles, ec);
  }
  TBrokenTrash(const TBrokenTrash&) = delete;
  TBrokenTrash& operator=(const TBrokenTrash&) = delete;

private:
  std::filesystem::path FFiles, FSaved;
};

} // namespace TestEnv
