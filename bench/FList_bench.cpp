// Scanning a picture folder of 10,000 files with the canvas's five masks,
// side by side with a bare readdir loop over the same folder (the floor: it
// only counts names) and a readdir loop that also stats every entry.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FList.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;

// A folder of 10,000 files: mostly pictures of the four kinds, some item
// files and some text that no mask takes. Made once, removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string tmpl = (fs::temp_directory_path() / "quelda-flist-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    static const char* kExts[] = {".jpg", ".JPG", ".png", ".jpeg", ".bmp", ".jpg", ".png", ".quelde", ".txt", ".jpg"};
    for (int i = 0; i < kFiles; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/IMG_%05d%s", (i * 7919) % 100000, kExts[i % 10]);
      const int fd = ::open((tmpl + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      if (fd < 0) std::abort();
      ::close(fd);
    }
    std::atexit([] { fs::remove_all(Folder()); });
    return tmpl;
  }();
  return folder;
}

void BM_BareReaddir(benchmark::State& state) {
  const std::string& folder = Folder();
  for (auto _ : state) {
    DIR* d = ::opendir(folder.c_str());
    int64_t n = 0;
    while (const dirent* e = ::readdir(d)) {
      benchmark::DoNotOptimize(e->d_name[0]);
      ++n;
    }
    ::closedir(d);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_BareReaddir)->Unit(benchmark::kMillisecond);

void BM_ReaddirAndStat(benchmark::State& state) {
  const std::string& folder = Folder();
  for (auto _ : state) {
    DIR* d = ::opendir(folder.c_str());
    const int fd = ::dirfd(d);
    int64_t bytes = 0;
    while (const dirent* e = ::readdir(d)) {
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, 0) == 0) bytes += st.st_size;
    }
    ::closedir(d);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReaddirAndStat)->Unit(benchmark::kMillisecond);

void BM_TFileListFiveMasks(benchmark::State& state) {
  TFileList list;
  list.SetDirectory(Folder());
  list.Masks = {"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.quelde"};
  list.SetFileType({TFileAttr::ftReadOnly, TFileAttr::ftArchive, TFileAttr::ftNormal});
  for (auto _ : state) {
    list.Update();
    benchmark::DoNotOptimize(list.Items().size());
  }
  state.counters["listed"] = static_cast<double>(list.Items().size());
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_TFileListFiveMasks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
