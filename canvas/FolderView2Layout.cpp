// TFolderView2: the layout file and the clean-ups that keep a read scene
// consistent with its folder.
//
// A layout file is a text file in which the item-tree text of the floating
// mat stands between the marker lines "<queldatree syntax="2001a">" and
// "</queldatree>" (CR LF after each); text before and after is kept when the
// file is written again. The block is found by the exact open marker, the
// syntax attribute included, and the first close marker after it; only the
// first such block counts.
//
// A layout is a user's data: it is read into a mat of its own and put in
// place of the scene only when all of it read cleanly, and written through a
// temporary file renamed over it, the old bytes kept as ".bak". A layout
// that was there but could not be read is copied aside once before anything
// writes over it.
//
// The opening reads a layout in steps (TTreeRead), so that one of many
// thousand pictures never holds the window's thread for long: the first
// step in SetFolder, the rest on the ticks. The read items stay on their own
// mat until the whole text read cleanly and then move onto the scene
// together; a read at once is the same read in one step.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "canvas/FolderView2LayoutRead.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeText.h"
#include "foundation/SafePath.h"
#include "items/ImageCash.h"
#include "items/QldLink.h"
#include "items/QldVirtualImgPack.h"
#include "items/QueldaLoadBudget.h"
#include "items/QueldaRegistry.h"

using namespace FolderKinds;

namespace FolderLayout {

namespace {

constexpr std::string_view kOpen = TFolderView2::LayoutOpenMarker;
constexpr std::string_view kClose = TFolderView2::LayoutCloseMarker;

} // namespace

// The layout's block: the first open marker and the first close marker
// after it that begins a line (a value holding the marker never ends the
// block); a new block goes in front of a stray marker, where a reader meets
// it first.
constexpr QldIo::TBlockRule kRule{.CloseAfterOpen = true,
                                  .CloseAtLineStart = true,
                                  .NewBlock = QldIo::TBlockRule::TNew::BeforeStrayMarker,
                                  .NewBlockEndsLine = true};

bool FindBlock(std::string_view Text, size_t& Begin, size_t& End) {
  size_t open = 0, close = 0;
  if (!QldIo::FindBlock(Text, kOpen, kClose, kRule, open, close)) return false;
  Begin = open + kOpen.size();
  End = close;
  return true;
}

std::string WithBlock(std::string_view Bytes, std::string_view Body) {
  std::string block;
  block.reserve(kOpen.size() + 2 + Body.size() + kClose.size());
  block.append(kOpen).append("\r\n").append(Body).append(kClose);
  return QldIo::SpliceBlock(Bytes, kOpen, kClose, block, kRule);
}

// The scripts of the top-level lines that the tree reader applies to Item
// itself (those before the first "{" whose kind is Item's).
std::vector<std::string_view> OwnLineScripts(std::string_view Text, const TQuelda* Item) {
  static const TCharSet delims(std::string_view("\t ,", 3));
  std::vector<std::string_view> scripts;
  QueldeLow::TLineCursor lines(Text);
  for (std::string_view line; lines.Next(line);) {
    size_t pos = 0;
    const std::string_view token = Low::NextToken(line, pos, delims, true);
    if (token.empty() || token.substr(0, 2) == "//") continue;
    if (token == "{") break;
    if (token == "}") continue;
    if (TQuelda::FindClass(token).IsClassOf(Item)) scripts.push_back(line.substr(pos));
  }
  return scripts;
}

} // namespace FolderLayout

namespace {

// The path of a layout as a key: the same file named two ways is one key.
std::string LayoutKey(const std::string& FileName) {
  return std::filesystem::path(FileName).lexically_normal().generic_string();
}

// Passes progress on at most once per interval (and always the last step),
// and no more once the view is gone.
struct TProgressPace {
  TWeakRef<TFolderView2> View;
  TFolderView2::TProgressEvent Target;
  std::function<int64_t()> Clock;
  int64_t Interval = 0;
  int64_t Last = 0;
  bool Started = false;

  void operator()(int32_t Position, int32_t Count) {
    if (!View) return;
    const int64_t now = Clock ? Clock() : 0;
    if (Started && Position < Count && now - Last < Interval) return;
    Started = true;
    Last = now;
    Target(Position, Count);
  }
};

} // namespace

// ---- The link index ----------------------------------------------------------------------------

