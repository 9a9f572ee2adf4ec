// The cache's worker pool and the jobs it runs. A job repeats, on copies,
// what the waiting request does on the pack: the same reads, the same
// downscaling, the same writes in the same order.

#include "items/ImageCashWorkers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

void RunCashJob(TCashJob& Job) {
  if (!Job.SweepFolder.empty()) return EmptyFolder(Job.SweepFolder);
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

std::vector<std::unique_ptr<TCashJob>> TCashWorkers::TakeDone() {
  std::lock_guard<std::mutex> lock(FLock);
  std::vector<std::unique_ptr<TCashJob>> done;
  done.swap(FFinished);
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
    }
    FDone.notify_all();
  }
}
