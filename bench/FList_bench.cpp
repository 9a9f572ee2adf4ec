// Scanning a picture folder of 10,000 files with the canvas's five masks,
// side by side with a bare readdir loop over the same folder (the floor: it
// only counts names) and a readdir loop that also stats every entry; again
// on a folder whose names share a long first part.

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

// The two folders: short camera names ("IMG_01234.jpg") and names that
// share a long first part ("DSC_20240305_101234.jpg").
enum TNames { kShort, kLongPrefix };
constexpr const char* kPatterns[] = {"IMG_%05d", "DSC_20240305_1%05d"};

// A folder of 10,000 files named by the pattern (printf, one number): mostly
// pictures of the four kinds, some item files and some text that no mask
// takes. Made once per kind of names, removed at exit.
const std::string& Folder(TNames Names) {
  static std::string folders[2];
  std::string& folder = folders[Names];
  if (!folder.empty()) return folder;
  std::string tmpl = (fs::temp_directory_path() / "quelda-flist-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  static const char* kExts[] = {".jpg", ".JPG", ".png", ".jpeg", ".bmp", ".jpg", ".png", ".quelde", ".txt", ".jpg"};
  for (int i = 0; i < kFiles; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, kPatterns[Names], (i * 7919) % 100000);
    const int fd = ::open((tmpl + "/" + name + kExts[i % 10]).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    ::close(fd);
  }
  static const bool cleanup = std::atexit([] {
    for (const std::string& f : folders)
      if (!f.empty()) fs::remove_all(f);
  }) == 0;
  (void)cleanup;
  folder = tmpl;
  return folder;
}

void BareReaddir(benchmark::State& state, const std::string& folder) {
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
void BM_BareReaddir(benchmark::State& state) { BareReaddir(state, Folder(kShort)); }
void BM_BareReaddir_LongPrefix(benchmark::State& state) { BareReaddir(state, Folder(kLongPrefix)); }
BENCHMARK(BM_BareReaddir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReaddir_LongPrefix)->Unit(benchmark::kMillisecond);

void BM_ReaddirAndStat(benchmark::State& state) {
  const std::string& folder = Folder(kShort);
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

void FiveMasks(benchmark::State& state, const std::string& folder) {
  TFileList list;
  list.SetDirectory(folder);
  list.Masks = {"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.quelde"};
  list.SetFileType({TFileAttr::ftReadOnly, TFileAttr::ftArchive, TFileAttr::ftNormal});
  for (auto _ : state) {
    list.Update();
    benchmark::DoNotOptimize(list.Items().size());
  }
  state.counters["listed"] = static_cast<double>(list.Items().size());
  state.SetItemsProcessed(state.iterations() * kFiles);
}
void BM_TFileListFiveMasks(benchmark::State& state) { FiveMasks(state, Folder(kShort)); }
void BM_TFileListFiveMasks_LongPrefix(benchmark::State& state) { FiveMasks(state, Folder(kLongPrefix)); }
BENCHMARK(BM_TFileListFiveMasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TFileListFiveMasks_LongPrefix)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