size_t TFolderView2::TLinkIndex::THash::operator()(const TKey& K) const noexcept {
  const size_t a = std::hash<std::string>()(K.first);
  return a ^ (std::hash<std::string>()(K.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

TFolderView2::TLinkIndex::TKey TFolderView2::TLinkIndex::KeyOf(const TQuelda* Link) {
  const auto* l = static_cast<const TQldLink*>(Link);
  return {Low::UpperCase(l->GetLinkFrom()->GetId()), Low::UpperCase(l->GetLinkTo()->GetId())};
}

void TFolderView2::TLinkIndex::Add(TQuelda* Link) { Pairs[KeyOf(Link)].emplace_back(Link); }

namespace {

bool IsConnectedNamedLink(const TQuelda* Item) {
  return IsNamedLink(Item) && static_cast<const TQldLink*>(Item)->IsConnected();
}

// Whether Link runs from the item with FromId to the one with ToId. Ids are
// compared without case, but an Id that an item of the scene bears exactly
// stands for that item alone (img_1.png and IMG_1.png are two pictures).
class TIdPair {
public:
  TIdPair(TQuelda* Root, const std::string& FromId, const std::string& ToId)
      : FRoot(Root), FFrom(FromId), FTo(ToId) {}

  bool Joins(const TQuelda* Link) {
    const auto* l = static_cast<const TQldLink*>(Link);
    return Matches(l->GetLinkFrom()->GetId(), FFrom, FFromExact) && Matches(l->GetLinkTo()->GetId(), FTo, FToExact);
  }

private:
  // -1 not yet known, 0 no item bears the Id exactly, 1 one does.
  bool Matches(const std::string& EndId, const std::string& Id, int& Exact) {
    if (EndId == Id) return true;
    if (!Low::SameText(EndId, Id)) return false;
    if (Exact < 0) {
      const TQuelda* item = FRoot->FindById(Id);
      Exact = item && item->GetId() == Id ? 1 : 0;
    }
    return Exact == 0;
  }

  TQuelda* FRoot;
  const std::string& FFrom;
  const std::string& FTo;
  int FFromExact = -1;
  int FToExact = -1;
};

} // namespace

TQuelda* TFolderView2::FindLinkByIds(const std::string& FromId, const std::string& ToId) {
  const uint64_t generation = TQuelda::TreeGeneration();
  TIdPair ends(Root.get(), FromId, ToId);
  auto fromIndex = [&]() -> TQuelda* {
    const auto it = FLinkIndex->Pairs.find(TLinkIndex::TKey{Low::UpperCase(FromId), Low::UpperCase(ToId)});
    if (it == FLinkIndex->Pairs.end()) return nullptr;
    for (const TQueldaRef& ref : it->second)
      if (TQuelda* link = ref.Get(); link && IsConnectedNamedLink(link) && ends.Joins(link)) return link;
    return nullptr;
  };
  if (FLinkIndex && FLinkIndex->Generation == generation) return fromIndex();
  // A second look at the same scene builds the index; the first walks it.
  if (FLinkLookGeneration == generation) {
    FLinkIndex = std::make_unique<TLinkIndex>();
    FLinkIndex->Generation = generation;
    for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
      if (IsConnectedNamedLink(q)) FLinkIndex->Add(q);
    return fromIndex();
  }
  FLinkLookGeneration = generation;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsConnectedNamedLink(q) && ends.Joins(q)) return q;
  return nullptr;
}

void TFolderView2::NoteNewLink(TQuelda* Link, uint64_t GenerationBefore) {
  if (!FLinkIndex || FLinkIndex->Generation != GenerationBefore) return;
  if (IsConnectedNamedLink(Link)) FLinkIndex->Add(Link);
  FLinkIndex->Generation = TQuelda::TreeGeneration();
  FLinkLookGeneration = FLinkIndex->Generation;
}

// ---- Writing -------------------------------------------------------------------------------------

std::string TFolderView2::LayoutPath() const { return Folder.empty() ? std::string() : InFolder(LayoutFileName); }

void TFolderView2::SaveLayout() {
  if (!Folder.empty()) WriteLayoutFile(LayoutPath());
}

void TFolderView2::KeepUnreadLayout(const std::string& FileName) {
  const auto it = FUnreadLayouts.find(LayoutKey(FileName));
  if (it == FUnreadLayouts.end()) return;
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) {
    FUnreadLayouts.erase(it);
    return;
  }
  const std::string copy = QldIo::CopyBesideNumbered(FileName, "-unreadable", "the unreadable layout");
  QldIo::LogLine("layout that could not be read kept as " + copy);
  FUnreadLayouts.erase(it);
}

TFolderView2::TLayoutStamp TFolderView2::StampOf(const std::string& FileName) {
  TLayoutStamp stamp;
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0) return stamp;
  stamp.Exists = true;
  stamp.Device = st.st_dev;
  stamp.Inode = st.st_ino;
  stamp.Size = st.st_size;
  stamp.Seconds = st.st_mtim.tv_sec;
  stamp.Nanoseconds = st.st_mtim.tv_nsec;
  return stamp;
}

