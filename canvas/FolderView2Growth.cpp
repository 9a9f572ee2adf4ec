// Growing a folder from a remote picture graph: the timer's growth step, the
// download of a leaf's picture, the pause between pictures, and the links
// and pruning that make the scene match the graph.
//
// A graph comes from a server the user does not control, so the names it
// gives are checked before anything is fetched, and a fetched file replaces
// the folder's copy only once it reads as a picture; a refresh that read no
// graph never prunes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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

// The first item of the scene under each Id, exactly and ignoring case, as
// TQuelda::FindById finds it: built once, so a step that looks up many
// leaves walks the scene once.
class TIdIndex {
public:
  explicit TIdIndex(TQuelda* Root) : FRoot(Root) {}
  TQuelda* Find(const std::string& Id) {
    if (Id.empty()) return nullptr;
    if (!FBuilt) Build();
    if (const auto it = FExact.find(Id); it != FExact.end()) return it->second;
    const auto it = FFolded.find(Low::UpperCase(Id));
    return it == FFolded.end() ? nullptr : it->second;
  }
  // The scene changed: built again at the next look.
  void Stale() { FBuilt = false; }

private:
  void Build() {
    FExact.clear();
    FFolded.clear();
    for (TQuelda* q = FRoot->NextInTree(FRoot); q; q = FRoot->NextInTree(q)) {
      const std::string id = q->GetId();
      if (id.empty()) continue;
      FExact.try_emplace(id, q);
      FFolded.try_emplace(Low::UpperCase(id), q);
    }
    FBuilt = true;
  }
  TQuelda* FRoot;
  bool FBuilt = false;
  std::unordered_map<std::string, TQuelda*> FExact;
  std::unordered_map<std::string, TQuelda*> FFolded;
};

// Ids compared ignoring ASCII case, without upper-cased copies.
uint64_t FoldHash(std::string_view S, uint64_t H = 1469598103934665603ULL) {
  for (const char ch : S) {
    const auto c = static_cast<unsigned char>(ch);
    H = (H ^ (c >= 'a' && c <= 'z' ? c - 32 : c)) * 1099511628211ULL;
  }
  return H;
}
struct TFoldHash {
  size_t operator()(const std::string& S) const noexcept { return FoldHash(S); }
  size_t operator()(const std::pair<std::string, std::string>& P) const noexcept {
    return FoldHash(P.second, FoldHash(P.first) * 31);
  }
};
struct TFoldEqual {
  bool operator()(const std::string& A, const std::string& B) const { return Low::SameText(A, B); }
  bool operator()(const std::pair<std::string, std::string>& A, const std::pair<std::string, std::string>& B) const {
    return Low::SameText(A.first, B.first) && Low::SameText(A.second, B.second);
  }
};
using TIds = std::unordered_set<std::string, TFoldHash, TFoldEqual>;
using TIdPairs = std::unordered_set<std::pair<std::string, std::string>, TFoldHash, TFoldEqual>;

// The Ids of the items seen, each worked out once (a picture's comes from
// its file name), while the scene stands.
class TIdCache {
public:
  const std::string& Of(const TQuelda* Item) {
    auto it = FIds.find(Item);
    if (it == FIds.end()) it = FIds.emplace(Item, Item->GetId()).first;
    return it->second;
  }

private:
  std::unordered_map<const TQuelda*, std::string> FIds;
};

