/*
 * Lets packets through from a tablet source only when it answered at construction, Open was called
 * and the tablet is enabled, and scales raw pressure to 0..1.
 */
#include "items/WinTablet.h"

#include <cmath>

// Available implies a non-null Source, so the methods below test only the flag before using it.
TCustomTablet::TCustomTablet(ITabletSource* ASource) : Available(ASource && ASource->Available()), Source(ASource) {}

TTablet::TTablet(ITabletSource* ASource) : TCustomTablet(ASource) {}

TTablet::~TTablet() { Close(); }

void TTablet::Open() {
  if (!Available) return;
  Context = true;
  Source->SetEnabled(Enabled);
}

void TTablet::SetEnabled(bool Value) {
  if (!Available) return;
  Enabled = Value;
  if (Context) Source->SetEnabled(Value);
}

void TTablet::Close() {
  if (!Available || !Context) return;
  Source->SetEnabled(false);
  Context = false;
}

bool TTablet::ReadFirstPacket(TTabletPacket& First) {
  if (!Available || !Context || !Enabled) return false;
  if (!Source->TakePacket(First)) return false;
  TTabletPacket later;
  // Empties the queue so that the next call does not return stale points.
  while (Source->TakePacket(later)) {
  }
  return true;
}

namespace WinTablet {

float NormalPressure(double Raw, double Min, double Max) {
  const double range = Max - Min;
  // Written so that a NaN anywhere lands on the mouse's pressure.
  if (!(range > 0) || !std::isfinite(range)) return 1.0f;
  // A raw 512 in the range 0 to 1024 gives 0.5.
  const double p = (Raw - Min) / range;
  if (std::isnan(p)) return 1.0f;
  if (p < 0) return 0.0f;
  if (p > 1) return 1.0f;
  return static_cast<float>(p);
}

} // namespace WinTablet
