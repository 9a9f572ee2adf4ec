/*
 * Builds folder paths from environment variables, falling back to defaults when a variable is
 * unset or empty. The variables are read again on each call, and no folder is created or checked
 * for existence. The program's own location comes from /proc/self/exe instead.
 */
#include "platform/WorkFolders.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace WorkFolders {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() {
  std::string h = Env("HOME");
  if (!h.empty()) return h;
  // The result is copied into a string at once, since getpwuid may reuse its storage on the next
  // call.
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}

// The size test keeps the root folder "/" from becoming an empty string.
std::string StripSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The absolute entries of a colon-separated list, else of Default.
std::vector<std::string> PathList(const char* Name, const char* Default) {
  std::string list = Env(Name);
  if (list.empty()) list = Default;
  std::vector<std::string> out;
  size_t start = 0;
  // The last entry sets start to list.size() + 1, which ends the loop. A list of "/a::b:/c/"
  // yields "/a" and "/c", the empty and the relative entry being dropped.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') out.push_back(StripSlash(dir));
    start = end + 1;
  }
  return out;
}

} // namespace

std::string WorkFolder() {
  std::string w = Env("QUELDA_WORK");
  return StripSlash(w.empty() ? Home() + "/velmoranwork" : w);
}

std::string DataHome() {
  std::string d = Env("XDG_DATA_HOME");
  return StripSlash(d.empty() ? Home() + "/.local/share" : d);
}

std::string AppDataFolder() { return DataHome() + "/Quelda"; }

std::string ConfigHome() {
  std::string d = Env("XDG_CONFIG_HOME");
  return StripSlash(d.empty() ? Home() + "/.config" : d);
}

std::vector<std::string> ConfigDirs() { return PathList("XDG_CONFIG_DIRS", "/etc/xdg"); }

std::vector<std::string> DataDirs() { return PathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"); }

std::string SettingsFolder() { return ConfigHome() + "/ORMIELAB"; }

std::string PoolsFolder() { return StripSlash(Home()) + "/dodovadore"; }

std::string ProgramFile() {
  // With an error code given, a failed read does not throw; it yields an empty path, on which
  // ProgramFolder falls back to the current folder.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string ProgramFolder() {
  const std::string exe = ProgramFile();
  std::error_code ec;
  if (exe.empty()) return std::filesystem::current_path(ec).string();
  return std::filesystem::path(exe).parent_path().string();
}

} // namespace WorkFolders
