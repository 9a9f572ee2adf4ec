// Growing a folder from a remote picture graph: the timer's growth step, the
// download of a leaf's picture (on a worker, one at a time, its reply taken
// by a later step), the pause between pictures, and the links and pruning
// that make the scene match the graph.
//
// A graph comes from a server the user does not control, so the names it
// gives are checked before anything is fetched, and a fetched file replaces
// the folder's copy only once it reads as a picture; a refresh that read no
// graph never prunes.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <vector>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoHttp.h"
#include "foundation/QldIoLog.h"
#include "foundation/SafePath.h"
#include "items/ImageCashFiles.h"
#include "items/QldLink.h"
#include "platform/HttpClient.h"

namespace {

using namespace FolderKinds;

// The extension of Name, lower-cased ASCII ("" when none).
std::string LowerExt(const std::string& Name) { return Low::LowerCase(QldIo::ExtractFileExt(Name)); }

// The first item of the scene under each Id, compared exactly: a leaf names
// one file of the folder, and names that differ only in case are other
// files. Built once, so a step that looks up many leaves walks the scene
// once.
class TIdIndex {
public:
  explicit TIdIndex(TQuelda* Root) : FRoot(Root) {}
  TQuelda* Find(const std::string& Id) {
    if (Id.empty()) return nullptr;
    if (!FBuilt) Build();
    const auto it = FItems.find(Id);
    return it == FItems.end() ? nullptr : it->second;
  }
  // The scene changed: built again at the next look.
  void Stale() { FBuilt = false; }

private:
  void Build() {
    FItems.clear();
    for (TQuelda* q = FRoot->NextInTree(FRoot); q; q = FRoot->NextInTree(q)) {
      std::string id = q->GetId();
      if (!id.empty()) FItems.try_emplace(std::move(id), q);
    }
    FBuilt = true;
  }
  TQuelda* FRoot;
  bool FBuilt = false;
  std::unordered_map<std::string, TQuelda*> FItems;
};

// The Ids of a graph's leaves and of their links' ends, each under a small
// number; Ids that differ only in ASCII case share one. Pairs of numbers
// stand for links, so a scene's links are looked up without strings.
class TIdNumbers {
public:
  static constexpr uint32_t None = UINT32_MAX;

