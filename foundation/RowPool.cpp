#include "foundation/RowPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kMostThreads = 8;
constexpr int64_t kDefaultMinBandCost = 256 * 1024;
constexpr int32_t kBandsPerThread = 8;  // a few bands per thread even out uneven rows and busy cores

// Asked once: the count comes from the system's files, which costs more
// than a small job itself (a thumbnail's box average is a few microseconds).
int32_t DefaultThreads() {
  static const int32_t threads = [] {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(n, kMostThreads));
  }();
  return threads;
}

std::atomic<int32_t> gMaxThreads{0};    // 0: the default
std::atomic<int64_t> gMinBandCost{0};   // 0: the default

// One job: its bands are taken in turn by whoever is free.
struct TJob {
  const std::function<void(int32_t, int32_t)>* Band = nullptr;
  int32_t Rows = 0;
  int32_t Bands = 0;
  std::atomic<int32_t> Next{0};
  std::atomic<int32_t> Done{0};
  std::mutex ErrorLock;
  std::exception_ptr Error;

  // Runs bands until none is left; true when this thread ended the last one.
  bool Work() {
    bool last = false;
    for (int32_t b; (b = Next.fetch_add(1)) < Bands;) {
      const auto first = static_cast<int32_t>(int64_t{Rows} * b / Bands);
      const auto end = static_cast<int32_t>(int64_t{Rows} * (b + 1) / Bands);
      try {
        (*Band)(first, end);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(ErrorLock);
        if (!Error) Error = std::current_exception();
      }
      last = Done.fetch_add(1) + 1 == Bands;
    }
    return last;
  }
};

// The workers and the one job they serve at a time. The job lives on the
// caller's stack; FJob points at it only while the caller waits in Run, and
// the caller clears it only when no worker is inside it any more.
class TPool {
public:
  ~TPool() {
    {
      const std::lock_guard<std::mutex> hold(FLock);
      FStop = true;
    }
    FWake.notify_all();
    for (std::thread& t : FWorkers) t.join();
  }

  // False when another job holds the pool: the caller runs its bands itself.
  bool TryRun(TJob& Job, int32_t Workers) {
    if (FBusy.exchange(true)) return false;
    {
      std::unique_lock<std::mutex> hold(FLock);
      try {
        while (static_cast<int32_t>(FWorkers.size()) < Workers) FWorkers.emplace_back([this] { Serve(); });
      } catch (...) {  // no more threads to be had: run with those there are
      }
      FJob = &Job;
      ++FGeneration;
    }
    FWake.notify_all();
    Job.Work();
    {
      std::unique_lock<std::mutex> hold(FLock);
      FDone.wait(hold, [&] { return Job.Done.load() == Job.Bands && FInside == 0; });
      FJob = nullptr;
    }
    FBusy.store(false);
    return true;
  }

private:
  void Serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(FLock);
    for (;;) {
      FWake.wait(hold, [&] { return FStop || (FJob && FGeneration != seen); });
      if (FStop) return;
      seen = FGeneration;
      TJob& job = *FJob;
      ++FInside;
      hold.unlock();
      job.Work();
      hold.lock();
      if (--FInside == 0) FDone.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;  // a job came, or the pool stops
  std::condition_variable FDone;  // the last worker left the job
  std::vector<std::thread> FWorkers;
  TJob* FJob = nullptr;
  uint64_t FGeneration = 0;  // counts jobs, so a worker joins each job once
  int32_t FInside = 0;       // workers inside FJob
  bool FStop = false;
  std::atomic<bool> FBusy{false};
};

TPool& Pool() {
  static TPool pool;
  return pool;
}

} // namespace

namespace RowPool {

int32_t MaxThreads() {
  const int32_t n = gMaxThreads.load();
  return n > 0 ? n : DefaultThreads();
}

void SetMaxThreads(int32_t N) { gMaxThreads.store(std::clamp(N, 0, kMostThreads)); }

int64_t MinBandCost() {
  const int64_t c = gMinBandCost.load();
  return c > 0 ? c : kDefaultMinBandCost;
}

void SetMinBandCost(int64_t Cost) { gMinBandCost.store(std::max<int64_t>(Cost, 0)); }

void Run(int32_t Rows, int64_t RowCost, const std::function<void(int32_t First, int32_t Last)>& Band) {
  if (Rows <= 0) return;
  const int32_t threads = MaxThreads();
  const int64_t cost = std::max<int64_t>(RowCost, 1);
  const int64_t byCost = Rows >= INT64_MAX / cost ? INT64_MAX : Rows * cost / MinBandCost();
  const auto bands = static_cast<int32_t>(std::min<int64_t>({Rows, int64_t{threads} * kBandsPerThread, byCost}));
  if (threads > 1 && bands > 1) {
    TJob job;
    job.Band = &Band;
    job.Rows = Rows;
    job.Bands = bands;
    if (Pool().TryRun(job, threads - 1)) {
      if (job.Error) std::rethrow_exception(job.Error);
      return;
    }
  }
  Band(0, Rows);
}

} // namespace RowPool
