// The cache bank: settings and the level table, cache paths, the list of
// packs, memory accounts and eviction, and the tick that feeds the workers.

#include "items/ImageCash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <thread>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "items/ImageCashWorkers.h"
#include "platform/WorkFolders.h"

namespace fs = std::filesystem;

namespace {

// Work kept with the pool, in parts: two jobs per worker, so a worker
// finishing a job finds the next one without waiting for a tick. A job that
// only reads a small level file (at most SmallJobBytes) is an eighth of a
// job, so that a folder whose levels are on disk keeps the workers busy too.
constexpr int32_t JobsPerWorker = 2;
constexpr int32_t PartsPerJob = 64;
constexpr int64_t SmallJobBytes = 256 * 1024;

int32_t PartsOf(const TCashJob& Job) { return !Job.Build && Job.DecodeBytes <= SmallJobBytes ? 1 : PartsPerJob; }

// A is later than B in the eviction order: the higher Usage, then the older
// pack, then the higher level.
bool Later(const TCashStep& A, int64_t AUsage, uint64_t APack, const TCashStep& B, int64_t BUsage, uint64_t BPack) {
  if (AUsage != BUsage) return AUsage > BUsage;
  if (APack != BPack) return APack < BPack;
  return A.Index() > B.Index();
}

} // namespace

TCashBank::TCashBank() {
  SetDefaults();
  Placeholder = QldIo::MapAs<TPixelMapRGB>(QldIo::ResourceToPixelMap(&TPixelMapRGB::Make, "XMARK"));
  if (!Placeholder) {
    Placeholder = std::make_unique<TPixelMapRGB>();
    Placeholder->SetSize(8, 8);
  }
}

TCashBank::~TCashBank() {
  FWorkers.reset();
  for (auto& [id, pack] : FById) {
    for (auto& s : pack->FSteps) s->Unfile();
    pack->FListed = false;
    pack->FNext = pack->FPrev = nullptr;
    pack->FJob.reset();
    pack->FBank = nullptr;
  }
  FById.clear();
  FHead = nullptr;
}

void TCashBank::SetDefaults() {
  MemoryLimit = 314572800;
  StepCount = 6;
  UseSystemFolder = true;
  SystemFolder = WorkFolders::WorkFolder() + "/_cache";
  SubFolder = "_qldcache";
  InfoName = "info";
  FQuality = 75;
  Steps.assign(static_cast<size_t>(StepCount + 2), TCashStepMold{});
  for (TCashStepMold& m : Steps) m.Quality = FQuality;
  const struct {
    double Side;
    const char* Ext;
    const char* Folder;
    const char* AlphaFolder;
    int32_t Area;
  } rows[] = {{32, "png", "tn0032", "tn0032a", 1024},
              {256, "png", "tn0256", "tn0256a", 65536},
              {800, "jpg", "tn0800", "tn0800a", 640000}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    TCashStepMold& m = Steps[i];
    m.Frame = QueldeLow::MakeFitFrame(TRectF{0, 0, rows[i].Side, rows[i].Side}, TFitMode::SameArea, TFitAlign::Center);
    m.Ext = rows[i].Ext;
    m.Folder = rows[i].Folder;
    m.AlphaFolder = rows[i].AlphaFolder;
    m.MaxArea = rows[i].Area;
  }
}

void TCashBank::SetQuality(int32_t Value) {
  FQuality = Value;
  for (TCashStepMold& m : Steps) m.Quality = Value;
}

// ---- Packs ------------------------------------------------------------------------------------

std::unique_ptr<TCashPack> TCashBank::NewPack() {
  auto pack = std::make_unique<TCashPack>(*this);
  pack->FId = ++FLastId;
  pack->FNext = FHead;
  if (FHead) FHead->FPrev = pack.get();
  FHead = pack.get();
  pack->FListed = true;
  FById[pack->FId] = pack.get();
  return pack;
}

