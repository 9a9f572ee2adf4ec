// A cache pack: opening a picture, its info file, laying out its levels, the
// waiting and the non-waiting request, pictures made in memory.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "items/ImageCash.h"
#include "items/ImageCashWorkers.h"

TCashPack::TCashPack(TCashBank& Bank) : FBank(&Bank) {}

TCashPack::~TCashPack() {
  if (FBank) {
    // The id goes out of the bank's look-up, wants and open queue first, so none of them still
    // lists a pack that is being destroyed. The levels are freed last, while the pack's source and
    // time are still there for the steps.
    FBank->FById.erase(FId);
    FBank->Unwant(FId);
    FBank->DropOpen(FId);
    // A job not started yet goes; a running one finishes its files (a
    // later pack of the picture finds them) and its result is dropped.
    if (FJob && FBank->FWorkers)
      if (std::unique_ptr<TCashJob> job = FBank->FWorkers->Withdraw(*FJob)) FBank->JobLeft(*job);
    if (FListed) FBank->UnlinkPack(*this);
  }
  FreeSteps();
}

// ---- Levels --------------------------------------------------------------------------------

void TCashPack::FreeSteps() {
  // Jobs and openings carry the generation they were planned in, and TakeJob refuses a job whose
  // number differs. A job planned at 7 is dropped once this makes it 8, so every change of levels
  // must come through here.
  ++FGeneration;
  FLooked = false;
  // The source level goes last: the others, written as they go when dirty,
  // still see the pack's time.
  for (int32_t i = 0; i < StepCount(); ++i)
    if (i != FSourceLevel) FSteps[static_cast<size_t>(i)].reset();
  // The loop above leaves empty slots rather than shortening the vector, so indexes, FSourceLevel
  // included, stay valid until this line destroys the source step.
  FSteps.clear();
  FSourceLevel = -1;
}

// TakeJob sets the mark when a worker could not get a level, and from then on RequestImage and
// PlanJob stop asking for it. It is lifted after work that may have changed what the files hold.
// Every slot must hold a step here.
void TCashPack::ClearUnreachable() {
  for (auto& s : FSteps) s->FUnreachable = false;
}

void TCashPack::SetSize(int32_t W, int32_t H, int32_t BytesPerPixel) {
  FWidth = W;
  FHeight = H;
  FBytesPerPixel = BytesPerPixel;
}

// Replaces all levels. The last entry must already be the source level, as MarkSourceLevel leaves
// it, because its index is taken from the position alone.
void TCashPack::InstallSteps(std::vector<TCashLevelInfo> Levels) {
  FreeSteps();
  FSteps.reserve(Levels.size());
  for (size_t i = 0; i < Levels.size(); ++i) {
    auto step = std::make_unique<TCashStep>(*this, static_cast<int32_t>(i));
    // Assigning through the base moves in just the level description; the step keeps the pack and
    // index it was constructed with.
    static_cast<TCashLevelInfo&>(*step) = std::move(Levels[i]);
    FSteps.push_back(std::move(step));
  }
  FSourceLevel = FSteps.empty() ? -1 : StepCount() - 1;
}

// The source and size must be set beforehand: the bytes per pixel decide which levels are split
// into colour and alpha files, and width and height become the source level's. With Count 3, level
// 2 becomes the picture itself, level 1 is disabled and level 0 remains as a smaller level.
void TCashPack::CreateSteps(int32_t Count, TCashLayout Layout) {
  if (FSource.empty() || !FBank) throw EAssertionFailed("Assertion failure: levels without a source or a bank");
  std::vector<TCashLevelInfo> levels = ImageCash::LayLevels(std::move(Layout), Count, FBytesPerPixel);
  ImageCash::MarkSourceLevel(levels, FSource, FWidth, FHeight);
  InstallSteps(std::move(levels));
}

void TCashPack::SetSourceMap(const std::string& FileName, std::unique_ptr<TPixelMap> Map) {
  if (!Map || !FBank) return;
  LeaveOpenQueue();
  // The old levels go before the size and source change, so a dirty one written on the way still
  // sees the values it belongs to.
  FreeSteps();
  SetSize(Map->Width(), Map->Height(), Map->BytesPerPixel());
  FSource = FileName;
  FFailed = false;
  TCashLayout layout = FBank->LayoutFor(FSource);
  FInfoFile = layout.InfoFile;
  // For rows of 10000, 40000 and 160000 pixels and a 300 x 300 picture (90000), two rows lie
  // below, which gives 4 levels: 0 and 1 are thumbnails, 2 is disabled and 3 is the source.
  // FInfoFile was copied above because the layout is moved away here.
  CreateSteps(ImageCash::LevelCount(FBank->Steps, FBank->StepCount, FWidth, FHeight), std::move(layout));
  TCashStep& source = *Step(FSourceLevel);
  source.SetMap(std::move(Map));
  source.SetUsage(0);
  if (OnSize) OnSize(FWidth, FHeight);
}