const TQldLink* ConnectedLink(const TQuelda* Item) {
  const auto* link = dynamic_cast<const TQldLink*>(Item);
  return link && link->GetLinkFrom() && link->GetLinkTo() ? link : nullptr;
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
  TIdIndex scene(Root.get());
  TQuelda* container = Leaves.get();
  for (TQuelda* leaf = container->NextInTree(container); leaf; leaf = container->NextInTree(leaf)) {
    if (leaf->Name != "leaf" || leaf->Grown) continue;
    leaf->Grown = true;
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
    if (AddLeafPicture(leaf, replaced)) {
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
  const std::string file = InFolder(id);
  std::error_code ec;
  bool downloaded = false;
  if (Force || !std::filesystem::exists(file, ec)) downloaded = DownloadLeafPicture(id);
  AnimatedLinking = (downloaded && AnimateNewLinks && !ArrangedAnew) || ForceLinkAnimation;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  TQuelda* picture = AddPictureItem(file);
  if (!picture || (Force && !downloaded)) return nullptr;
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
  if (Folder.empty() || !IsLeafPictureName(Name)) {
    QldIo::LogLine("growth: no picture fetched for \"" + QldIo::Excerpt(Name) + "\"");
    return false;
  }
  std::string remote = Name;
  if (LowerCaseLeafNames) {
    const std::string ext = QldIo::ExtractFileExt(Name);
    remote = Name.substr(0, Name.size() - ext.size()) + Low::LowerCase(ext);
  }
  const std::string url = GraphBaseUrl + Http::PercentEncode(remote, false);
  const std::string shown = QldIo::UrlWithoutCredentials(url);
  std::string body;
  if (!QldIo::HttpFetch(url, std::string(), body, false)) return false;  // the fetch logs why
  if (body.empty()) {
    QldIo::LogLine("growth: an empty picture not taken: " + shown);
    return false;
  }
  const std::string temp = InFolder(TempNameFor(Name));
  const std::string target = InFolder(Name);
  try {
    QldIo::WriteStringToFile(body, temp);
    body.clear();
    const ImageCash::TPictureLoad read = ImageCash::ReadPicture(temp, {});
    if (!read.Map) {
      QldIo::LogLine("growth: not a picture, not taken: " + shown + " (" + QldIo::Excerpt(read.Error) + ")");
      std::remove(temp.c_str());
      return false;
    }
    QldIo::RetryTransient([&] { return std::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno; }, target,
                          "rename", 100, 500);
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("growth: the picture not stored: ") + e.what());
    std::remove(temp.c_str());
    return false;
  }
  return true;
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
  // The leaves' Ids and the Id pairs of their links.
  TQuelda* container = Leaves.get();
  TIds leafIds;
  TIdPairs leafLinks;
  for (TQuelda* q = container->NextInTree(container); q; q = container->NextInTree(q)) {
    if (q->Name == "leaf")
      leafIds.insert(q->GetId());
    else if (const TQldLink* link = ConnectedLink(q))
      leafLinks.emplace(link->GetLinkFrom()->GetId(), link->GetLinkTo()->GetId());
  }
  // One walk of the scene: the pictures the graph lost, and the links.
  // A picture's Id is worked out from its file: once per picture, kept for
  // its links.
  std::vector<TQueldaRef> pictures;
  std::vector<std::pair<TQueldaRef, const TQldLink*>> links;
  TIdCache ids;
  for (TQuelda* q = Root->NextInTree(Root.get()); q; q = Root->NextInTree(q)) {
    if (const auto* link = dynamic_cast<const TQldLink*>(q)) links.emplace_back(q, link);
    else if (IsPictureLike(q) && !leafIds.count(ids.Of(q))) pictures.emplace_back(q);
  }
  TQuelda* mat = FloatingMat();
  auto remove = [mat](const TQueldaRef& Item) {
    if (!Item) return;
    TQuelda::DeleteItem(Item.Get());
    if (mat) mat->Invalidate();
  };
  for (const TQueldaRef& item : pictures) remove(item);
  // A link stays only between two items the graph links: one that lost an
  // end (the dangling links) goes with the others.
  for (const auto& [item, link] : links) {
    if (!item) continue;
    const TQuelda* from = link->GetLinkFrom();
    const TQuelda* to = link->GetLinkTo();
    if (!from || !to || !leafLinks.count({ids.Of(from), ids.Of(to)})) remove(item);
  }
}

void TFolderView2::LinkLeaves() {
  TIdPairs present;
  TIdCache ids;
  for (TQuelda* q = Root->NextInTree(Root.get()); q; q = Root->NextInTree(q))
    if (const TQldLink* link = ConnectedLink(q)) present.emplace(ids.Of(link->GetLinkFrom()), ids.Of(link->GetLinkTo()));
  std::vector<std::pair<std::string, std::string>> wanted;
  TQuelda* container = Leaves.get();
  for (TQuelda* q = container->NextInTree(container); q; q = container->NextInTree(q))
    if (const TQldLink* link = ConnectedLink(q)) wanted.emplace_back(link->GetLinkFrom()->GetId(), link->GetLinkTo()->GetId());
  TQuelda* mat = FloatingMat();
  for (auto& ends : wanted) {
    if (present.count(ends) || !LinkByIds(ends.first, ends.second)) continue;
    if (mat) mat->Invalidate();
    present.insert(std::move(ends));
  }
}
