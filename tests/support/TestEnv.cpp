/*
 * Builds a throwaway directory tree in the system's temporary folder and points the process
 * environment at it; child processes inherit that environment. The shared state is g_root, and its
 * being empty means nothing is installed: Root() then installs on first use, Install() returns
 * early once it is set, and RemoveRoot() clears it again. TempDir takes its folders from Root().
 */
#include "tests/support/TestEnv.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TestEnv {

namespace {
fs::path g_root;
std::atomic<int> g_counter{0};
} // namespace

const fs::path& Root() {
  if (g_root.empty()) Install();
  return g_root;
}

void Install() {
  if (!g_root.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "quelda-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  g_root = pattern;
  auto sub = [](const char* name) {
    fs::path p = g_root / name;
    fs::create_directories(p);
    return p.string();
  };
  setenv("HOME", sub("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", sub("home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", sub("home/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", sub("home/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", sub("runtime").c_str(), 1);
  // Replacing the mode drops group and other access, since XDG_RUNTIME_DIR must be 0700.
  fs::permissions(g_root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QUELDA_WORK", sub("velmoranwork").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void RemoveRoot() {
  if (g_root.empty()) return;
  std::error_code ec;
  fs::remove_all(g_root, ec);
  g_root.clear();
}

TempDir::TempDir() {
  // Process id plus counter keeps names distinct: process 4321 gets t4321-0, then t4321-1.
  path_ = Root() / ("t" + std::to_string(getpid()) + "-" + std::to_string(g_counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // Errors go to ec because a throw from a destructor would terminate the program.
  std::error_code ec;
  // Make everything writable again first, so read-only fixtures go too.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write fixture " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets failbit on s, yet str() still returns "".
  s << in.rdbuf();
  return s.str();
}

} // namespace TestEnv