void TCashBank::UnlinkPack(TCashPack& Pack) {
  if (!Pack.FListed || Pack.FBank != this) return;
  for (auto& s : Pack.FSteps) s->Unfile();
  if (Pack.FPrev) Pack.FPrev->FNext = Pack.FNext;
  else FHead = Pack.FNext;
  if (Pack.FNext) Pack.FNext->FPrev = Pack.FPrev;
  Pack.FNext = Pack.FPrev = nullptr;
  Pack.FListed = false;
  for (auto& s : Pack.FSteps) s->Refile();
}

TCashPack* TCashBank::Find(uint64_t Id) const {
  const auto it = FById.find(Id);
  return it == FById.end() ? nullptr : it->second;
}

// ---- Paths --------------------------------------------------------------------------------------

TCashPlacesView TCashBank::Places() const {
  return TCashPlacesView{&Steps, StepCount, UseSystemFolder, SystemFolder, SubFolder, InfoName};
}

bool TCashBank::CacheRoot(const std::string& Source, std::string& Base, std::string& Tail) const {
  if (ImageCash::CacheRoot(Places(), Source, Base, Tail)) return true;
  QldIo::LogLine(ImageCash::RefusedLine(Source));
  return false;
}

std::string TCashBank::CachePath(const std::string& Source, const std::string& Level, const std::string& Ext) const {
  std::string base, tail;
  if (!CacheRoot(Source, base, tail)) return std::string();
  return ImageCash::LevelFile(base, Level, tail, Ext);
}

TCashLayout TCashBank::LayoutFor(const std::string& Source) const {
  bool refused = false;
  TCashLayout l = ImageCash::LayoutFor(Places(), Source, refused);
  if (refused) QldIo::LogLine(ImageCash::RefusedLine(Source));
  return l;
}

std::string TCashBank::GraveFor(const std::string& Source) const {
  std::string base, tail;
  if (GraveName.empty() || !CacheRoot(Source, base, tail)) return std::string();
  return base + GraveName;
}

void TCashBank::Discard(const std::string& FileName, const std::string& Grave) {
  if (FileName.empty()) return;
  if (!Grave.empty()) {
    if (FGravesMade.count(Grave) == 0 && (::mkdir(Grave.c_str(), 0700) == 0 || errno == EEXIST))
      FGravesMade.insert(Grave);
    // The process and a count make the name unique among every program
    // that shares the cache.
    const std::string dead = Grave + "/" + std::to_string(::getpid()) + "-" + std::to_string(++FDiscards);
    if (::rename(FileName.c_str(), dead.c_str()) == 0) {
      FGraves.insert(Grave);
      return;
    }
  }
  ::unlink(FileName.c_str());
}

void TCashBank::SweepGraves() {
  for (auto g = FGraves.begin(); g != FGraves.end();) {
    if (FSweeping.count(*g)) {
      ++g;
      continue;
    }
    auto job = std::make_unique<TCashJob>();
    job->SweepFolder = *g;
    FSweeping.insert(*g);
    Workers().Post(std::move(job));
    g = FGraves.erase(g);
  }
}

int32_t TCashBank::LevelsBelow(int32_t W, int32_t H) const { return ImageCash::LevelsBelow(Steps, StepCount, W, H); }

bool TCashBank::IsCacheFolder(const std::string& Path) const {
  const std::string sub = Low::LowerCase(SubFolder);
  if (sub.empty()) return false;
  std::string rest = Path;
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  for (;;) {
    const size_t slash = rest.find_last_of('/');
    const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (Low::LowerCase(name) == sub) return true;
    rest.resize(slash == std::string::npos ? 0 : slash);
    if (rest.empty() || rest.back() == ':' || rest.size() < sub.size()) return false;
  }
}