// ---- Times and the info file --------------------------------------------------------------

int64_t TCashPack::GetTimestamp() {
  // Once levels exist, the source step's time rules and overwrites the pack's copy. Without levels
  // the file is asked while no positive time is known; a missing file leaves the old value
  // standing.
  if (!FSteps.empty() && FSourceLevel != -1) {
    FTimestamp = Step(FSourceLevel)->Timestamp();
  } else if (FTimestamp <= 0 && !FSource.empty()) {
    const int64_t age = ImageCash::FileAge(FSource);
    if (age >= 0) FTimestamp = age;
  }
  return FTimestamp;
}

void TCashPack::SetTimestamp(int64_t Value) {
  FTimestamp = Value;
  // The step must get the value too, or the next GetTimestamp would replace it with the step's old
  // time.
  if (!FSteps.empty() && FSourceLevel != -1) Step(FSourceLevel)->SetTimestamp(Value);
}

void TCashPack::Touch() {
  // A pending opening has to be finished first: applied later, it would put the file's time over
  // this one, and WriteInfo needs the size it brings.
  OpenNow();
  SetTimestamp(static_cast<int64_t>(std::time(nullptr)));
  WriteInfo();
}

bool TCashPack::WriteInfo() {
  // An unknown size (0 x 0) or a refused path, which has no info file name, writes nothing. A
  // failed write is logged and reported as false, so no std::exception from it reaches the caller.
  if (FWidth == 0 || FHeight == 0 || (FBytesPerPixel != 3 && FBytesPerPixel != 4) || FInfoFile.empty()) return false;
  const TCashInfo info{FWidth, FHeight, FBytesPerPixel, GetTimestamp(), StepCount(), QldIo::ExtractFileName(FSource)};
  try {
    QldIo::ForceFileFolder(FInfoFile);
    QldIo::WriteStringToFile(ImageCash::InfoText(info), FInfoFile);
    return true;
  } catch (const std::exception& e) {
    QldIo::LogLine(std::string("cache: cannot write the info file: ") + e.what());
    return false;
  }
}

bool TCashPack::ReadInfo(int64_t Age, TCashInfo& Info) const {
  if (!FBank) return false;
  return ImageCash::ReadInfoFile(FInfoFile, FSource, FBank->Steps, FBank->StepCount, Age, Info);
}

// ---- Opening a picture ----------------------------------------------------------------------

void TCashPack::SetSource(const std::string& FileName) {
  // Setting the same name again does nothing, even after a failure, so it does not start another
  // attempt.
  if (FileName == FSource) return;
  if (!FSource.empty()) FreeSteps();
  FSource = FileName;
  if (FBank && !FileName.empty() && FBank->OpensLater()) {
    // The pack is emptied to "size unknown, time unknown" at once, so nothing of the former
    // picture answers requests while the opening waits.
    FreeSteps();
    SetSize(0, 0, 0);
    FTimestamp = -1;
    FFailed = false;
    FOpenPending = true;
    FBank->Unwant(FId);
    // While the bank holds openings back, the pending flag alone remembers this one; QueueOpen()
    // enters it later.
    if (!FBank->FOpensHeld) FBank->QueueOpen(*this, nullptr);
    return;
  }
  OpenCache();
}

void TCashPack::QueueOpen() {
  if (FOpenPending && FBank) FBank->QueueOpen(*this, nullptr);
}

// Methods that need the levels at once call this first. Applying an opening clears the pending
// flag even when the file is missing, so a second call does nothing.
void TCashPack::OpenNow() {
  if (FOpenPending) OpenCache();
}

void TCashPack::LeaveOpenQueue() {
  if (!FOpenPending) return;
  FOpenPending = false;
  if (FBank) FBank->DropOpen(FId);
}

