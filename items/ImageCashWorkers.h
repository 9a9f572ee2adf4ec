#pragma once
// The worker threads of the picture cache: a job carries everything a worker
// needs (copies, no pointers into packs) and comes back with what it made;
// the bank's tick (main thread) posts jobs and takes them back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "items/ImageCashFiles.h"

// Shared by a job and its pack: the pack stops the job, the pool says when
// it has run.
struct TCashJobControl {
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> Finished{false};
};

// The opening of one pack, read ahead on a worker exactly as
// TCashPack::OpenNow reads it on the main thread (which then only takes the
// result in): the picture file's time, its info file, the level layout or
// the size from the picture's header; and for a pack a request placed, its
// first look (TCashPack::LoadNearestThumbnail): the nearest thumbnail level
// file read.
struct TCashOpening {
  // ---- Given --------------------------------------------------------------------------
  uint64_t PackId = 0;
  uint64_t Generation = 0;
  std::string Source;
  // The levels' table and file names, and the info file; or instead the
  // settings they are made of by the reading.
  TCashLayout Layout;        // moved into Levels by the reading
  std::string InfoFile;
  std::shared_ptr<const TCashPlaces> Places;
  // The request of the first look, when Look.
  bool Look = false;
  TFitFrame Frame;
  double Scale = 1;

  // ---- Made ---------------------------------------------------------------------------
  bool Done = false;    // read to its end (a worker's reading that raised is not)
  bool Refused = false; // Places refused the picture's path: no file names
  int64_t Age = -1;     // the picture file's time; -1: there is none
  bool Known = false;   // a valid info file: Levels laid out
  bool Sized = false;   // the size known (from the info file or the header)
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BytesPerPixel = 0;
  std::vector<TCashLevelInfo> Levels;
  // The level the first look read, with its file's time.
  int32_t Level = -1;
  std::unique_ptr<TPixelMap> Map;
  int64_t MapTimestamp = -1;
};

struct TCashJob {
  // ---- Given --------------------------------------------------------------------------
  uint64_t PackId = 0;
  uint64_t Generation = 0;
  std::shared_ptr<TCashJobControl> Control = std::make_shared<TCashJobControl>();
  // True: the pack has no levels; read the picture, write every smaller
  // level and the info file, then read the level the request needs, as
  // TCashPack::GetImage does. False: read or make level Up of Levels.
  bool Build = false;
  std::string Source;
  TCashLayout Layout;        // Build
  std::string InfoFile;      // Build
  TFitFrame Frame;           // Build: the request, to choose its level
  double Scale = 1;
  std::vector<TCashLevelInfo> Levels;  // the pack's levels (made by Build)
  int64_t PackTimestamp = -1;          // the pack's GetTimestamp
  int32_t Up = -1;
  // What the decode holds while it runs, for the bank's budget.
  int64_t DecodeBytes = 0;

  // ---- Made ---------------------------------------------------------------------------
  bool Failed = false;  // Build: the picture does not decode
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BytesPerPixel = 0;
  int64_t Age = -1;     // Build: the picture file's time
  // The level whose map came back, with its time; MapDirty when it was made
  // but its file could not be written.
  int32_t Level = -1;
  std::unique_ptr<TPixelMap> Map;
  int64_t MapTimestamp = -1;
  bool MapDirty = false;
  // No file held the level or anything to make it of.
  bool Unreachable = false;
  // Lines for the daily log.
  std::vector<std::string> Log;

  // ---- A sweep, instead of all the above ----------------------------------------------------
  // Not empty: the job only deletes the files in this folder (a grave of
  // level files, TCashBank::Discard).
  std::string SweepFolder;

  // ---- Openings read ahead, instead of all the above --------------------------------------------
  std::vector<TCashOpening> Openings;
};

namespace ImageCash {

// Does the job (on a worker, or anywhere): touches only the job and files.
void RunCashJob(TCashJob& Job);
// Reads an opening (on a worker, or anywhere): touches only it and files;
// Done at its end. May raise on a lack of memory.
void ReadOpening(TCashOpening& Opening);
// The first half of a Build job, which the waiting request does too: reads
// the picture (ReadPictureForLevels), lays out its levels (Levels, Width,
// Height, BytesPerPixel, Age), writes the info file and every smaller level;
// Failed when the picture does not decode. May raise on a lack of memory.
// Kept, when given, gets (by level index) the maps of the levels written to
// files that read back the same pixels (RGB levels in PNG files).
void BuildLevels(TCashJob& Job, const QldIo::TJpegProgressHandler& Progress,
                 std::vector<std::unique_ptr<TPixelMap>>* Kept = nullptr);

} // namespace ImageCash

class TCashWorkers {
public:
  // Starts Count threads (at least one). They run as batch threads, so that
  // waking them never takes the processor from the thread that posts (the
  // window's).
  explicit TCashWorkers(int32_t Count);
  // Jobs not yet started are dropped, running ones finish; joins.
  ~TCashWorkers();
  TCashWorkers(const TCashWorkers&) = delete;
  TCashWorkers& operator=(const TCashWorkers&) = delete;

  void Post(std::unique_ptr<TCashJob> Job);
  // Posts Jobs together, the workers woken once; Jobs is emptied.
  void Post(std::vector<std::unique_ptr<TCashJob>>& Jobs);
  // The finished jobs, oldest first.
  std::vector<std::unique_ptr<TCashJob>> TakeDone();
  // Whether a finished job awaits TakeDone (without taking the lock).
  bool HasDone() const { return FHasDone.load(std::memory_order_acquire); }
  // Jobs posted and not yet taken back.
  int32_t InFlight() const;
  // Until a finished job awaits TakeDone or none is in flight; false when
  // TimeoutMs passed first.
  bool WaitForDone(int32_t TimeoutMs);
  // Until the job of Control has run or been dropped.
  void WaitFinished(const TCashJobControl& Control);
  // The job of Control, when no worker has started it: taken out of the
  // queue (no longer in flight) and handed back; else null.
  std::unique_ptr<TCashJob> Withdraw(const TCashJobControl& Control);

private:
  void Run();

  mutable std::mutex FLock;
  std::condition_variable FWork;  // a job was posted, or stop
  std::condition_variable FDone;  // a job finished
  std::deque<std::unique_ptr<TCashJob>> FQueue;
  std::vector<std::unique_ptr<TCashJob>> FFinished;
  std::atomic<bool> FHasDone{false};  // FFinished is not empty
  int32_t FInFlight = 0;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};
