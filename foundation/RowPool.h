#pragma once
// A small pool of worker threads for pixel work split by rows. One call hands
// the rows [0, Rows) of a job out in bands to the calling thread and the
// workers, and returns only when every band is done, so the rest of the
// program never sees a thread: it stays on its one thread, and the job's
// result is ready when the call returns.
//
// For the result to be the same bits as on one thread, a band may write only
// its own rows and may read only what no band writes; it touches no item and
// no unguarded global. The box-average DrawRect uses it; the board's blur and
// the picture cache's level makers can use it the same way:
//
//   RowPool::Run(H, BytesPerRow, [&](int32_t First, int32_t Last) {
//     for (int32_t y = First; y < Last; ++y) DoRow(y);
//   });
//
// Small jobs stay on the calling thread. A call made while another job is
// running (from another thread, or from inside a band) runs all its bands on
// its own thread, so calls never wait for each other and never deadlock.

#include <cstdint>
#include <functional>

namespace RowPool {

// Calls Band(First, Last) for bands of rows that together cover [0, Rows)
// once each, and returns when all are done. RowCost is a rough cost of one
// row (the bytes it reads and writes): a job is split only into bands worth
// at least MinBandCost() each. When bands throw, the first exception reaches
// the caller after every band has ended.
void Run(int32_t Rows, int64_t RowCost, const std::function<void(int32_t First, int32_t Last)>& Band);

// The most threads one job uses, the calling thread included: the machine's
// hardware threads, at most 8. SetMaxThreads(N) changes it for later jobs (1:
// every band on the calling thread; 0 or less: back to the default), for
// tests and benchmarks.
int32_t MaxThreads();
void SetMaxThreads(int32_t N);

// The least cost of a band (256 KiB of bytes by default). SetMinBandCost
// changes it for later jobs (0 or less: back to the default); tests use it to
// split small jobs.
int64_t MinBandCost();
void SetMinBandCost(int64_t Cost);

} // namespace RowPool