  explicit TIdNumbers(std::pmr::memory_resource* Memory) : FNumbers(Memory) {}
  // The number of Id, a new one when it has none yet.
  uint32_t Add(std::string Id) {
    return FNumbers.try_emplace(std::move(Id), static_cast<uint32_t>(FNumbers.size())).first->second;
  }
  // The number of Id; None when it has none.
  uint32_t Find(std::string_view Id) const {
    const auto it = FNumbers.find(Id);
    return it == FNumbers.end() ? None : it->second;
  }
  size_t Count() const { return FNumbers.size(); }
  // A link from the Id numbered From to the one numbered To.
  static uint64_t Pair(uint32_t From, uint32_t To) { return uint64_t{From} << 32 | To; }

private:
  std::pmr::unordered_map<std::string, uint32_t, Low::TFoldedHash, Low::TSameText> FNumbers;
};

// The numbers of the scene's items' Ids, each worked out once (a picture's
// Id comes from its file name) while the scene stands.
class TItemNumbers {
public:
  TItemNumbers(const TIdNumbers& Numbers, std::pmr::memory_resource* Memory) : FNumbers(Numbers), FItems(Memory) {}
  uint32_t Of(const TQuelda* Item) {
    const auto [it, added] = FItems.try_emplace(Item, TIdNumbers::None);
    if (added) it->second = FNumbers.Find(Item->GetId());
    return it->second;
  }

private:
  const TIdNumbers& FNumbers;
  std::pmr::unordered_map<const TQuelda*, uint32_t> FItems;
};

// The ends of links by the graph nodes their sockets hold: for each node,
// whether it is an item's (as TQldLink::GetLinkFrom tells) and the number
// of that item's Id, each worked out once. Most items end several links,
// and a link whose ends were seen reaches no further than its sockets.
template <typename TNumberOf>
class TEndNumbers {
public:
  // NumberOf(Item): the number of the Id of an item.
  TEndNumbers(TNumberOf NumberOf, std::pmr::memory_resource* Memory) : FNumberOf(std::move(NumberOf)), FEnds(Memory) {}
  // The link from one item to another as a pair of Id numbers (None when
  // either has no number); false when Link does not join two items.
  bool PairOf(const TQldLink* Link, uint64_t& Pair) {
    if (!Link->IsConnected()) return false;
    const TEnd from = End(Link->Connector->FromNode());
    const TEnd to = End(Link->Connector->ToNode());
    if (!from.Item || !to.Item) return false;
    Pair = from.Number == TIdNumbers::None || to.Number == TIdNumbers::None ? None
                                                                             : TIdNumbers::Pair(from.Number, to.Number);
    return true;
  }
  static constexpr uint64_t None = UINT64_MAX;

private:
  struct TEnd {
    bool Item = false;
    uint32_t Number = TIdNumbers::None;
  };
  TEnd End(const TNode* Node) {
    const auto [it, added] = FEnds.try_emplace(Node);
    if (added) {
      if (const TQuelda* item = TQldNode::ItemOf(Node)) it->second = TEnd{true, FNumberOf(item)};
    }
    return it->second;
  }
  TNumberOf FNumberOf;
  std::pmr::unordered_map<const TNode*, TEnd> FEnds;
};

// Visit(Item) for each item below Top in pre-order, Visit changing nothing
// of the tree. A large scene lies far beyond the caches: the next item's
// first bytes (its type and tree links) are fetched while Visit looks at
// the one before.
template <typename TVisit>
void ForEachBelow(TQuelda* Top, TVisit&& Visit) {
  for (TQuelda *q = Top->NextInTree(Top), *next = nullptr; q; q = next) {
    next = Top->NextInTree(q);
    if (next) __builtin_prefetch(next);
    Visit(q);
  }
}

// The hidden file a leaf's picture is fetched into, named for the kind the
// reader tells by its extension.
std::string TempNameFor(const std::string& Name) {
  const std::string ext = LowerExt(Name);
  return std::string(".quelda-fetch") + (ext == ".jpeg" ? ".jpg" : ext);
}

} // namespace

bool TFolderView2::IsLeafPictureName(std::string_view Name) {
  if (!SafePath::IsPlainFileName(Name)) return false;
  const std::string ext = LowerExt(std::string(Name));
  return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp";
}

bool TFolderView2::GrowStep(int32_t& Delay) {
  if (GraphFetch) {
    Delay = 0;
    return true;
  }
  return GrowOneLeaf(Delay);
}

bool TFolderView2::GrowOneLeaf(int32_t& Delay) {
  Delay = 0;
  bool added = false;
  bool replaced = false;
  TQuelda* container = Leaves.get();
  if (LeafFetch) {
    // One fetch at a time: its reply first, when it came.
    if (!LeafFetch->Done()) return true;
    if (TakeLeafFetch(replaced)) {
      added = true;
      Delay = GrowthDelay() + (AnimatedLinking ? 5 : 0);
      if (Delay > 0) return true;
    }
  }
  // On after the leaf the walk last reached (from the top when it went).
  TIdIndex scene(Root.get());
  TQuelda* from = FGrowLeaf.Get();
  if (!from || from->Parent() != container) from = container;  // leaves are the container's children
  for (TQuelda* leaf = container->NextInTree(from); leaf; leaf = container->NextInTree(leaf)) {
    if (leaf->Name != "leaf" || leaf->Grown) continue;
    leaf->Grown = true;
    FGrowLeaf = leaf;
    const std::string id = leaf->GetId();
    if (!IsLeafPictureName(id)) {
      QldIo::LogLine("growth: a leaf that names no picture passed over: \"" + QldIo::Excerpt(id) + "\"");
      continue;
    }
    if (TQuelda* p = scene.Find(id)) {
      if (p->CreationTime == leaf->CreationTime) {
        p->Description = leaf->Description;
        continue;
      }
      TQuelda::DeleteItem(p);
      PurgeDanglingLinks();
      scene.Stale();
      replaced = true;
    }
    std::error_code ec;
    if (replaced || !std::filesystem::exists(InFolder(id), ec)) {
      // Fetched on a worker; a later step takes the reply.
      std::string temp;
      if (std::unique_ptr<QldIo::TFetchTask> task = StartLeafDownload(id, temp)) {
        LeafFetch = std::move(task);
        FLeafFetchFor = TLeafFetchFor{TQueldaRef(leaf), Folder, id, temp, replaced, replaced};
        return true;
      }
    }
    if (PlaceLeafPicture(leaf, replaced, false)) {
      scene.Stale();
      added = true;
      Delay = GrowthDelay() + (AnimatedLinking ? 5 : 0);
      if (Delay > 0) break;
    }
  }
  return added;
}

