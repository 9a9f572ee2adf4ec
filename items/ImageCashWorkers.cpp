// The cache's worker pool and the jobs it runs. A job repeats, on copies,
// what the waiting request does on the pack: the same reads, the same
// downscaling, the same writes in the same order.

#include "items/ImageCashWorkers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"

namespace ImageCash {

namespace {

bool Stopped(const TCashJob& J) { return J.Control->Cancelled.load(std::memory_order_relaxed); }

// Writes a level unless the job was stopped; true when the file is written.
bool WriteUnlessStopped(TCashJob& J, TPixelMap& Map, const TCashLevelInfo& Level) {
  if (Stopped(J)) return false;
  std::string error;
  const TWriteResult r = WriteLevel(Map, Level, error);
  if (r == TWriteResult::Failed) J.Log.push_back("cache: cannot write " + Level.FileName + ": " + error);
  return r == TWriteResult::Written;
}

// A level's file exists and is not older than the pack (for a split level,
// its alpha file exists too); its time, or -1.
int64_t FreshFileAge(const TCashLevelInfo& L, int64_t PackTimestamp) {
  if (!L.Enabled || L.FileName.empty()) return -1;
  const int64_t age = FileAge(L.FileName);
  if (age < 0 || age < PackTimestamp) return -1;
  if (L.SplitAlpha && FileAge(L.AlphaFileName) < 0) return -1;
  return age;
}

// Level Up into memory as the quality request takes it from disk: its own
// file, else the first level above it with a file, downscaled (and the
// made level written now rather than when it leaves memory).
void FetchLevel(TCashJob& J, int64_t PackTimestamp) {
  const int32_t count = static_cast<int32_t>(J.Levels.size());
  if (J.Up < 0 || J.Up >= count) return;
  TCashLevelInfo& up = J.Levels[static_cast<size_t>(J.Up)];
  if (const int64_t age = FreshFileAge(up, PackTimestamp); age >= 0) {
    if (auto m = ReadLevel(up)) {
      up.Area = static_cast<int32_t>(m->Width() * int64_t{m->Height()});
      J.Level = J.Up;
      J.MapTimestamp = age;
      J.Map = std::move(m);
      return;
    }
  }
  for (int32_t i = J.Up + 1; i < count && up.Enabled; ++i) {
    TCashLevelInfo& from = J.Levels[static_cast<size_t>(i)];
    const int64_t age = FreshFileAge(from, PackTimestamp);
    if (age < 0) continue;
    auto source = ReadLevel(from);
    if (!source) continue;
    from.Area = static_cast<int32_t>(source->Width() * int64_t{source->Height()});
    auto made = ResampleLevel(*source, up.Frame, up.Quality);
    if (!made) break;
    source.reset();
    up.Area = static_cast<int32_t>(made->Width() * int64_t{made->Height()});
    J.MapDirty = !WriteUnlessStopped(J, *made, up);
    J.Level = J.Up;
    J.MapTimestamp = age;
    J.Map = std::move(made);
    return;
  }
  J.Unreachable = true;
}

} // namespace

void BuildLevels(TCashJob& J, const QldIo::TJpegProgressHandler& Progress,
                 std::vector<std::unique_ptr<TPixelMap>>* Kept) {
  J.Age = FileAge(J.Source);
  TPictureLoad picture = ReadPictureForLevels(J.Source, J.Layout.Molds, J.Layout.StepCount, Progress);
  if (!picture.Map) {
    J.Failed = true;
    J.Log.push_back("cache: cannot read the picture " + picture.Error);
    return;
  }
  const TPixelMap& src = *picture.Map;
  J.Width = picture.Width;
  J.Height = picture.Height;
  J.BytesPerPixel = src.BytesPerPixel();
  const int32_t count = LevelCount(J.Layout.Molds, J.Layout.StepCount, J.Width, J.Height);
  J.Levels = LayLevels(J.Layout, count, J.BytesPerPixel);
  MarkSourceLevel(J.Levels, J.Source, J.Width, J.Height);
  const int32_t source = count - 1;

  // The info file, with the source level's time while it is in memory.
  if (!J.InfoFile.empty() && !Stopped(J)) {
    TCashInfo info{J.Width, J.Height, J.BytesPerPixel, J.Age, count, QldIo::ExtractFileName(J.Source)};
    try {
      QldIo::ForceFileFolder(J.InfoFile);
      QldIo::WriteStringToFile(InfoText(info), J.InfoFile);
    } catch (const std::exception& e) {
      J.Log.push_back(std::string("cache: cannot write the info file: ") + e.what());
    }
  }
  // Every smaller level, from the largest down.
  for (int32_t i = std::min(count - 1, 4); i >= 0; --i) {
    TCashLevelInfo& level = J.Levels[static_cast<size_t>(i)];
    if (i == source || !level.Enabled) continue;
    auto made = ResampleLevel(src, level.Frame, level.Quality);
    if (!made) continue;
    level.Area = static_cast<int32_t>(made->Width() * int64_t{made->Height()});
    const bool written = WriteUnlessStopped(J, *made, level);
    if (Kept && written && made->Format() == TPixelMap::TFormat::RGB && !level.SplitAlpha &&
        Low::UpperCase(QldIo::ExtractFileExt(level.FileName)) == ".PNG") {
      Kept->resize(J.Levels.size());
      (*Kept)[static_cast<size_t>(i)] = std::move(made);
    }
  }
}

namespace {

void Build(TCashJob& J) {
  std::vector<std::unique_ptr<TPixelMap>> kept;
  BuildLevels(J, {}, &kept);
  if (J.Failed || J.Levels.empty()) return;
  const int32_t count = static_cast<int32_t>(J.Levels.size());
  // The request: with the picture released the pack's time reads -1, so any
  // level file will do.
  const double need = NeededArea(FitPictureRect(J.Width, J.Height, J.Frame), J.Scale);
  int32_t down = 0;
  ChooseLevels(count, need, [&](int32_t I) -> const TCashLevelInfo& { return J.Levels[static_cast<size_t>(I)]; },
               J.Up, down);
  // The level just written is taken as made: its file reads back the same
  // pixels.
  if (J.Up >= 0 && static_cast<size_t>(J.Up) < kept.size() && kept[static_cast<size_t>(J.Up)]) {
    if (const int64_t age = FreshFileAge(J.Levels[static_cast<size_t>(J.Up)], -1); age >= 0) {
      J.Level = J.Up;
      J.MapTimestamp = age;
      J.Map = std::move(kept[static_cast<size_t>(J.Up)]);
      return;
    }
  }
  kept.clear();
  FetchLevel(J, -1);
}

// Deletes the files in Folder (nothing below it): their names first, then
// the files, so that the listing never meets its own deletions.
void EmptyFolder(const std::string& Folder) {
  DIR* d = ::opendir(Folder.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  for (const std::string& name : names) ::unlinkat(::dirfd(d), name.c_str(), 0);
  ::closedir(d);
}

} // namespace

namespace {

// The first look: the nearest thumbnail level below the request's need,
// else the first above it, never the picture itself; a level whose file is
// missing or does not read is passed by.
void LookNearest(TCashOpening& O) {
  const int32_t count = static_cast<int32_t>(O.Levels.size());
  int32_t up = 0, down = 0;
  ChooseLevels(count, NeededArea(FitPictureRect(O.Width, O.Height, O.Frame), O.Scale),
               [&O](int32_t I) -> const TCashLevelInfo& { return O.Levels[static_cast<size_t>(I)]; }, up, down);
  const int32_t thumbnails = count > 0 && O.Levels.back().IsSource ? count - 1 : count;
  const auto read = [&O](int32_t I) {
    TCashLevelInfo& level = O.Levels[static_cast<size_t>(I)];
    const int64_t age = FreshFileAge(level, -1);
    if (age < 0) return false;
    std::unique_ptr<TPixelMap> map = ReadLevel(level);
    if (!map) return false;
    O.Level = I;
    O.Map = std::move(map);
    O.MapTimestamp = age;
    return true;
  };
  for (int32_t i = std::min(down, thumbnails - 1); i >= 0; --i)
    if (read(i)) return;
  for (int32_t i = up; i < thumbnails; ++i)
    if (read(i)) return;
}

} // namespace

void ReadOpening(TCashOpening& O) {
  O.Done = false;
  if (O.Places) {
    O.Layout = LayoutFor(O.Places->View(), O.Source, O.Refused);
    O.InfoFile = O.Layout.InfoFile;
  }
  O.Age = FileAge(O.Source);
  if (O.Age < 0) {
    O.Done = true;
    return;
  }
  TCashInfo info;
  if (ReadInfoFile(O.InfoFile, O.Source, O.Layout.Molds, O.Layout.StepCount, O.Age, info)) {
    O.Known = O.Sized = true;
    O.Width = info.Width;
    O.Height = info.Height;
    O.BytesPerPixel = info.BytesPerPixel;
    O.Levels = LayLevels(std::move(O.Layout), info.Steps, O.BytesPerPixel);
    MarkSourceLevel(O.Levels, O.Source, O.Width, O.Height);
    if (O.Look) LookNearest(O);
    O.Done = true;
    return;
  }
  // The size from the file's header, so that geometry need not wait for
  // the first request.
  QldIo::TPictureSize size;
  if (IsPictureKind(O.Source) && QldIo::ReadPictureSize(O.Source, size, true)) {
    const bool png = Low::UpperCase(QldIo::ExtractFileExt(O.Source)) == ".PNG";
    O.Sized = true;
    O.Width = size.Width;
    O.Height = size.Height;
    O.BytesPerPixel = png && size.HasAlpha ? 4 : 3;
  }
  O.Done = true;
}

void RunCashJob(TCashJob& Job) {
  if (!Job.SweepFolder.empty()) return EmptyFolder(Job.SweepFolder);
  if (!Job.Openings.empty()) {
    for (TCashOpening& opening : Job.Openings) {
      if (Stopped(Job)) return;
      try {
        ReadOpening(opening);
      } catch (const std::exception&) {
        // Not read ahead (Done is false): the main thread opens the pack
        // itself.
        opening.Map.reset();
      }
    }
    return;
  }
  if (Stopped(Job)) return;
  try {
    if (Job.Build) Build(Job);
    else FetchLevel(Job, Job.PackTimestamp);
  } catch (const std::exception& e) {
    Job.Map.reset();
    Job.Level = -1;
    Job.Log.push_back(std::string("cache: ") + e.what());
  }
}

} // namespace ImageCash

// ---- The pool --------------------------------------------------------------------------------

TCashWorkers::TCashWorkers(int32_t Count) {
  for (int32_t i = 0; i < std::max(Count, 1); ++i) FThreads.emplace_back([this] { Run(); });
}

TCashWorkers::~TCashWorkers() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
    for (auto& job : FQueue) {
      job->Control->Cancelled = true;
      job->Control->Finished = true;
    }
    FQueue.clear();
  }
  FWork.notify_all();
  FDone.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void TCashWorkers::Post(std::unique_ptr<TCashJob> Job) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.push_back(std::move(Job));
    ++FInFlight;
  }
  FWork.notify_one();
}

