#pragma once
// Sets the row pool's limits for one test and puts the defaults back when the
// test ends.

#include <cstdint>

#include "foundation/RowPool.h"

namespace RowPoolTest {

struct TRowPoolLimits {
  TRowPoolLimits(int32_t Threads, int64_t MinBandCost) {
    RowPool::SetMaxThreads(Threads);
    RowPool::SetMinBandCost(MinBandCost);
  }
  ~TRowPoolLimits() {
    RowPool::SetMaxThreads(0);
    RowPool::SetMinBandCost(0);
  }
  TRowPoolLimits(const TRowPoolLimits&) = delete;
  TRowPoolLimits& operator=(const TRowPoolLimits&) = delete;
};

} // namespace RowPoolTest
