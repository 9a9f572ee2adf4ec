// Growing a folder from a remote picture graph: the timer's growth step, the
// download of a leaf's picture, the pause between pictures, and the links
// and pruning that make the scene match the graph.
//
// A graph comes from a server the user does not control, so the names it
// gives are checked before anything is fetched, and a fetched file replaces
// the folder's copy only once it reads as a picture; a refresh that read no
// graph never prunes.

#include <cstdio>
#include <filesystem>
#include <string>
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

// A pair of upper-cased Ids, as a link joins them.
struct TIdPairHash {
  size_t operator()(const std::pair<std::string, std::string>& P) const noexcept {
    const size_t a = std::hash<std::string>{}(P.first);
    return a ^ (std::hash<std::string>{}(P.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
using TIdPairs = std::unordered_set<std::pair<std::string, std::string>, TIdPairHash>;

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
  TQuelda* container = Leaves.get();
  std::unordered_set<std::string> leafIds;
  TIdPairs leafLinks;
  for (TQuelda* q = container->NextInTree(container); q; q = container->NextInTree(q)) {
    if (const TQldLink* link = ConnectedLink(q))
      leafLinks.emplace(Low::UpperCase(link->GetLinkFrom()->GetId()), Low::UpperCase(link->GetLinkTo()->GetId()));
    else if (const std::string id = q->GetId(); !id.empty())
      leafIds.insert(Low::UpperCase(id));
  }
  TQuelda* mat = FloatingMat();
  std::vector<TQueldaRef> gone;
  for (TQuelda* q = Root->NextInTree(Root.get()); q; q = Root->NextInTree(q))
    if (IsPictureLike(q) && !leafIds.count(Low::UpperCase(q->GetId()))) gone.emplace_back(q);
  for (const TQueldaRef& item : gone) {
    if (!item) continue;
    TQuelda::DeleteItem(item.Get());
    if (mat) mat->Invalidate();
  }
  PurgeDanglingLinks();
  gone.clear();
  for (TQuelda* q = Root->NextInTree(Root.get()); q; q = Root->NextInTree(q)) {
    if (!IsLink(q)) continue;
    const TQldLink* link = ConnectedLink(q);
    if (!link || !leafLinks.count({Low::UpperCase(link->GetLinkFrom()->GetId()), Low::UpperCase(link->GetLinkTo()->GetId())}))
      gone.emplace_back(q);
  }
  for (const TQueldaRef& item : gone) {
    if (!item) continue;
    TQuelda::DeleteItem(item.Get());
    if (mat) mat->Invalidate();
  }
}

void TFolderView2::LinkLeaves() {
  TQuelda* container = Leaves.get();
  TQuelda* mat = FloatingMat();
  std::vector<std::pair<std::string, std::string>> wanted;
  for (TQuelda* q = container->NextInTree(container); q; q = container->NextInTree(q))
    if (const TQldLink* link = ConnectedLink(q)) wanted.emplace_back(link->GetLinkFrom()->GetId(), link->GetLinkTo()->GetId());
  for (const auto& [from, to] : wanted)
    if (!FindLinkByIds(from, to) && LinkByIds(from, to) && mat) mat->Invalidate();
}