TQuelda* TFolderView2::AddLeafPicture(TQuelda* Leaf, bool Force) {
  if (!Leaf || Folder.empty()) return nullptr;
  const std::string id = Leaf->GetId();
  if (!IsLeafPictureName(id)) return nullptr;
  std::error_code ec;
  const bool downloaded = (Force || !std::filesystem::exists(InFolder(id), ec)) && DownloadLeafPicture(id);
  return PlaceLeafPicture(Leaf, Force, downloaded);
}

TQuelda* TFolderView2::PlaceLeafPicture(TQuelda* Leaf, bool Force, bool Downloaded) {
  if (!Leaf || Folder.empty()) return nullptr;
  const std::string id = Leaf->GetId();
  if (!IsLeafPictureName(id)) return nullptr;
  const std::string file = InFolder(id);
  AnimatedLinking = (Downloaded && AnimateNewLinks && !ArrangedAnew) || ForceLinkAnimation;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  TQuelda* picture = AddPictureItem(file);
  if (!picture || (Force && !Downloaded)) return nullptr;
  picture->CreationTime = Leaf->CreationTime;
  picture->Description = Leaf->Description;
  const TQueldaRef added(picture);
  for (const TQuelda* source : QldDrafter::GetLinkSources(Leaf)) {
    const std::string from = source->GetId();
    if (!FindLinkByIds(from, id)) LinkByIds(from, id);
  }
  return added.Get();
}

bool TFolderView2::DownloadLeafPicture(const std::string& Name) {
  std::string temp;
  const std::unique_ptr<QldIo::TFetchTask> task = StartLeafDownload(Name, temp);
  if (!task) return false;
  task->Wait();
  return StoreLeafDownload(*task, Name, temp);
}

std::unique_ptr<QldIo::TFetchTask> TFolderView2::StartLeafDownload(const std::string& Name, std::string& Temp) {
  if (Folder.empty() || !IsLeafPictureName(Name)) {
    QldIo::LogLine("growth: no picture fetched for \"" + QldIo::Excerpt(Name) + "\"");
    return nullptr;
  }
  std::string remote = Name;
  if (LowerCaseLeafNames) {
    const std::string ext = QldIo::ExtractFileExt(Name);
    remote = Name.substr(0, Name.size() - ext.size()) + Low::LowerCase(ext);
  }
  Temp = InFolder(TempNameFor(Name));
  // Only what this fetch writes may be taken for the picture.
  std::remove(Temp.c_str());
  // The worker reads what came as a picture of its kind: nothing but that
  // file is touched off the window's thread.
  auto readsAsPicture = [](const std::string& File) -> std::string {
    const ImageCash::TPictureLoad read = ImageCash::ReadPicture(File, {});
    return read.Map ? std::string() : (read.Error.empty() ? std::string("no picture") : read.Error);
  };
  return std::make_unique<QldIo::TFetchTask>(GraphBaseUrl + Http::PercentEncode(remote, false), Temp, false, 0,
                                             readsAsPicture);
}