void TCashPack::OpenCache(bool OnTick) {
  if (FSource.empty() || !FBank) throw EAssertionFailed("Assertion failure: opening a pack without a source or a bank");
  TCashOpening opening;
  // A reading already made ahead is used when there is one; otherwise the same plan, read and
  // apply sequence runs here on the calling thread.
  if (!FBank->TakeOpenedAhead(*this, opening)) {
    if (OnTick) ++FBank->FOpeningsReadOnTick;
    opening = PlanOpening();
    ImageCash::ReadOpening(opening);
  }
  ApplyOpening(opening);
  // Marks the first look as done, so LoadNearestThumbnail does not go to the level files again for
  // this pack.
  if (OnTick && !FSteps.empty()) FLooked = true;
}

// Copies everything the reading needs, so the reading itself works from the opening alone. The
// caller must have checked that there is a bank.
TCashOpening TCashPack::PlanOpening() const {
  TCashOpening o;
  o.PackId = FId;
  o.Generation = FGeneration;
  o.Source = FSource;
  // One look at where the cache lies, for the info file and the levels.
  o.Layout = FBank->LayoutFor(FSource);
  o.InfoFile = o.Layout.InfoFile;
  return o;
}

void TCashPack::ApplyOpening(TCashOpening& O) {
  LeaveOpenQueue();
  FFailed = false;
  // A negative age means there is no regular file: the pack keeps its levels, size and time, and
  // just the queue entry and the failure mark are cleared.
  if (O.Age < 0) return;
  FreeSteps();
  FInfoFile = O.InfoFile;
  if (O.Known) {
    SetSize(O.Width, O.Height, O.BytesPerPixel);
    InstallSteps(std::move(O.Levels));
    // This must follow InstallSteps, since the time is passed on to the source step, which exists
    // only from then on.
    SetTimestamp(O.Age);
    FLooked = O.Look;  // one a request asked for was had with the reading
    if (O.Map && O.Level >= 0 && O.Level < StepCount()) {
      TCashStep& s = *Step(O.Level);
      s.SetMap(std::move(O.Map));
      s.SetTimestamp(O.MapTimestamp);
      s.SetUsage(0);
      FBank->AgeAll();
      FBank->TrimMemory(&s);
    }
  } else {
    // No usable info file: the pack stays without levels, which makes the next request build them.
    // A size that was found is still kept and reported through OnSize.
    SetSize(0, 0, 0);
    FTimestamp = -1;
    if (!O.Sized) return;
    SetSize(O.Width, O.Height, O.BytesPerPixel);
  }
  if (OnSize) OnSize(FWidth, FHeight);
}

bool TCashPack::OpenSource(const std::string& FileName) {
  // These refusals do not set FFailed, so GetImage answers null for a missing file or a foreign
  // kind, but the placeholder for a picture that could not be read.
  if (ImageCash::FileAge(FileName) < 0 || !ImageCash::IsPictureKind(FileName) || !FBank) return false;
  // A source still to be open is opened first: a failure leaves it as it
  // would have been.
  OpenNow();
  // The same work as a worker's, so both give the same levels and files.
  TCashJob job;
  job.Build = true;
  job.Source = FileName;
  job.Layout = FBank->LayoutFor(FileName);
  job.InfoFile = job.Layout.InfoFile;
  try {
    ImageCash::BuildLevels(job, QldIo::JpegProgressEvent);
  } catch (const std::exception& e) {
    job.Failed = true;
    job.Log.push_back(std::string("cache: cannot read the picture ") + FileName + ": " + e.what());
  }
  for (const std::string& line : job.Log) QldIo::LogLine(line);
  if (job.Failed || job.Levels.empty()) {
    // Everything was built in the job, so on failure the pack's present source and levels are
    // untouched. FFailed then spares later requests another decoding.
    FFailed = true;
    FBank->FFailedSinceTick.push_back(FId);
    return false;
  }
  // Besides dropping the old levels, this raises the generation, so a worker's result for the same
  // picture that arrives later is refused.
  FreeSteps();
  FSource = FileName;
  FFailed = false;
  SetSize(job.Width, job.Height, job.BytesPerPixel);
  FInfoFile = job.InfoFile;
  InstallSteps(std::move(job.Levels));
  FTimestamp = job.Age;
  ClearUnreachable();
  if (OnSize) OnSize(FWidth, FHeight);
  return true;
}