void TFolderView2::NoteLayoutStamp(const std::string& FileName) {
  FLayoutStamps[LayoutKey(FileName)] = StampOf(FileName);
}

void TFolderView2::KeepConflictingLayout(const std::string& FileName) {
  const auto it = FLayoutStamps.find(LayoutKey(FileName));
  if (it == FLayoutStamps.end()) return;
  const TLayoutStamp now = StampOf(FileName);
  if (!now.Exists || now == it->second) return;
  // Written by someone else since we read it: their version stays beside ours.
  const std::string copy = QldIo::CopyBesideNumbered(FileName, "-conflict", "the layout changed meanwhile");
  QldIo::LogLine("layout changed by another program since it was read, that version kept as " + copy);
  if (OnMessage)
    OnMessage("", "レイアウト",
              "レイアウトが他で書き換えられていました。そちらを " + QldIo::ExtractFileName(copy) +
                  " として残し、この画面のレイアウトを保存しました");
}

void TFolderView2::GetLayoutLines(TsText& Lines) {
  Lines.clear();
  if (TQuelda* mat = FloatingMat()) mat->GetTreeLines(Lines, &IsSystemObject);
}

void TFolderView2::WriteLayoutFile(const std::string& FileName) {
  // Never half a layout: a read under way ends first (one cannot end from
  // within its own step).
  if (FSteppingRead) throw EInOutError("the layout is still being read, not written: " + FileName);
  FinishLayoutRead();
  if (!FloatingMat()) return;
  TsText lines;
  GetLayoutLines(lines);
  const std::string body = QueldeLow::JoinLines(lines);
  std::string old;
  const int e = Low::ReadWholeFile(FileName, old);
  if (e && e != ENOENT) throw EFileError(FileName, "read the layout", e);
  KeepUnreadLayout(FileName);
  KeepConflictingLayout(FileName);
  QldIo::ReplaceFileKeepingBackup(FolderLayout::WithBlock(e ? std::string() : old, body), FileName, e == 0);
  NoteLayoutStamp(FileName);
}

// ---- Reading -------------------------------------------------------------------------------------

std::unique_ptr<TFolderView2::TLayoutRead> TFolderView2::StartLayoutRead(const std::string& FileName) {
  auto refuse = [this, &FileName](const std::string& Why) {
    QldIo::LogLine("layout not read (" + Why + "): " + FileName);
    FUnreadLayouts.insert(LayoutKey(FileName));
    return nullptr;
  };
  // Looked at before it is read: a change in between shows as a conflict
  // at the next write, never as none.
  NoteLayoutStamp(FileName);
  auto read = std::make_unique<TLayoutRead>();
  read->FileName = FileName;
  std::string& text = read->Bytes;
  if (const int e = Low::ReadWholeFile(FileName, text)) {
    if (e == ENOENT) return nullptr;
    return refuse(std::strerror(e));
  }
  Low::DecodeFileBytes(text);
  size_t begin = 0, end = 0;
  if (!FolderLayout::FindBlock(text, begin, end)) return refuse("no layout block");
  read->Body = std::string_view(text.data() + begin, end - begin);
  if (read->Body.find_first_not_of(" \t\r\n") == std::string_view::npos) return refuse("an empty layout block");
  const TLoadScope load(FileName);
  read->Mat = TQuelda::New<TQldMat>();
  read->Mat->SetScript(FloatingMatScript);
  read->Mat->SetFolder(Folder);
  read->MatScripts = FolderLayout::OwnLineScripts(read->Body, read->Mat.get());
  // A progress report may close the canvas: the read then goes with nothing else.
  if (OnProgress) read->Mat->OnProgress = TProgressPace{TWeakRef<TFolderView2>(this), OnProgress, ProgressClock, ProgressIntervalMs};
  // The lines are read as views of the text, one at a time (a layout of
  // many short lines costs no list of them); lines of kinds this build does
  // not know stay with the scene, in place.
  read->Read = std::make_unique<TTreeRead>(*read->Mat, read->Body, FileName, true);
  return read;
}