void TCashWorkers::Post(std::vector<std::unique_ptr<TCashJob>>& Jobs) {
  if (Jobs.empty()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    for (std::unique_ptr<TCashJob>& job : Jobs) FQueue.push_back(std::move(job));
    FInFlight += static_cast<int32_t>(Jobs.size());
  }
  if (Jobs.size() == 1) FWork.notify_one();
  else FWork.notify_all();
  Jobs.clear();
}

std::vector<std::unique_ptr<TCashJob>> TCashWorkers::TakeDone() {
  std::lock_guard<std::mutex> lock(FLock);
  std::vector<std::unique_ptr<TCashJob>> done;
  done.swap(FFinished);
  FHasDone.store(false, std::memory_order_release);
  FInFlight -= static_cast<int32_t>(done.size());
  return done;
}

int32_t TCashWorkers::InFlight() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FInFlight;
}

bool TCashWorkers::WaitForDone(int32_t TimeoutMs) {
  std::unique_lock<std::mutex> lock(FLock);
  return FDone.wait_for(lock, std::chrono::milliseconds(std::max(TimeoutMs, 0)),
                        [this] { return !FFinished.empty() || FInFlight == 0; });
}

void TCashWorkers::WaitFinished(const TCashJobControl& Control) {
  std::unique_lock<std::mutex> lock(FLock);
  FDone.wait(lock, [&] { return Control.Finished.load(); });
}

std::unique_ptr<TCashJob> TCashWorkers::Withdraw(const TCashJobControl& Control) {
  std::unique_ptr<TCashJob> job;
  {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = std::find_if(FQueue.begin(), FQueue.end(),
                                 [&](const std::unique_ptr<TCashJob>& J) { return J->Control.get() == &Control; });
    if (it == FQueue.end()) return nullptr;
    job = std::move(*it);
    FQueue.erase(it);
    --FInFlight;
    job->Control->Finished = true;
  }
  FDone.notify_all();
  return job;
}

void TCashWorkers::Run() {
  // A batch thread: the same share of the processor, but its wake-ups do
  // not preempt the threads that run (best effort: nothing changes where
  // the system refuses).
  sched_param param{};
  (void)::sched_setscheduler(0, SCHED_BATCH, &param);
  for (;;) {
    std::unique_ptr<TCashJob> job;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
      if (FStop) return;
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    ImageCash::RunCashJob(*job);
    {
      std::lock_guard<std::mutex> lock(FLock);
      job->Control->Finished = true;
      FFinished.push_back(std::move(job));
      FHasDone.store(true, std::memory_order_release);
    }
    FDone.notify_all();
  }
}