void TCashPack::MakeSmallerSteps() {
  if (FSteps.empty() || FSourceLevel == -1) return;
  // Every level is scaled from the source, not from its larger neighbour, so losses do not add up.
  // Rows above index 4 are left out; with 4 levels the loop skips 3 (source) and 2 (disabled) and
  // makes 1 and 0.
  for (int32_t i = std::min(StepCount() - 1, 4); i >= 0; --i) {
    if (i == FSourceLevel || !Step(i)->Enabled) continue;
    Downscale(FSourceLevel, i);
    Step(i)->SaveIfDirty();
    Step(i)->Unlock();
  }
  ClearUnreachable();
}

// Works only from a higher index to a lower one. Bad indexes or a disabled level return silently,
// so callers must check that the target has a map.
void TCashPack::Downscale(int32_t From, int32_t To) {
  if (To >= From || To < 0 || From >= StepCount()) return;
  TCashStep& from = *Step(From);
  TCashStep& to = *Step(To);
  if (!from.Enabled || !to.Enabled) return;
  to.ResampleFrom(from);
  // The new level takes the time of the pixels it came from, not the current time, so it does not
  // pass for newer than they are.
  to.SetTimestamp(from.Timestamp());
  to.Dirty = true;
  to.SetUsage(-5);
}

TRectF TCashPack::FitPicture(const TFitFrame& Frame) const { return ImageCash::FitPictureRect(FWidth, FHeight, Frame); }

// ---- The requests ----------------------------------------------------------------------------

bool TCashPack::InMemory(TCashStep& S) {
  if (!S.Map()) return false;
  if (S.Fresh()) return true;
  S.Release();  // disabled or stale: it goes on the way
  return false;
}

bool TCashPack::FromFile(TCashStep& S) {
  if (!S.Enabled || S.FileName.empty()) return false;
  const int64_t age = ImageCash::FileAge(S.FileName);
  // A level file must be at least as new as the picture: with a pack time of 1000, a file of 999
  // is refused and one of 1000 is read. A missing file gives -1 and fails as well.
  if (age < 0 || age < GetTimestamp() || !S.Load()) return false;
  S.SetUsage(0);
  return true;
}

// Larger levels are tried before smaller ones, as shrinking keeps detail. With 5 levels, Up 2 and
// Down 1 the order is 2, 3, 4, 1, 0.
TCashStep* TCashPack::FindInMemory(int32_t Up, int32_t Down) {
  for (int32_t i = Up; i < StepCount(); ++i)
    if (InMemory(*Step(i))) return Step(i);
  for (int32_t i = Down; i >= 0; --i)
    if (InMemory(*Step(i))) return Step(i);
  return nullptr;
}

// S must have a map. Its usage is reset before the bank ages and trims, so the level just asked
// for counts as the most recent. The rectangle is fitted anew from the level's own size, whose
// rounding can differ from the picture's. The map stays owned by the step.
TPixelMap* TCashPack::Answer(TCashStep& S, const TFitFrame& Frame, TRectF& Rect) {
  if (!S.Locked()) S.SetUsage(0);
  FBank->AgeAll();
  FBank->TrimMemory(&S);
  Rect = ImageCash::FitPictureRect(S.Map()->Width(), S.Map()->Height(), Frame);
  return S.Map();
}

// The waiting request: it may read files, decode and scale before it returns. A negative Mode
// takes any level at hand; otherwise the exact level Up is wanted and is made from a larger one
// when needed.
TPixelMap* TCashPack::GetImage(const TFitFrame& Frame, int32_t Mode, TRectF& Rect, double Scale) {
  if (!FBank || FSource.empty()) return nullptr;
  OpenNow();
  if (FSteps.empty()) {
    if (FFailed) return FBank->PlaceholderIn(Frame, Scale, Rect);
    OpenSource(FSource);
    if (FSteps.empty()) return FFailed ? FBank->PlaceholderIn(Frame, Scale, Rect) : nullptr;
  }
  Rect = FitPicture(Frame);
  int32_t up = 0, down = 0;
  // A picture placed at 200 x 150 with Scale 2 needs 400 x 300 = 120000 pixels; among levels of
  // 10000, 160000 and 640000 that gives up = 1 and down = 0.
  ImageCash::ChooseLevels(StepCount(), ImageCash::NeededArea(Rect, Scale),
                          [this](int32_t I) -> const TCashLevelInfo& { return *Step(I); }, up, down);
  const int32_t last = StepCount() - 1;
  TCashStep* chosen = nullptr;
  if (Mode < 0) {
    chosen = FindInMemory(up, down);
    for (int32_t i = down; !chosen && i >= 0; --i)
      if (FromFile(*Step(i))) chosen = Step(i);
    for (int32_t i = up; !chosen && i <= last; ++i)
      if (FromFile(*Step(i))) chosen = Step(i);
  } else if (InMemory(*Step(up))) {
    chosen = Step(up);
  } else {
    // A larger level in memory is scaled down before any file is read. After that comes the
    // level's own file, then larger files from the nearest upward, so the picture file itself is
    // the last resort.
    for (int32_t i = up + 1; !chosen && i <= last; ++i)
      if (InMemory(*Step(i))) {
        Downscale(i, up);
        chosen = Step(up);
      }
    if (!chosen && FromFile(*Step(up))) chosen = Step(up);
    for (int32_t i = up + 1; !chosen && i <= last; ++i)
      if (FromFile(*Step(i))) {
        Downscale(i, up);
        chosen = Step(up);
      }
  }
  // The map is tested again because Downscale may have returned without making one.
  if (chosen && chosen->Map()) return Answer(*chosen, Frame, Rect);
  return FBank->PlaceholderIn(Frame, Scale, Rect);
}