TPixelMap* TCashBank::PlaceholderIn(const TFitFrame& Frame, double Scale, TRectF& Rect) const {
  const double s = std::isfinite(Scale) && Scale > 0 ? Scale : 1;
  TFitFrame f = Frame;
  f.Mode = TFitMode::Fixed;
  f.Align = TFitAlign::Center;
  const TRectF size{0, 0, Placeholder->Width() / s, Placeholder->Height() / s};
  Rect = size;
  QueldeLow::FitRect(size, f, true, Rect);
  return Placeholder.get();
}

// ---- Memory --------------------------------------------------------------------------------------

void TCashBank::LedgerAdd(TCashStep& S) {
  const uint64_t pack = S.FPack->FId;
  TCashStep* p = FNewest;
  while (p && Later(*p, p->FUsage, p->FPack->FId, S, S.FUsage, pack)) p = p->FOlder;
  S.FOlder = p;
  S.FNewer = p ? p->FNewer : FOldest;
  if (S.FNewer) S.FNewer->FOlder = &S;
  else FNewest = &S;
  if (p) p->FNewer = &S;
  else FOldest = &S;
  S.FLedgerBytes = S.MemSize();
  FMemory += S.FLedgerBytes;
}

void TCashBank::LedgerRemove(TCashStep& S) {
  if (S.FOlder) S.FOlder->FNewer = S.FNewer;
  else FOldest = S.FNewer;
  if (S.FNewer) S.FNewer->FOlder = S.FOlder;
  else FNewest = S.FOlder;
  S.FOlder = S.FNewer = nullptr;
  FMemory -= S.FLedgerBytes;
  S.FLedgerBytes = 0;
}

void TCashBank::TrimMemory(const TCashStep* Keep) {
  while (FMemory > static_cast<int64_t>(MemoryLimit)) {
    TCashStep* victim = FOldest;
    if (victim && victim == Keep) victim = victim->FNewer;
    if (!victim || victim->Usage() >= 0) return;
    victim->SaveIfDirty();
    victim->SetMap(nullptr);
    victim->SetUsage(0);
  }
}

// ---- The workers -----------------------------------------------------------------------------------

TCashWorkers& TCashBank::Workers() {
  if (!FWorkers) {
    if (FWorkerCount <= 0) FWorkerCount = std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()) - 1);
    FWorkers = std::make_unique<TCashWorkers>(FWorkerCount);
  }
  return *FWorkers;
}

void TCashBank::SetWorkerCount(int32_t Count) {
  if (FWorkers && FWorkers->InFlight() != 0) return;
  FWorkers.reset();
  FWorkerCount = std::max(Count, 1);
}

bool TCashBank::Busy() const {
  return !FQueue.empty() || !FOpenKeys.empty() || !FGraves.empty() || (FWorkers && FWorkers->InFlight() > 0);
}

bool TCashBank::WaitForWork(int32_t TimeoutMs) { return FWorkers ? FWorkers->WaitForDone(TimeoutMs) : true; }

bool TCashBank::TWantKey::operator<(const TWantKey& O) const {
  if (Band != O.Band) return Band < O.Band;
  if (A != O.A) return A < O.A;
  if (B != O.B) return B < O.B;
  if (Stamp != O.Stamp) return Stamp < O.Stamp;
  return Id < O.Id;
}

namespace {

// Coordinates as keys: a NaN would break the order, so it sorts as 0.
double Coordinate(double V) { return std::isnan(V) ? 0.0 : V; }

} // namespace

TCashBank::TWantKey TCashBank::KeyFor(const TCashSpot& Spot, uint64_t Stamp, uint64_t Id) const {
  TWantKey k;
  k.Stamp = Stamp;
  k.Id = Id;
  const TRectF& b = Spot.Box;
  k.A = Coordinate(b.Top);
  k.B = Coordinate(b.Left);
  if (!Spot.View) return k;
  const auto area = FAreas.find(Spot.View);
  if (area == FAreas.end()) return k;
  const TRectF& a = area->second;
  // The gaps between the box and the area along each axis; none where they
  // meet.
  const double dx = std::max({a.Left - b.Right, b.Left - a.Right, 0.0});
  const double dy = std::max({a.Top - b.Bottom, b.Top - a.Bottom, 0.0});
  if (!(dx > 0 || dy > 0)) return k;
  k.Band = 1;
  k.A = Coordinate(std::hypot(dx, dy));
  k.B = Coordinate(b.Top);
  return k;
}

