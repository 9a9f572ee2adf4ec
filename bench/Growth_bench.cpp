// Pruning a scene to the leaves of a remote graph and linking the leaves,
// over 5,000 pictures and 5,000 links that the graph holds too (the steady
// state of every refresh), beside the peer:
//
//   BM_PruneToLeaves      the scene walked, each picture-like item and link
//                         looked up among the leaves' Ids and Id pairs
//   BM_LinkLeaves         each link of the leaves looked up in the scene
//   BM_HashSetWalk_Plain  the peer: the same Ids and Id pairs (prepared
//                         beforehand as strings) put in hash sets and every
//                         Id and pair of the scene looked up in them
//   BM_GrowMissingPictures  growth over a graph of 5,000 leaves whose
//                         pictures the server (a loopback port nothing
//                         listens on) never has, step by step as the timer
//                         takes them, each leaf's fetch waited for between
//                         steps: counters give the longest step (what one
//                         timer pass is held) and the steps taken
//
// The folder of small pictures is made once under the temporary folder.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/NoControl.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"
#include "items/QldDrafter.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/SimpleQuelde.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 5000;

std::string PictureName(int I) {
  char name[32];
  std::snprintf(name, sizeof name, "Leaf%05d.png", I);
  return name;
}

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string dir = (fs::temp_directory_path() / "quelda-bench-growth").string();
    const std::string done = dir + "/.complete";
    if (fs::exists(done)) return dir;
    fs::create_directories(dir);
    TPixelMapRGB map;
    map.SetSize(8, 6);
    for (int i = 0; i < kPictures; ++i) {
      map.SetColor(static_cast<TColor>(0x102030 + i * 7));
      map.Clear();
      if (!QldIo::SavePixelMap(map, dir + "/" + PictureName(i))) std::abort();
    }
    QldIo::WriteStringToFile("", done);
    return dir;
  }();
  return folder;
}

// The link I: from picture I - 1 to I, and the last one across.
std::pair<int, int> LinkEnds(int I) { return I == 0 ? std::pair{0, kPictures / 2} : std::pair{I - 1, I}; }

// A scene of every picture with its links, and the leaves of a graph that
// holds the same.
TFolderView2& View() {
  static std::unique_ptr<TFolderView2> view = [] {
    TQuelda::ResetRegistry();
    QldDrafter::RegisterClasses();
    SimpleQuelde::RegisterClasses();
    QldVirtualImg::RegisterClasses();
    auto v = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    v->Folder = Folder();
    v->ResetCanvas();
    v->GridColumns = 100;
    std::vector<TQuelda*> pictures, leaves;
    for (int i = 0; i < kPictures; ++i) {
      pictures.push_back(v->AddPictureItem(Folder() + "/" + PictureName(i)));
      TQuelda* leaf = v->Leaves->NewChild<TQuelda>();
      leaf->Name = "leaf";
      leaf->SetId(Low::LowerCase(PictureName(i)));
      leaves.push_back(leaf);
    }
    for (int i = 0; i < kPictures; ++i) {
      const auto [from, to] = LinkEnds(i);
      v->CreateLink(pictures[from], pictures[to]);
      auto* link = v->Leaves->NewChild<TQldLink>();
      link->Name = "link";
      link->Connect(leaves[from], leaves[to]);
    }
    v->GraphRead = true;
    return v;
  }();
  return *view;
}

void BM_PruneToLeaves(benchmark::State& State) {
  TFolderView2& v = View();
  int32_t pictures = 0, links = 0;
  for (auto _ : State) v.PruneToLeaves();
  v.CountPicturesAndLinks(pictures, links);
  if (pictures != kPictures || links != kPictures) State.SkipWithError("the prune took what the graph holds");
}
BENCHMARK(BM_PruneToLeaves)->Unit(benchmark::kMillisecond);

void BM_LinkLeaves(benchmark::State& State) {
  TFolderView2& v = View();
  for (auto _ : State) v.LinkLeaves();
  int32_t pictures = 0, links = 0;
  v.CountPicturesAndLinks(pictures, links);
  if (links != kPictures) State.SkipWithError("links were made twice");
}
BENCHMARK(BM_LinkLeaves)->Unit(benchmark::kMillisecond);

struct TPairHash {
  size_t operator()(const std::pair<std::string, std::string>& P) const noexcept {
    return std::hash<std::string>{}(P.first) * 31 + std::hash<std::string>{}(P.second);
  }
};

// A loopback port that nothing listens on.
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

void BM_GrowMissingPictures(benchmark::State& State) {
  const std::string folder = (fs::temp_directory_path() / "quelda-bench-growth-missing").string();
  fs::create_directories(folder);
  double longest = 0;
  int64_t steps = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto v = std::make_unique<TFolderView2>(std::make_unique<TNoControl>(), nullptr, nullptr);
    v->Folder = folder;
    v->ResetCanvas();
    v->GraphBaseUrl = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    for (int i = 0; i < kPictures; ++i) {
      TQuelda* leaf = v->Leaves->NewChild<TQuelda>();
      leaf->Name = "leaf";
      leaf->SetId(PictureName(i));
    }
    State.ResumeTiming();
    int32_t delay = 0;
    for (;;) {
      if (v->LeafFetch) v->LeafFetch->Wait();
      const auto t0 = std::chrono::steady_clock::now();
      const bool grew = v->GrowStep(delay);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (!grew) break;
      ++steps;
    }
  }
  State.counters["longest_step_ms"] = longest;
  State.counters["steps"] = static_cast<double>(steps) / static_cast<double>(State.iterations());
}
BENCHMARK(BM_GrowMissingPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HashSetWalk_Plain(benchmark::State& State) {
  std::vector<std::string> ids;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < kPictures; ++i) ids.push_back(Low::UpperCase(PictureName(i)));
  for (int i = 0; i < kPictures; ++i) pairs.emplace_back(ids[LinkEnds(i).first], ids[LinkEnds(i).second]);
  for (auto _ : State) {
    std::unordered_set<std::string> leafIds(ids.begin(), ids.end());
    std::unordered_set<std::pair<std::string, std::string>, TPairHash> leafPairs(pairs.begin(), pairs.end());
    size_t found = 0;
    for (const std::string& id : ids) found += leafIds.count(Low::UpperCase(id));
    for (const auto& p : pairs) found += leafPairs.count({Low::UpperCase(p.first), Low::UpperCase(p.second)});
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_HashSetWalk_Plain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