// The request that does not wait: it reads no level file and decodes nothing, but answers from
// memory or with the placeholder and leaves the rest to the bank's queues.
TPixelMap* TCashPack::RequestImage(const TFitFrame& Frame, int32_t Mode, TRectF& Rect, double Scale,
                                   const TCashSpot& Spot) {
  if (!FBank || FSource.empty()) return nullptr;
  if (FOpenPending) {
    FBank->QueueOpen(*this, &Spot, &Frame, Scale);
    return FBank->PlaceholderIn(Frame, Scale, Rect);
  }
  if (FSteps.empty()) {
    if (FFailed) return FBank->PlaceholderIn(Frame, Scale, Rect);
    if (!ImageCash::IsPictureKind(FSource) || ImageCash::FileAge(FSource) < 0) return nullptr;
    FBank->Want(*this, Frame, Scale, Spot);
    return FBank->PlaceholderIn(Frame, Scale, Rect);
  }
  Rect = FitPicture(Frame);
  int32_t up = 0, down = 0;
  ImageCash::ChooseLevels(StepCount(), ImageCash::NeededArea(Rect, Scale),
                          [this](int32_t I) -> const TCashLevelInfo& { return *Step(I); }, up, down);
  TCashStep* chosen = Mode >= 0 && InMemory(*Step(up)) ? Step(up) : FindInMemory(up, down);
  // With Mode 0 or more, a neighbouring level is shown while the exact one is still asked for;
  // with a negative Mode, work is asked for only when memory held nothing.
  const bool wanted = Mode >= 0 ? chosen != Step(up) : chosen == nullptr;
  if (wanted && !Step(up)->FUnreachable) FBank->Want(*this, Frame, Scale, Spot);
  if (chosen) return Answer(*chosen, Frame, Rect);
  return FBank->PlaceholderIn(Frame, Scale, Rect);
}

bool TCashPack::LoadNearestThumbnail(const TFitFrame& Frame, double Scale) {
  if (!FBank || FSteps.empty()) return false;
  int32_t up = 0, down = 0;
  ImageCash::ChooseLevels(StepCount(), ImageCash::NeededArea(FitPicture(Frame), Scale),
                          [this](int32_t I) -> const TCashLevelInfo& { return *Step(I); }, up, down);
  if (FindInMemory(up, down)) return true;
  // The budget is shared by all packs of the bank. It is widened to 64 bits before multiplying, as
  // 3000 ms is already 3000000000 ns, beyond a 32-bit int.
  if (FLooked || FBank->FFirstLookNs >= int64_t{FBank->FirstLookBudgetMs} * 1000000) return false;
  const auto start = std::chrono::steady_clock::now();
  struct TSpent {
    TCashBank& Bank;
    std::chrono::steady_clock::time_point Start;
    // Charging the time in a destructor covers every return below, including a search that found
    // nothing.
    ~TSpent() {
      Bank.FFirstLookNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - Start).count();
    }
  } spent{*FBank, start};
  // The source level is left out of both loops, so this call does not decode the full picture.
  // Smaller files come first here, the reverse of the order in memory.
  const int32_t thumbnails = FSourceLevel >= 0 ? FSourceLevel : StepCount();
  TCashStep* chosen = nullptr;
  for (int32_t i = std::min(down, thumbnails - 1); !chosen && i >= 0; --i)
    if (FromFile(*Step(i))) chosen = Step(i);
  for (int32_t i = up; !chosen && i < thumbnails; ++i)
    if (FromFile(*Step(i))) chosen = Step(i);
  if (!chosen) return false;
  TRectF rect;
  Answer(*chosen, Frame, rect);
  return true;
}