void TCashBank::Want(const TCashPack& Pack, const TFitFrame& Frame, double Scale, const TCashSpot& Spot) {
  const auto it = FWants.find(Pack.FId);
  if (it != FWants.end()) {
    TWant& w = it->second;
    w.Frame = Frame;
    w.Scale = Scale;
    if (w.Spot == Spot) return;  // its place stays
    FQueue.erase(w.Key);
    w.Spot = Spot;
    w.Key = KeyFor(Spot, w.Key.Stamp, Pack.FId);
    FQueue.insert(w.Key);
    return;
  }
  TWant w{Frame, Scale, Spot, KeyFor(Spot, ++FWantStamp, Pack.FId)};
  FQueue.insert(w.Key);
  FWants.emplace(Pack.FId, std::move(w));
}

void TCashBank::Unwant(uint64_t Id) {
  const auto it = FWants.find(Id);
  if (it == FWants.end()) return;
  FQueue.erase(it->second.Key);
  FWants.erase(it);
}

void TCashBank::ShowArea(const void* View, const TRectF& Area) {
  if (!View) return;
  const auto known = FAreas.find(View);
  if (known != FAreas.end() && known->second == Area) return;
  FAreas[View] = Area;
  for (auto& [id, want] : FWants) {
    if (want.Spot.View != View) continue;
    const TWantKey key = KeyFor(want.Spot, want.Key.Stamp, id);
    if (key.Band == want.Key.Band && key.A == want.Key.A && key.B == want.Key.B) continue;
    FQueue.erase(want.Key);
    want.Key = key;
    FQueue.insert(key);
  }
}

// ---- Opening packs later --------------------------------------------------------------------------

TCashBank::TOpenLater::TOpenLater(TCashBank& Bank, int32_t* Opened, bool Held) : FBank(Bank) {
  if (FBank.FOpenLaterDepth++ > 0) return;
  FBank.FOpenedAtOnce = Opened ? std::max(0, *Opened) : 0;
  FBank.FOpensHeld = Held;
  FOpened = Opened;
}

TCashBank::TOpenLater::~TOpenLater() {
  if (--FBank.FOpenLaterDepth > 0) return;
  if (FOpened) *FOpened = FBank.FOpenedAtOnce;
  FBank.FOpensHeld = false;
}

bool TCashBank::OpensLater() {
  if (FOpenLaterDepth == 0) return false;
  if (FOpenedAtOnce >= OpenAtOnce) return true;
  ++FOpenedAtOnce;
  return false;
}

void TCashBank::QueueOpen(const TCashPack& Pack, const TCashSpot* Spot, const TFitFrame* Frame, double Scale) {
  const auto it = FOpenKeys.find(Pack.FId);
  if (!Spot) {
    if (it != FOpenKeys.end()) return;
    TOpenWait wait;
    wait.Key.Band = 2;
    wait.Key.Stamp = ++FWantStamp;
    wait.Key.Id = Pack.FId;
    FOpenKeys.emplace(Pack.FId, wait);
    FOpenOrder.push_back(Pack.FId);
    return;
  }
  const uint64_t stamp = it != FOpenKeys.end() ? it->second.Key.Stamp : ++FWantStamp;
  const TWantKey key = KeyFor(*Spot, stamp, Pack.FId);
  TOpenWait* wait = nullptr;
  if (it == FOpenKeys.end()) {
    wait = &FOpenKeys[Pack.FId];
    wait->Key = key;
  } else {
    wait = &it->second;
    // A pack asked for keeps the best place it was asked for until it opens.
    if (wait->Key.Band < 2) {
      if (!(key < wait->Key)) return;
      FOpenQueue.erase(wait->Key);
    }
    wait->Key = key;
  }
  if (Frame && !wait->Ahead) {
    wait->Look = true;
    wait->Frame = *Frame;
    wait->Scale = Scale;
  }
  FOpenQueue.insert(key);
}

