#pragma once
// Test fixtures shared by every test program: a private temporary root for
// the whole run (HOME, XDG_* and QUELDA_WORK point into it), and scratch
// folders that remove themselves.

#include <filesystem>
#include <string>

namespace TestEnv {

// The run's private root folder, created by the test main.
const std::filesystem::path& Root();

// Sets HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, QUELDA_WORK and
// QT_QPA_PLATFORM under Root(). Called once by the test main.
void Install();

// A fresh, empty folder under Root(), removed with everything in it when the
// object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Path of a file or folder inside, as a UTF-8 string.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string Str() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace TestEnv