bool TCashPack::AwaitsLevel() const {
  if (!FBank || FSource.empty() || FFailed) return false;
  // One fresh level of any size is enough to count as not waiting.
  for (const auto& step : FSteps)
    if (step->Map() && step->Fresh()) return false;
  if (!ImageCash::IsPictureKind(FSource)) return false;
  // Still to open, or with the workers: that work tells whether the file
  // brings pixels, and asking the file system now would cost every waiting
  // picture a look-up on each question.
  if (FOpenPending || FJob) return true;
  return ImageCash::FileAge(FSource) >= 0;
}

// ---- Work for the workers --------------------------------------------------------------------

std::unique_ptr<TCashJob> TCashPack::PlanJob(const TFitFrame& Frame, double Scale) {
  // FJob doubles as the busy mark: a pack has at most one job, and no new one is planned until
  // TakeJob or StopJob clears it.
  if (!FBank || FSource.empty() || FFailed || FJob || FOpenPending) return nullptr;
  auto job = std::make_unique<TCashJob>();
  if (FSteps.empty()) {
    if (!ImageCash::IsPictureKind(FSource)) return nullptr;
    job->Build = true;
    job->Layout = FBank->LayoutFor(FSource);
    job->InfoFile = job->Layout.InfoFile;
    job->Frame = Frame;
    job->Scale = Scale;
  } else {
    int32_t up = 0, down = 0;
    ImageCash::ChooseLevels(StepCount(), ImageCash::NeededArea(FitPicture(Frame), Scale),
                            [this](int32_t I) -> const TCashLevelInfo& { return *Step(I); }, up, down);
    TCashStep& s = *Step(up);
    if (s.FUnreachable || (s.Map() && s.Fresh())) return nullptr;
    job->Levels.reserve(FSteps.size());
    // Copies just the level description out of each step, so the worker does not share the steps
    // with this thread.
    for (const auto& step : FSteps) job->Levels.push_back(*step);
    job->PackTimestamp = GetTimestamp();
    job->Up = up;
  }
  job->DecodeBytes = DecodeBytes(job->Build, job->Up);
  job->PackId = FId;
  job->Generation = FGeneration;
  job->Source = FSource;
  // The control is shared with the job, which lets StopJob cancel or withdraw it after the job has
  // been handed over.
  FJob = job->Control;
  return job;
}

bool TCashPack::TakeJob(TCashJob& Job, bool& Sized) {
  // Cleared before the generation is compared, so that the pack can plan again even when this
  // result is refused.
  FJob.reset();
  if (Job.Generation != FGeneration) return false;
  bool changed = false;
  if (Job.Build) {
    if (Job.Failed) {
      FFailed = true;
      // A failure counts as a change, because requests now get the placeholder for good instead of
      // waiting. Sized is only ever set to true here, so the caller must start it as false.
      return true;
    }
    if (!FSteps.empty() || Job.Levels.empty()) return false;  // the waiting request was quicker
    SetSize(Job.Width, Job.Height, Job.BytesPerPixel);
    FInfoFile = Job.InfoFile;
    InstallSteps(std::move(Job.Levels));
    FTimestamp = Job.Age;
    Sized = changed = true;
  } else {
    if (Job.Levels.size() != FSteps.size()) return false;
    // The worker's areas replace the table's limits: a row of 160000 whose map came out as 400 x
    // 300 now counts as 120000 when levels are chosen.
    for (size_t i = 0; i < FSteps.size(); ++i) FSteps[i]->Area = Job.Levels[i].Area;
  }
  if (Job.Level >= 0 && Job.Level < StepCount() && Job.Map) {
    TCashStep& s = *Step(Job.Level);
    // A map that arrived in the meantime, for example through the waiting request, is kept and the
    // worker's is dropped.
    if (!s.Map()) {
      s.SetMap(std::move(Job.Map));
      s.SetTimestamp(Job.MapTimestamp);
      s.Dirty = Job.MapDirty;
      s.SetUsage(0);
      changed = true;
    }
  } else if (Job.Unreachable && Job.Up >= 0 && Job.Up < StepCount()) {
    Step(Job.Up)->FUnreachable = true;
  }
  return changed;
}

