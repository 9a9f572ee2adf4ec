// The row pool: bands cover the rows once each, small jobs and one-thread
// settings stay on the caller, nested and concurrent calls finish, and a
// band's exception reaches the caller.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/RowPool.h"
#include "tests/foundation/RowPoolLimits.h"

using RowPoolTest::TRowPoolLimits;

namespace {

// Runs a job and returns, per row, how often a band covered it, and the
// number of bands.
struct TCoverage {
  std::vector<int> PerRow;
  int Bands = 0;
};
TCoverage Cover(int32_t Rows, int64_t RowCost) {
  std::vector<std::atomic<int>> hits(static_cast<size_t>(Rows));
  std::atomic<int> bands{0};
  RowPool::Run(Rows, RowCost, [&](int32_t First, int32_t Last) {
    EXPECT_LT(First, Last);
    for (int32_t y = First; y < Last; ++y) ++hits[static_cast<size_t>(y)];
    ++bands;
  });
  TCoverage c;
  for (auto& h : hits) c.PerRow.push_back(h.load());
  c.Bands = bands.load();
  return c;
}

} // namespace

TEST(RowPool, BandsCoverEveryRowOnce) {
  struct Case {
    int32_t threads;
    int64_t minBandCost;
    int32_t rows;
    int64_t rowCost;
    int minBands, maxBands;
  } cases[] = {
      {4, 1, 1, 100, 1, 1},           // one row: one band
      {4, 1, 7, 100, 7, 7},           // fewer rows than bands wanted: a row each
      {4, 1, 1000, 100, 4, 100},      // at least a band per thread, a few more to even out
      {8, 1, 1081, 3, 8, 200},        // rows that do not divide evenly
      {4, 1000, 100, 25, 2, 2},       // 2500 bytes in all: two bands of at least 1000
      {4, 0, 1000, 100, 1, 1},        // the default least band cost keeps this on the caller
      {1, 1, 1000, 100, 1, 1},        // one thread: one band on the caller
      {4, 2000, 1000, 0, 1, 1},       // no cost given counts as a byte a row: too little to split
      {4, 1, 2000000000, INT64_MAX, 4, 100},  // costs that overflow are capped
  };
  for (const Case& c : cases) {
    TRowPoolLimits settings(c.threads, c.minBandCost);
    if (c.rows > 100000) {  // too many rows to count one by one: just the bands
      std::atomic<int> bands{0};
      std::atomic<int64_t> rows{0};
      RowPool::Run(c.rows, c.rowCost, [&](int32_t First, int32_t Last) {
        rows += Last - First;
        ++bands;
      });
      EXPECT_EQ(rows.load(), c.rows);
      EXPECT_GE(bands.load(), c.minBands);
      EXPECT_LE(bands.load(), c.maxBands);
      continue;
    }
    const TCoverage cover = Cover(c.rows, c.rowCost);
    EXPECT_EQ(cover.PerRow, std::vector<int>(static_cast<size_t>(c.rows), 1)) << "rows " << c.rows;
    EXPECT_GE(cover.Bands, c.minBands) << "rows " << c.rows;
    EXPECT_LE(cover.Bands, c.maxBands) << "rows " << c.rows;
  }
  TRowPoolLimits settings(4, 1);
  int calls = 0;
  RowPool::Run(0, 100, [&](int32_t, int32_t) { ++calls; });
  RowPool::Run(-5, 100, [&](int32_t, int32_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(RowPool, SettingsHaveDefaultsAndLimits) {
  const int32_t threads = RowPool::MaxThreads();
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 8);
  RowPool::SetMaxThreads(3);
  EXPECT_EQ(RowPool::MaxThreads(), 3);
  RowPool::SetMaxThreads(100);
  EXPECT_EQ(RowPool::MaxThreads(), 8);
  RowPool::SetMaxThreads(0);
  EXPECT_EQ(RowPool::MaxThreads(), threads);
  RowPool::SetMinBandCost(5);
  EXPECT_EQ(RowPool::MinBandCost(), 5);
  RowPool::SetMinBandCost(-1);
  EXPECT_EQ(RowPool::MinBandCost(), 256 * 1024);
}

// A band that starts a job of its own gets it done on its own thread, and
// two threads that start jobs at once both get theirs done.
TEST(RowPool, NestedAndConcurrentJobsFinish) {
  TRowPoolLimits settings(4, 1);
  std::vector<std::atomic<int>> inner(64 * 64);
  RowPool::Run(64, 1, [&](int32_t First, int32_t Last) {
    for (int32_t y = First; y < Last; ++y) {
      const TCoverage c = Cover(64, 1);
      for (int32_t x = 0; x < 64; ++x) inner[static_cast<size_t>(y * 64 + x)] += c.PerRow[static_cast<size_t>(x)];
    }
  });
  for (auto& v : inner) ASSERT_EQ(v.load(), 1);

  std::vector<TCoverage> results(4);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < results.size(); ++i)
    callers.emplace_back([&results, i] {
      for (int round = 0; round < 20; ++round) results[i] = Cover(500, 10);
    });
  for (std::thread& t : callers) t.join();
  for (const TCoverage& c : results) EXPECT_EQ(c.PerRow, std::vector<int>(500, 1));
}

TEST(RowPool, ABandsExceptionReachesTheCaller) {
  TRowPoolLimits settings(4, 1);
  std::atomic<int> rows{0};
  try {
    RowPool::Run(100, 1, [&](int32_t First, int32_t Last) {
      rows += Last - First;
      if (First <= 50 && 50 < Last) throw std::runtime_error("band 50");
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "band 50");
  }
  EXPECT_EQ(rows.load(), 100);  // the other bands still ran
  EXPECT_EQ(Cover(100, 1).PerRow, std::vector<int>(100, 1));  // and the pool works on
}