void TCashBank::DropOpen(uint64_t Id) {
  const auto it = FOpenKeys.find(Id);
  if (it == FOpenKeys.end()) return;
  if (it->second.Key.Band < 2) FOpenQueue.erase(it->second.Key);
  FAheadBytes -= it->second.AheadBytes;
  if (it->second.Ahead) --FKeysAhead;
  FOpenKeys.erase(it);
  FOpenedAhead.erase(Id);
  if (FOpenKeys.empty()) FOpenOrder.clear();
}

bool TCashBank::WithWorkers(uint64_t Id) const {
  const auto it = FOpenKeys.find(Id);
  return it != FOpenKeys.end() && it->second.Ahead && !it->second.Back;
}

void TCashBank::OpenQueued() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(OpenBudgetMs);
  // A pack whose reading is still with the workers is passed by: it opens
  // on a later tick from what they read, never read a second time here.
  bool placed = false;  // a key of FOpenQueue was taken or passed
  TWantKey after;       // the last such key
  std::vector<uint64_t> passed;  // of FOpenOrder, in order
  for (;;) {
    uint64_t id = 0;
    auto q = placed ? FOpenQueue.upper_bound(after) : FOpenQueue.begin();
    for (; q != FOpenQueue.end(); ++q) {
      placed = true;
      after = *q;
      if (!WithWorkers(q->Id)) break;
    }
    if (q != FOpenQueue.end()) {
      id = q->Id;
    } else {
      while (!FOpenOrder.empty() && id == 0) {
        const uint64_t next = FOpenOrder.front();
        FOpenOrder.pop_front();
        const auto it = FOpenKeys.find(next);
        if (it == FOpenKeys.end() || it->second.Key.Band != 2) continue;
        if (WithWorkers(next)) passed.push_back(next);
        else id = next;
      }
      if (id == 0) break;
    }
    TCashPack* pack = Find(id);
    // Fires OnSize, which may free packs: the next is looked up anew.
    if (pack && pack->FOpenPending) pack->OpenCache(true);
    DropOpen(id);
    if (!pack) continue;
    if (std::chrono::steady_clock::now() >= end) break;
  }
  for (auto it = passed.rbegin(); it != passed.rend(); ++it)
    if (FOpenKeys.count(*it)) FOpenOrder.push_front(*it);
}

namespace {

// Openings read ahead go to the workers this many to a job.
constexpr size_t OpeningsPerJob = 16;

} // namespace

