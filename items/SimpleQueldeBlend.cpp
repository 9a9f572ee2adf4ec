/*
 * Turns a draw request into paired target and source indices, worked out separately for columns
 * and rows, so that a blend can walk the pairs without bounds tests of its own. Plain blocks are
 * clipped as one run; sampled grids test each offset, because their source index comes from a
 * function.
 */
#include "items/SimpleQueldeBlend.h"

#include <algorithm>

namespace SimpleQuelde {

namespace {

// Offsets k in [0, N) with Dst + k in [0, TargetN) and Src(k) in [0,
// SourceN), appended as pairs.
template <class FSrc>
void PlanAxis(int64_t Dst, int64_t N, FSrc Src, int32_t TargetN, int32_t SourceN, std::vector<int32_t>& D,
              std::vector<int32_t>& S) {
  D.clear();
  S.clear();
  for (int64_t k = 0; k < N; ++k) {
    const int64_t d = Dst + k, s = Src(k);
    if (d < 0 || d >= TargetN || s < 0 || s >= SourceN) continue;
    D.push_back(static_cast<int32_t>(d));
    S.push_back(static_cast<int32_t>(s));
  }
}

// The same for a run: only the overlap is walked.
void PlanRun(int64_t Dst, int64_t Src, int64_t N, int32_t TargetN, int32_t SourceN, std::vector<int32_t>& D,
             std::vector<int32_t>& S) {
  // The overlap is the half-open range [k0, k1). Dst -3, Src 0, N 10, TargetN 5 and a long enough
  // source give k0 3 and k1 8: targets 0 to 4 pair with sources 3 to 7.
  int64_t k0 = 0, k1 = N;
  if (Dst < 0) k0 = std::max(k0, -Dst);
  if (Src < 0) k0 = std::max(k0, -Src);
  k1 = std::min(k1, int64_t{TargetN} - Dst);
  k1 = std::min(k1, int64_t{SourceN} - Src);
  D.clear();
  S.clear();
  if (k1 <= k0) return;
  D.reserve(static_cast<size_t>(k1 - k0));
  S.reserve(static_cast<size_t>(k1 - k0));
  for (int64_t k = k0; k < k1; ++k) {
    D.push_back(static_cast<int32_t>(Dst + k));
    S.push_back(static_cast<int32_t>(Src + k));
  }
}

} // namespace

TPixelPlan PlanDraw(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t TargetW,
                    int32_t TargetH, int32_t SourceW, int32_t SourceH) {
  TPixelPlan p;
  p.Run = true;
  if (W <= 0 || H <= 0) return p;
  PlanRun(DstX, SrcX, W, TargetW, SourceW, p.DstX, p.SrcX);
  PlanRun(DstY, SrcY, H, TargetH, SourceH, p.DstY, p.SrcY);
  return p;
}

TPixelPlan PlanSamples(const TSampleBlock& B, int32_t TargetW, int32_t TargetH, int32_t SourceW, int32_t SourceH) {
  TPixelPlan p;
  if (B.W <= 0 || B.H <= 0) return p;
  // Run keeps its default of false: sampled source columns need not be adjacent, so rows cannot be
  // copied whole.
  PlanAxis(B.DstX, B.W, [&](int64_t I) { return B.SrcX(static_cast<int32_t>(I)); }, TargetW, SourceW, p.DstX, p.SrcX);
  PlanAxis(B.DstY, B.H, [&](int64_t J) { return B.SrcY(static_cast<int32_t>(J)); }, TargetH, SourceH, p.DstY, p.SrcY);
  return p;
}

} // namespace SimpleQuelde
