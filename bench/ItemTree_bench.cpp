// Loading and saving an item-tree text of 10,000 picture items and 10,000
// links. The links are items that find their two ends by Id when the tree
// has been read, as link arrows do; the load beside a plain read of the same
// file cut into lines. Reading a line of many attributes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/Low.h"
#include "items/Quelda.h"

namespace {

class TBenchPicture : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "BenchPicture"; }
  std::string_view ClassKind() const override { return StaticKind(); }
};

class TBenchLink : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "BenchLink"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  void TreeLoaded(TQuelda* Root) override {
    From = Root->FindById(Atrb.GetValue("from"));
    To = Root->FindById(Atrb.GetValue("to"));
  }
  TQuelda* From = nullptr;
  TQuelda* To = nullptr;
};

constexpr int kPictures = 10000;
constexpr int kLinks = 10000;

std::string Folder() {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/quelda_bench_XXXXXX";
    const char* made = mkdtemp(tmpl);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

TQueldaPtr BuildScene() {
  TQuelda::ResetRegistry();
  TQuelda::RegisterClass<TBenchPicture>();
  TQuelda::RegisterClass<TBenchLink>();
  auto root = TQuelda::New();
  root->SetFolder(Folder());
  root->SetScript("name(scene);size(4000,3000);");
  char buf[256];
  for (int i = 0; i < kPictures; ++i) {
    std::snprintf(buf, sizeof buf,
                  "name(p%05d);id(\"pic%05d.jpg\");size(320,240);posf(%d.25,%d.5);atrb(stem,\"s%d\");"
                  "file(\"pic%05d.jpg\");CreationTime(2024-05-01);",
                  i, i, i % 100 * 330, i / 100 * 250, i % 7, i);
    root->NewChild<TBenchPicture>(buf);
  }
  for (int i = 0; i < kLinks; ++i) {
    std::snprintf(buf, sizeof buf, "name(l%05d);atrb(from,\"pic%05d.jpg\");atrb(to,\"pic%05d.jpg\");facecol(9,9,9);",
                  i, i, (i * 7 + 1) % kPictures);
    root->NewChild<TBenchLink>(buf);
  }
  return root;
}

void BM_SaveTree(benchmark::State& state) {
  auto root = BuildScene();
  const std::string file = Folder() + "save.qld";
  for (auto _ : state) root->SaveTreeToFile(file);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_SaveTree)->Unit(benchmark::kMillisecond);

// The file BM_LoadTree reads, saved once.
const std::string& LoadFile() {
  static const std::string file = [] {
    const std::string name = Folder() + "load.qld";
    BuildScene()->SaveTreeToFile(name);
    return name;
  }();
  return file;
}

void BM_LoadTree(benchmark::State& state) {
  const std::string& file = LoadFile();
  BuildScene();  // the registry of the bench kinds
  for (auto _ : state) {
    auto root = TQuelda::New();
    root->LoadTreeFromFile(file);
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    auto* link = static_cast<TBenchLink*>(root->LastChild());
    if (!link->From || !link->To) state.SkipWithError("a link did not find its ends");
    root.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

// The floor beside it: the same file read whole and cut into lines (the CR
// of each CR LF taken off), which any reader of it does at least: as views
// (argument 0) or as a string per line (argument 1).
void BM_PlainLineSplit(benchmark::State& state) {
  const bool copies = state.range(0) != 0;
  const std::string& file = LoadFile();
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t r = ::read(fd, text.data() + got, text.size() - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    ::close(fd);
    std::vector<std::string_view> lines;
    std::vector<std::string> copied;
    const char* p = text.data();
    const char* const end = p + got;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = nl ? nl : end;
      const std::string_view line(p, static_cast<size_t>(stop > p && stop[-1] == '\r' ? stop - 1 - p : stop - p));
      if (copies)
        copied.emplace_back(line);
      else
        lines.push_back(line);
      p = stop + 1;
    }
    benchmark::DoNotOptimize(lines.data());
    benchmark::DoNotOptimize(copied.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_PlainLineSplit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One script line of many distinct atrb statements (a layout line of 10 MB
// holds some 770,000): each is found by name before it is set.
void BM_ScriptManyAttributes(benchmark::State& state) {
  std::string line;
  for (int64_t i = 0; i < state.range(0); ++i)
    line += "atrb(key" + std::to_string(i) + ",\"value " + std::to_string(i) + "\");";
  for (auto _ : state) {
    auto item = TQuelda::New();
    item->SetScript(line);
    benchmark::DoNotOptimize(item->Atrb.Count());
  }
  state.counters["bytes"] = static_cast<double>(line.size());
}
BENCHMARK(BM_ScriptManyAttributes)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