bool TFolderView2::StepRead(TLayoutRead& Read, int64_t Lines, bool Timed) {
  TTreeRead::TLimit limit;
  limit.Lines = Lines;
  if (Timed) limit.Deadline = TTreeRead::TClock::now() + std::chrono::milliseconds(LayoutStepMs);
  // The pictures past the read's first moments open on the ticks after it
  // is in place, those the screen shows first; none opens before.
  const TCashBank::TOpenLater later(ImageCash::Bank(), &Read.OpenedAtOnce, true);
  return Read.Read->Step(limit);
}

bool TFolderView2::ReadCleanly(TLayoutRead& Read, bool QueueNow) {
  Read.Mat->OnProgress = nullptr;
  if (!Read.Read->Clean()) {
    QldIo::LogLine("layout not read (its text does not read cleanly): " + Read.FileName);
    FUnreadLayouts.insert(LayoutKey(Read.FileName));
    return false;
  }
  // Pictures on the canvas never wait for the cache while they draw.
  TQldViPack::SetDeferredInTree(Read.Mat.get(), true);
  if (QueueNow) QueueUnopenedPictures(*Read.Mat);
  return true;
}

void TFolderView2::QueueUnopenedPictures(TQuelda& Items) {
  for (TQuelda* q = &Items; q; q = Items.NextInTree(q))
    if (auto* p = dynamic_cast<TQldViPack*>(q); p && p->Pack) p->Pack->QueueOpen();
}

bool TFolderView2::ReadLayoutFile(const std::string& FileName) {
  // The scene as it is now is the one this read replaces or keeps.
  FinishLayoutRead();
  std::unique_ptr<TLayoutRead> read = StartLayoutRead(FileName);
  if (!read) return false;
  const TWeakRef<TFolderView2> self(this);
  StepRead(*read, INT64_MAX, false);
  if (!self || !ReadCleanly(*read, true)) return false;
  PrepareFloatingMat(read->MatScripts);
  MoveReadItems(*read->Mat);
  Root->Refresh();
  return true;
}

bool TFolderView2::LayoutReading() const {
  return FSteppingRead || (FLayoutRead && StillArranging(FLayoutRead->Stamp));
}

void TFolderView2::FinishLayoutRead() {
  if (FLayoutRead) StepLayoutRead(INT64_MAX, false);
}

void TFolderView2::StepLayoutRead(int64_t Lines, bool Timed) {
  if (!FLayoutRead) return;
  if (!StillArranging(FLayoutRead->Stamp)) {
    // The scene was replaced meanwhile (laid out anew, reset): the read goes.
    FLayoutRead.reset();
    return;
  }
  std::unique_ptr<TLayoutRead> read = std::move(FLayoutRead);
  FSteppingRead = read.get();
  const TWeakRef<TFolderView2> self(this);
  bool done = read->Whole;
  const auto reading = std::chrono::steady_clock::now();
  try {
    if (!done) done = StepRead(*read, Lines, Timed);
  } catch (...) {
    if (self) FSteppingRead = nullptr;
    throw;
  }
  if (!self) return;
  FSteppingRead = nullptr;
  // A new folder opened from within the step, or the scene went: this read
  // goes.
  if (FLayoutRead || !StillArranging(read->Stamp)) return;
  // A tick that read lines leaves putting them in place, and the first paint
  // of the whole scene that follows, to the next one, unless they took it
  // little time.
  const bool shortStep = std::chrono::steady_clock::now() - reading < std::chrono::milliseconds(LayoutShortStepMs);
  if (!done || (Timed && !read->Whole && !shortStep)) {
    read->Whole = done;
    FLayoutRead = std::move(read);
    return;
  }
  const auto placing = std::chrono::steady_clock::now();
  CompleteLayoutRead(*read, Timed);
  if (self && Timed)
    FLayoutPlacedOnTick = std::chrono::steady_clock::now() - placing >= std::chrono::milliseconds(LayoutPlaceMs);
}