void TCashBank::ReadOpeningsAhead() {
  int32_t room = OpenAhead - FOpeningsAhead - static_cast<int32_t>(FOpenedAhead.size());
  // Nothing to hand over once every queued pack is with the workers or
  // back from them: the walks below would pass each by.
  if (FOpenKeys.empty() || room <= 0 || FKeysAhead >= FOpenKeys.size()) return;
  // The settings the workers name the files by, copied once for the call.
  std::shared_ptr<TCashPlaces> places;
  std::vector<std::unique_ptr<TCashJob>> jobs;
  std::unique_ptr<TCashJob> job;
  const auto post = [&jobs, &job] {
    if (job) jobs.push_back(std::move(job));
    job.reset();
  };
  // False once the first looks would pass their bytes: the rest waits.
  const auto add = [&](uint64_t Id, TOpenWait& Wait) {
    const TCashPack* pack = Find(Id);
    if (!pack || !pack->FOpenPending) return true;
    if (!places) places = std::make_shared<TCashPlaces>(Places());
    TCashOpening opening;
    opening.PackId = Id;
    opening.Generation = pack->FGeneration;
    opening.Source = pack->FSource;
    opening.Places = places;
    int64_t bytes = 0;
    if (Wait.Look) {
      // The look reads the nearest level below the need, or the smallest;
      // the picture's size is not known yet, so the whole frame counts.
      double need = ImageCash::NeededArea(Wait.Frame.Rect, Wait.Scale);
      const double least = Steps.empty() ? 0.0 : static_cast<double>(Steps[0].MaxArea);
      if (!(need >= least)) need = least;  // a NaN too
      bytes = static_cast<int64_t>(std::min(need, 16384.0 * 16384.0)) * 4;
      if (FAheadBytes + bytes > OpenAheadBytes && FAheadBytes > 0) return false;
      opening.Look = true;
      opening.Frame = Wait.Frame;
      opening.Scale = Wait.Scale;
    }
    Wait.Ahead = true;
    ++FKeysAhead;
    Wait.AheadBytes = bytes;
    FAheadBytes += bytes;
    ++FOpeningsAhead;
    --room;
    if (!job) job = std::make_unique<TCashJob>();
    job->Openings.push_back(std::move(opening));
    if (job->Openings.size() == OpeningsPerJob) post();
    return true;
  };
  // In the order OpenQueued takes them: those placed, then those named.
  bool more = true;
  for (const TWantKey& key : FOpenQueue) {
    if (room <= 0 || !more) break;
    TOpenWait& wait = FOpenKeys.at(key.Id);
    if (!wait.Ahead) more = add(key.Id, wait);
  }
  for (size_t i = 0; i < FOpenOrder.size() && room > 0 && more; ++i) {
    const auto it = FOpenKeys.find(FOpenOrder[i]);
    if (it != FOpenKeys.end() && it->second.Key.Band == 2 && !it->second.Ahead) more = add(it->first, it->second);
  }
  post();
  if (!jobs.empty()) Workers().Post(jobs);
}

void TCashBank::TakeOpeningAhead(TCashOpening& Opening) {
  FOpeningsAhead = std::max(FOpeningsAhead - 1, 0);
  const auto it = FOpenKeys.find(Opening.PackId);
  if (it == FOpenKeys.end() || !it->second.Ahead) return;  // opened meanwhile, or gone
  const TCashPack* pack = Find(Opening.PackId);
  if (pack && Opening.Generation != pack->FGeneration) {
    // Named anew meanwhile: read again.
    FAheadBytes -= it->second.AheadBytes;
    it->second.AheadBytes = 0;
    it->second.Ahead = false;
    --FKeysAhead;
    return;
  }
  it->second.Back = true;
  if (Opening.Refused) QldIo::LogLine(ImageCash::RefusedLine(Opening.Source));
  // One that raised on the worker is opened by OpenQueued as it comes.
  if (Opening.Done) FOpenedAhead[Opening.PackId] = std::make_unique<TCashOpening>(std::move(Opening));
}

bool TCashBank::TakeOpenedAhead(const TCashPack& Pack, TCashOpening& Opening) {
  const auto it = FOpenedAhead.find(Pack.FId);
  if (it == FOpenedAhead.end()) return false;
  std::unique_ptr<TCashOpening> read = std::move(it->second);
  FOpenedAhead.erase(it);
  if (read->Generation != Pack.FGeneration) return false;
  Opening = std::move(*read);
  return true;
}

