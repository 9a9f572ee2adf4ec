// The cache bank: settings and the level table, cache paths, the list of
// packs, memory accounts and eviction, and the tick that feeds the workers.

#include "items/ImageCash.h"

#include <sys/stat.h>

#include <algorithm>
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

// Work kept with the pool per worker, so a worker finishing a job finds the
// next one without waiting for a tick.
constexpr int32_t JobsPerWorker = 2;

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

namespace {

// True when Path is already in its lexically normal form and climbs nowhere:
// not empty, no empty, "." or ".." part, no slash at its end (a leading
// slash is allowed). Most picture paths are, and they need no fs::path.
bool IsPlainPath(std::string_view Path) {
  if (Path.empty() || Path.back() == '/') return false;
  size_t start = Path[0] == '/' ? 1 : 0;
  while (start <= Path.size()) {
    size_t end = Path.find('/', start);
    if (end == std::string_view::npos) end = Path.size();
    const std::string_view part = Path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Path in its lexical normal form; false when a part of it climbs ("..").
bool NormalTail(const std::string& Path, std::string& Tail) {
  if (IsPlainPath(Path)) {
    Tail = Path;
    return true;
  }
  Tail = fs::path(Path).lexically_normal().string();
  for (const fs::path& part : fs::path(Tail))
    if (part == "..") return false;
  return true;
}

// Where the levels of Source lie: Base + level name + "/" + Tail + "." +
// extension. False when the system form is refused.
bool CacheRoot(const TCashBank& B, const std::string& Source, std::string& Base, std::string& Tail) {
  const size_t slash = Source.find_last_of('/');
  std::string local = slash == std::string::npos ? std::string() : Source.substr(0, slash + 1);
  local += B.SubFolder;
  local += '/';
  struct stat st {};
  if (!B.UseSystemFolder || (::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    Base = std::move(local);
    Tail = Source.substr(slash == std::string::npos ? 0 : slash + 1);
    return true;
  }
  // The system form: the picture's path below the system folder, "local/"
  // for an absolute path, "network/" for a "//host/share" path.
  const bool network = Source.size() > 2 && Source.compare(0, 2, "//") == 0 && Source[2] != '/';
  std::string tail;
  bool ok = false;
  if (network) {
    ok = NormalTail(Source.substr(2), tail);
    tail.insert(0, "network/");
  } else if (!Source.empty() && Source[0] == '/') {
    ok = NormalTail(Source, tail);
    tail.insert(0, "local");
  } else {
    ok = NormalTail(Source, tail);
  }
  if (!ok) {
    QldIo::LogLine("cache: refused the path " + Source);
    return false;
  }
  Base = B.SystemFolder;
  if (Base.empty() || Base.back() != '/') Base += '/';
  Tail = std::move(tail);
  return true;
}

// Base + Level + "/" + Tail + "." + Ext, built in one allocation.
std::string LevelFile(const std::string& Base, std::string_view Level, const std::string& Tail, std::string_view Ext) {
  std::string r;
  r.reserve(Base.size() + Level.size() + Tail.size() + Ext.size() + 2);
  r.append(Base).append(Level).append(1, '/').append(Tail).append(1, '.').append(Ext);
  return r;
}

} // namespace

std::string TCashBank::CachePath(const std::string& Source, const std::string& Level, const std::string& Ext) const {
  std::string base, tail;
  if (!CacheRoot(*this, Source, base, tail)) return std::string();
  return LevelFile(base, Level, tail, Ext);
}

TCashLayout TCashBank::LayoutFor(const std::string& Source) const {
  TCashLayout l;
  l.Molds = Steps;
  l.StepCount = StepCount;
  l.Source = Source;
  l.FileNames.resize(Steps.size());
  l.AlphaFileNames.resize(Steps.size());
  std::string base, tail;
  if (!CacheRoot(*this, Source, base, tail)) return l;
  l.InfoFile = LevelFile(base, InfoName, tail, "txt");
  for (size_t i = 0; i < Steps.size(); ++i) {
    const TCashStepMold& m = Steps[i];
    if (!m.Folder.empty()) l.FileNames[i] = LevelFile(base, m.Folder, tail, m.Ext);
    if (!m.AlphaFolder.empty()) l.AlphaFileNames[i] = LevelFile(base, m.AlphaFolder, tail, m.Ext);
  }
  return l;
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

bool TCashBank::Busy() const { return !FWants.empty() || (FWorkers && FWorkers->InFlight() > 0); }

bool TCashBank::WaitForWork(int32_t TimeoutMs) { return FWorkers ? FWorkers->WaitForDone(TimeoutMs) : true; }

void TCashBank::Want(const TCashPack& Pack, const TFitFrame& Frame, double Scale, double Priority) {
  FWants[Pack.FId] = TWant{Frame, Scale, Priority, ++FWantStamp};
}

void TCashBank::Dispatch() {
  if (FWants.empty()) return;
  TCashWorkers& workers = Workers();
  int32_t room = JobsPerWorker * FWorkerCount - workers.InFlight();
  if (room <= 0) return;
  struct TCandidate {
    double Priority;
    uint64_t Stamp;
    uint64_t Id;
  };
  std::vector<TCandidate> candidates;
  candidates.reserve(FWants.size());
  for (auto it = FWants.begin(); it != FWants.end();) {
    const TCashPack* pack = Find(it->first);
    if (!pack) {
      it = FWants.erase(it);
      continue;
    }
    if (!pack->FJob) candidates.push_back({it->second.Priority, it->second.Stamp, it->first});
    ++it;
  }
  std::sort(candidates.begin(), candidates.end(), [](const TCandidate& A, const TCandidate& B) {
    return A.Priority != B.Priority ? A.Priority < B.Priority : A.Stamp > B.Stamp;
  });
  for (const TCandidate& c : candidates) {
    if (room <= 0) break;
    const TWant want = FWants[c.Id];
    FWants.erase(c.Id);
    if (std::unique_ptr<TCashJob> job = Find(c.Id)->PlanJob(want.Frame, want.Scale)) {
      workers.Post(std::move(job));
      --room;
    }
  }
}

std::vector<TCashPack*> TCashBank::Tick() {
  std::vector<uint64_t> changed, sized;
  if (FWorkers) {
    for (std::unique_ptr<TCashJob>& job : FWorkers->TakeDone()) {
      for (const std::string& line : job->Log) QldIo::LogLine(line);
      TCashPack* pack = Find(job->PackId);
      if (!pack) continue;
      bool size = false;
      if (pack->TakeJob(*job, size)) changed.push_back(job->PackId);
      if (size) sized.push_back(job->PackId);
    }
  }
  TrimMemory();
  Dispatch();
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