void TCashPack::StopJob() {
  if (!FJob || !FBank || !FBank->FWorkers) return;
  FJob->Cancelled = true;
  // A job that had not started comes back and is finished with here. One already running is waited
  // for, and FJob stays set until its result passes through TakeJob.
  if (std::unique_ptr<TCashJob> job = FBank->FWorkers->Withdraw(*FJob)) {
    FBank->JobLeft(*job);
    FJob.reset();
    return;
  }
  FBank->FWorkers->WaitFinished(*FJob);
}

int64_t TCashPack::DecodeBytes(bool Build, int32_t Up) const {
  // An unknown picture has 0 bytes per pixel, so at least 3 are assumed: a level of 640000 pixels
  // counts as 1920000 bytes.
  const int64_t bpp = std::max(FBytesPerPixel, 3);
  if (Build && FBank)
    return ImageCash::LevelDecodeBytes(FSource, FBank->Steps, FBank->StepCount, FWidth, FHeight, FBytesPerPixel);
  if (Up < 0 || Up >= StepCount()) return 0;
  return int64_t{Step(Up)->Area} * bpp;
}

// ---- Pictures made in memory --------------------------------------------------------------------

TPixelMap* TCashPack::CreateOriginal(const std::string& FileName, int32_t W, int32_t H, int32_t BytesPerPixel) {
  if (BytesPerPixel != 3 && BytesPerPixel != 4)
    throw EAssertionFailed("Assertion failure: 3 or 4 bytes per pixel");
  std::unique_ptr<TPixelMap> map = BytesPerPixel == 4 ? TPixelMapARGB::Make() : TPixelMapRGB::Make();
  map->SetSize(W, H);
  TPixelMap* result = map.get();
  SetSourceMap(FileName, std::move(map));
  // Without a bank SetSourceMap returns early and the map is destroyed with its argument, so
  // result must not be used then.
  if (FSourceLevel == -1) return nullptr;
  TCashStep& source = *Step(FSourceLevel);
  result->JpegQuality = source.Quality;
  source.Dirty = true;
  source.Lock();
  // Stamping the present time makes level files left from an earlier picture of this name too old
  // for FromFile.
  Touch();
  return result;
}

TPixelMap* TCashPack::GetOriginalMap() {
  if (!FBank) return nullptr;
  OpenNow();
  if (FSteps.empty()) OpenSource(FSource);
  if (FSteps.empty() || FSourceLevel == -1) return nullptr;
  TCashStep& source = *Step(FSourceLevel);
  // Opening may have brought only thumbnails, so the full picture is loaded here on demand.
  if (!source.Map()) source.Load();
  if (!source.Map()) return nullptr;
  source.SetUsage(0);
  return source.Map();
}

bool TCashPack::SaveOriginal() {
  if (FSteps.empty() || FSourceLevel == -1 || !Step(FSourceLevel)->Enabled) return true;
  const bool ok = Step(FSourceLevel)->SaveIfDirty();
  // The time is read back from the file, replacing the clock time set by Touch, so that levels are
  // compared with the time the file really has.
  SetTimestamp(ImageCash::FileAge(FSource));
  ClearUnreachable();
  return ok;
}

void TCashPack::DeleteCacheFiles() {
  OpenNow();  // the level files are known
  // Noted before StopJob, which may clear FJob.
  const bool working = FJob != nullptr;
  StopJob();
  // Raised after the worker has stopped, so that a result it already finished is refused and does
  // not bring back levels of the deleted files.
  ++FGeneration;
  if (FBank) FBank->Unwant(FId);
  const std::string grave = FBank ? FBank->GraveFor(FSource) : std::string();
  for (auto& s : FSteps) s->DeleteFiles(grave);
  // A worker may have written levels this pack has not taken in yet.
  if (working && FSteps.empty() && FBank) {
    // With no steps the pack has no file names of its own, so the layout supplies the names a
    // build job would have written to.
    const TCashLayout layout = FBank->LayoutFor(FSource);
    for (const std::vector<std::string>* names : {&layout.FileNames, &layout.AlphaFileNames})
      for (const std::string& name : *names) FBank->Discard(name, grave);
  }
  ClearUnreachable();
}