void TCashBank::Dispatch() {
  if (FQueue.empty()) return;
  TCashWorkers& workers = Workers();
  int32_t room = JobsPerWorker * PartsPerJob * FWorkerCount - FPartsInFlight;
  // Posted together at the end, the workers woken once.
  std::vector<std::unique_ptr<TCashJob>> jobs;
  // In queue order; a pack whose job is still with the workers keeps its
  // place (there are at most as many of those as jobs in flight).
  for (auto it = FQueue.begin(); it != FQueue.end() && room > 0;) {
    const uint64_t id = it->Id;
    TCashPack* pack = Find(id);
    const auto want = FWants.find(id);
    if (!pack || want == FWants.end()) {
      if (want != FWants.end()) FWants.erase(want);
      it = FQueue.erase(it);
      continue;
    }
    if (pack->FJob) {
      ++it;
      continue;
    }
    std::unique_ptr<TCashJob> job = pack->PlanJob(want->second.Frame, want->second.Scale);
    if (job && ((FDecodeBytes > 0 && FDecodeBytes + job->DecodeBytes > DecodeBudget) || PartsOf(*job) > room)) {
      // It waits, in its place, for work in flight to finish.
      pack->FJob.reset();
      break;
    }
    FWants.erase(want);
    it = FQueue.erase(it);
    if (job) {
      FDecodeBytes += job->DecodeBytes;
      FPartsInFlight += PartsOf(*job);
      room -= PartsOf(*job);
      jobs.push_back(std::move(job));
    }
  }
  workers.Post(jobs);
}

void TCashBank::JobLeft(const TCashJob& Job) {
  FDecodeBytes = std::max<int64_t>(FDecodeBytes - Job.DecodeBytes, 0);
  FPartsInFlight = std::max(FPartsInFlight - PartsOf(Job), 0);
}

void TCashBank::PostWork() {
  Dispatch();
  ReadOpeningsAhead();
}

std::vector<TCashPack*> TCashBank::Tick() {
  FFirstLookNs = 0;
  // At rest (nothing came back from the workers, nothing queued, waiting or
  // to sweep, the memory within its limit) a tick has nothing to do.
  if ((!FWorkers || !FWorkers->HasDone()) && FFailedSinceTick.empty() && FQueue.empty() && FOpenKeys.empty() &&
      FGraves.empty() && FMemory <= static_cast<int64_t>(MemoryLimit))
    return {};
  std::vector<uint64_t> changed, sized;
  if (FWorkers) {
    for (std::unique_ptr<TCashJob>& job : FWorkers->TakeDone()) {
      if (!job->SweepFolder.empty()) {
        FSweeping.erase(job->SweepFolder);
        continue;
      }
      if (!job->Openings.empty()) {
        for (TCashOpening& opening : job->Openings) TakeOpeningAhead(opening);
        continue;
      }
      JobLeft(*job);
      for (const std::string& line : job->Log) QldIo::LogLine(line);
      TCashPack* pack = Find(job->PackId);
      if (!pack) continue;
      bool size = false;
      if (pack->TakeJob(*job, size)) changed.push_back(job->PackId);
      if (size) sized.push_back(job->PackId);
    }
  }
  for (uint64_t id : FFailedSinceTick)
    if (std::find(changed.begin(), changed.end(), id) == changed.end()) changed.push_back(id);
  FFailedSinceTick.clear();
  TrimMemory();
  Dispatch();
  SweepGraves();
  // The events last: a handler may ask again, or free packs.
  for (uint64_t id : changed) {
    TCashPack* pack = Find(id);
    if (pack && pack->OnSize && std::find(sized.begin(), sized.end(), id) != sized.end())
      pack->OnSize(pack->FWidth, pack->FHeight);
    pack = Find(id);
    if (pack && pack->OnChange) pack->OnChange();
  }
  std::vector<TCashPack*> result;
  for (uint64_t id : changed)
    if (TCashPack* pack = Find(id)) result.push_back(pack);
  OpenQueued();
  ReadOpeningsAhead();
  return result;
}

// ---- The program's bank --------------------------------------------------------------------------------

namespace ImageCash {

namespace {
std::unique_ptr<TCashBank>& Global() {
  static std::unique_ptr<TCashBank> bank;
  return bank;
}
} // namespace

TCashBank& Bank() {
  if (!Global()) Global() = std::make_unique<TCashBank>();
  return *Global();
}

void FreeBank() { Global().reset(); }

bool IsCacheFolder(const std::string& Path) { return Bank().IsCacheFolder(Path); }

} // namespace ImageCash
