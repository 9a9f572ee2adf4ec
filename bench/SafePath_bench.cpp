// The check of a stored relative path, as every file(...) statement of a
// layout makes it: a plain name of a picture that is there, a name in a
// sub-folder that is not there yet, and a name reached through a symbolic
// link inside the folder (the only case that resolves the whole path). The
// floor beside them: one lstat of the joined path.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "foundation/SafePath.h"

namespace fs = std::filesystem;

namespace {

// A picture folder some levels down, with one picture, a sub-folder and a
// link to it. Made once, removed at exit.
const std::string& Folder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  std::string tmpl = (fs::temp_directory_path() / "quelda-safepath-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  folder = tmpl + "/home/user/pictures/pool";
  fs::create_directories(folder + "/sub");
  if (std::FILE* f = std::fopen((folder + "/pic00042.jpg").c_str(), "w")) std::fclose(f);
  fs::create_directory_symlink("sub", folder + "/alias");
  std::atexit([] { fs::remove_all(fs::path(folder).parent_path().parent_path().parent_path()); });
  return folder;
}

void Check(benchmark::State& State, const char* Rel) {
  const std::string& folder = Folder();
  std::string full;
  for (auto _ : State) {
    const bool ok = SafePath::ResolveInside(folder, Rel, full, "bench");
    benchmark::DoNotOptimize(ok);
    if (!ok) State.SkipWithError("refused");
  }
}

void BM_ExistingName(benchmark::State& State) { Check(State, "pic00042.jpg"); }
void BM_MissingInSubFolder(benchmark::State& State) { Check(State, "sub/new/pic.jpg"); }
void BM_ThroughALink(benchmark::State& State) { Check(State, "alias/pic.jpg"); }

void BM_LstatFloor(benchmark::State& State) {
  const std::string path = Folder() + "/pic00042.jpg";
  for (auto _ : State) {
    struct stat st {};
    benchmark::DoNotOptimize(::lstat(path.c_str(), &st));
  }
}

} // namespace

BENCHMARK(BM_ExistingName);
BENCHMARK(BM_MissingInSubFolder);
BENCHMARK(BM_ThroughALink);
BENCHMARK(BM_LstatFloor);

BENCHMARK_MAIN();