bool TFolderView2::StoreLeafDownload(QldIo::TFetchTask& Task, const std::string& Name, const std::string& Temp) {
  const std::string shown = QldIo::UrlWithoutCredentials(Task.URL());
  QldIo::TFetchTask::TReply reply = Task.Take();
  reply.Content.clear();
  bool stored = false;
  if (!reply.Error.empty()) {
    QldIo::LogLine("growth: the picture not stored: " + reply.Error);
  } else if (!reply.Ok) {
    // The fetch logged why.
  } else if (!reply.Refused.empty()) {
    QldIo::LogLine("growth: not a picture, not taken: " + shown + " (" + QldIo::Excerpt(reply.Refused) + ")");
  } else {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(Temp, ec)) {
      QldIo::LogLine("growth: an empty picture not taken: " + shown);
    } else {
      const std::string target = Temp.substr(0, Temp.rfind('/') + 1) + Name;
      try {
        QldIo::RetryTransient([&] { return std::rename(Temp.c_str(), target.c_str()) == 0 ? 0 : errno; }, target,
                              "rename", 100, 500);
        stored = true;
      } catch (const std::exception& e) {
        QldIo::LogLine(std::string("growth: the picture not stored: ") + e.what());
      }
    }
  }
  if (!stored) std::remove(Temp.c_str());
  return stored;
}

TQuelda* TFolderView2::TakeLeafFetch(bool& Replaced) {
  std::unique_ptr<QldIo::TFetchTask> task = std::move(LeafFetch);
  const TLeafFetchFor fetch = std::exchange(FLeafFetchFor, TLeafFetchFor{});
  Replaced = fetch.Replaced;
  if (!task) return nullptr;
  const bool stored = StoreLeafDownload(*task, fetch.Name, fetch.Temp);
  TQuelda* leaf = fetch.Leaf.Get();
  if (Folder != fetch.Folder || !leaf || leaf->Parent() != Leaves.get()) {
    QldIo::LogLine("growth: a fetched picture not placed, its folder or leaf went meanwhile: " + fetch.Folder +
                   "/" + fetch.Name);
    return nullptr;
  }
  return PlaceLeafPicture(leaf, fetch.Force, stored);
}

void TFolderView2::DropLeafFetch() {
  if (!LeafFetch) return;
  LeafFetch.reset();  // cancels the transfer and waits for the worker
  std::remove(FLeafFetchFor.Temp.c_str());
  FLeafFetchFor = TLeafFetchFor{};
}

int32_t TFolderView2::GrowthDelay() {
  int32_t pictures = 0, links = 0;
  CountPicturesAndLinks(pictures, links);
  int32_t delay = 0;
  switch (Low::Random(5)) {
    case 0: delay = Low::Random(20); break;
    case 1: delay = Low::Random(8); break;
    case 4: delay = Low::Random(3); break;
    default: break;
  }
  if (pictures <= 1) delay += 70;
  else if (pictures == 2) delay += 40;
  else if (pictures <= 30) delay += Low::Random(50 / pictures);
  return delay;
}

void TFolderView2::ClearLeaves() {
  DropLeafFetch();
  Leaves->DeleteChildren();
  GraphRead = false;
}

void TFolderView2::PruneToLeaves() {
  if (GraphFetch) {
    FPruneOnRead = true;
    return;
  }
  if (!GraphRead) {
    QldIo::LogLine("growth: no graph read in this refresh, the scene is not pruned");
    return;
  }
  PruneScene();
}