void TFolderView2::CompleteLayoutRead(TLayoutRead& Read, bool Tick) {
  const TUpdateHold held(*Screen);
  const TLoadScope load(Read.Budget);
  // On a tick the pictures not opened yet join the cache's opening queue on
  // the next one, after the screen asked for those it shows.
  if (ReadCleanly(Read, !Tick)) {
    FQueueScenePictures = Tick;
    FQueueWaits = 0;
    MoveReadItems(*Read.Mat);
    PurgeDanglingLinks();
    if (ScenePainter()) SetMagnetsActive(MagnetsOn);
    Root->Refresh();
    if (Read.PurgeMissing) PurgeMissingFiles();
    return;
  }
  // As when the layout does not read at the opening.
  const TWeakRef<TFolderView2> self(this);
  ArrangeFolder();
  if (!self) return;
  ArrangedAnew = true;
  AttachRootPainter();
  if (ScenePainter()) SetMagnetsActive(false);
}

void TFolderView2::PrepareFloatingMat(const std::vector<std::string_view>& MatScripts) {
  Reset();
  TQuelda* mat = FloatingMat();
  mat->SetFolder(Folder);
  Quelda::TScriptFaults faults("the floating mat of a layout");
  for (std::string_view script : MatScripts) mat->SetScript(script);
}

void TFolderView2::MoveReadItems(TQuelda& Mat) {
  TQuelda* mat = FloatingMat();
  if (!mat) return;
  std::vector<TQuelda*> meanwhile;
  for (TQuelda* q = mat->FirstChild(); q; q = q->NextSibling()) meanwhile.push_back(q);
  while (TQuelda* item = Mat.FirstChild()) {
    item->Unlink();
    mat->AddChild(item);
  }
  for (TQuelda* q : meanwhile) q->MoveAfter(mat->LastChild());
}

bool TFolderView2::LoadLayoutFile(const std::string& FileName) {
  const bool ok = ReadLayoutFile(FileName);
  Root->Refresh();
  return ok;
}

// ---- Clean-ups -----------------------------------------------------------------------------------

namespace {

// Deletes the items of the list that are still there.
void DeleteAll(const std::vector<TQueldaRef>& Items) {
  for (const TQueldaRef& item : Items)
    if (item) TQuelda::DeleteItem(item.Get());
}

} // namespace

void TFolderView2::RemoveSystemObjects() {
  FinishLayoutRead();
  std::vector<TQueldaRef> flagged;
  for (TQuelda* q = Root->NextInTree(Root.get()); q; q = Root->NextInTree(q))
    if (IsSystemObject(*q)) flagged.emplace_back(q);
  DeleteAll(flagged);
}

void TFolderView2::GetPictureItems(TQlds& Items) {
  Items.clear();
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsPictureItem(q)) Items.push_back(q);
}

void TFolderView2::PurgeMissingFiles() {
  if (FLayoutRead) {
    // The read items are looked at when they are in place.
    FLayoutRead->PurgeMissing = true;
    return;
  }
  TQlds pictures;
  GetPictureItems(pictures);
  std::vector<TQueldaRef> missing;
  // A file its folder's listing names (and no link) is there, without a
  // call to the system for each picture.
  auto listings = std::make_unique<SafePath::TFolderCache>();
  for (TQuelda* q : pictures) {
    const std::string file = q->GetFileName();
    if (file.empty()) {
      missing.emplace_back(q);
      continue;
    }
    if (const size_t slash = file.rfind('/'); slash != std::string::npos && slash + 1 < file.size() &&
        listings->Find(file.substr(0, slash + 1), std::string_view(file).substr(slash + 1)) ==
            SafePath::TFolderCache::TEntry::Other)
      continue;
    // Only a file that is not there goes: one that cannot be looked at for
    // the moment (no permission, an I/O error, a stale network handle)
    // keeps its item, place and links.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) continue;
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR)
      missing.emplace_back(q);
    else
      QldIo::LogLine("picture kept, its file cannot be looked at (" + std::string(std::strerror(e)) + "): " + file);
  }
  listings.reset();
  DeleteAll(missing);
  PurgeDanglingLinks();
  Root->Refresh();
}

void TFolderView2::PurgeDanglingLinks() {
  std::vector<TQueldaRef> dangling;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsNamedLink(q) && !static_cast<TQldLink*>(q)->IsConnected()) dangling.emplace_back(q);
  DeleteAll(dangling);
}

void TFolderView2::RemoveAllLinks() {
  std::vector<TQueldaRef> links;
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsLink(q)) links.emplace_back(q);
  DeleteAll(links);
  Root->Refresh();
}

void TFolderView2::SetLinksVisible(bool Value) {
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q))
    if (IsNamedLink(q)) q->SetVisible(Value);
}