void TFolderView2::PruneScene() {
  // The tables below live only for the call: their entries come from one
  // arena, freed together.
  std::pmr::monotonic_buffer_resource arena;
  // The leaves' Ids and the Id pairs of their links, numbered.
  TIdNumbers numbers(&arena);
  std::vector<uint32_t> leafNumbers;
  std::pmr::unordered_set<uint64_t> leafLinks(&arena);
  TEndNumbers leafEnds([&numbers](const TQuelda* Item) { return numbers.Add(Item->GetId()); }, &arena);
  ForEachBelow(Leaves.get(), [&](const TQuelda* q) {
    uint64_t pair = 0;
    if (q->Name == "leaf")
      leafNumbers.push_back(numbers.Add(q->GetId()));
    else if (const TQldLink* link = AsLink(q); link && leafEnds.PairOf(link, pair))
      leafLinks.insert(pair);
  });
  std::vector<bool> isLeaf(numbers.Count(), false);
  for (const uint32_t n : leafNumbers) isLeaf[n] = true;
  // One walk of the scene: the pictures the graph lost, and whether the
  // graph links the ends of each link. A picture's Id is worked out from its
  // file: once per picture, kept for its links. Nothing goes before the
  // walk ends, so the links are held by plain pointers meanwhile.
  TItemNumbers items(numbers, &arena);
  auto numberOf = [&items](const TQuelda* Item) { return items.Of(Item); };
  TEndNumbers ends(numberOf, &arena);
  auto graphLinks = [&leafLinks](auto& Ends, const TQuelda* Link) {
    uint64_t pair = 0;
    return Ends.PairOf(static_cast<const TQldLink*>(Link), pair) && leafLinks.count(pair) > 0;
  };
  std::vector<TQueldaRef> pictures;
  std::vector<std::pair<TQuelda*, bool>> links;
  ForEachBelow(Root.get(), [&](TQuelda* q) {
    if (AsLink(q)) {
      links.emplace_back(q, graphLinks(ends, q));
    } else if (IsPictureLike(q)) {
      const uint32_t n = items.Of(q);
      if (n == TIdNumbers::None || !isLeaf[n]) pictures.emplace_back(q);
    }
  });
  TQuelda* mat = FloatingMat();
  auto remove = [mat](const TQueldaRef& Item) {
    if (!Item) return;
    TQuelda::DeleteItem(Item.Get());
    if (mat) mat->Invalidate();
  };
  // A link stays only between two items the graph links: one that loses an
  // end with the pictures (the dangling links) goes with the others. Every
  // link to look at is held by a reference before anything goes, as one
  // item may take others with it.
  std::vector<TQueldaRef> unlinked;
  if (pictures.empty()) {
    for (const auto& [link, linked] : links)
      if (!linked) unlinked.emplace_back(link);
    for (const TQueldaRef& link : unlinked) remove(link);
    return;
  }
  for (const auto& entry : links) unlinked.emplace_back(entry.first);
  for (const TQueldaRef& item : pictures) remove(item);
  // The ends are looked at again: the nodes of the pictures that went are
  // no more.
  TEndNumbers after(numberOf, &arena);
  for (const TQueldaRef& link : unlinked)
    if (link && !graphLinks(after, link.Get())) remove(link);
}

void TFolderView2::LinkLeaves() {
  // The tables below live only for the call: their entries come from one
  // arena, freed together.
  std::pmr::monotonic_buffer_resource arena;
  // The links of the leaves, by their ends' Id numbers.
  TIdNumbers numbers(&arena);
  std::vector<std::pair<uint64_t, const TQldLink*>> wanted;
  TEndNumbers leafEnds([&numbers](const TQuelda* Item) { return numbers.Add(Item->GetId()); }, &arena);
  ForEachBelow(Leaves.get(), [&](const TQuelda* q) {
    uint64_t pair = 0;
    if (const TQldLink* link = AsLink(q); link && leafEnds.PairOf(link, pair)) wanted.emplace_back(pair, link);
  });
  // The scene's links among them.
  std::pmr::unordered_set<uint64_t> present(&arena);
  TItemNumbers items(numbers, &arena);
  TEndNumbers ends([&items](const TQuelda* Item) { return items.Of(Item); }, &arena);
  ForEachBelow(Root.get(), [&](const TQuelda* q) {
    uint64_t pair = 0;
    if (const TQldLink* link = AsLink(q); link && ends.PairOf(link, pair) && pair != ends.None) present.insert(pair);
  });
  // The Ids of the links the scene lacks, taken before linking: whoever
  // hears of a new link may change the leaves.
  std::vector<std::tuple<uint64_t, std::string, std::string>> missing;
  for (const auto& [pair, link] : wanted)
    if (!present.count(pair)) missing.emplace_back(pair, link->GetLinkFrom()->GetId(), link->GetLinkTo()->GetId());
  TQuelda* mat = FloatingMat();
  for (const auto& [pair, from, to] : missing) {
    if (present.count(pair) || !LinkByIds(from, to)) continue;
    if (mat) mat->Invalidate();
    present.insert(pair);
  }
}
