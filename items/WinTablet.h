#pragma once
// Tablet input (unit WinTablet): the pen's packets, read from a tablet
// source (platform/TabletSource.h: Qt's tablet events on the paint box
// window, or a test's fake). TCustomTablet knows whether a tablet answers;
// TTablet opens a context on it, enables it and reads the packets. A paint
// box without a source is mouse-only.

#include <cstdint>

#include "platform/TabletSource.h"

class TCustomTablet {
public:
  // Source is not owned and must outlive the tablet; nil: no tablet.
  explicit TCustomTablet(ITabletSource* ASource);
  virtual ~TCustomTablet() = default;
  TCustomTablet(const TCustomTablet&) = delete;
  TCustomTablet& operator=(const TCustomTablet&) = delete;

  // A source is there and answers.
  bool Available = false;
  ITabletSource* Source = nullptr;
};

class TTablet : public TCustomTablet {
public:
  explicit TTablet(ITabletSource* ASource);
  // Closes an open context.
  ~TTablet() override;

  // When available: a context is open, which queues packets while Enabled.
  void Open();
  // When available: Enabled := Value, and so for an open context.
  void SetEnabled(bool Value);
  // When available and open: the context closes (the queue is emptied).
  void Close();
  // Takes the first queued packet and reads and drops the rest, so that the
  // queue is empty afterwards. False when none was queued, or without an
  // open, enabled context.
  bool ReadFirstPacket(TTabletPacket& First);

  bool Context = false;  // a context is open
  bool Enabled = false;
};

namespace WinTablet {

// The pressure of a packet on 0..1: (Raw - Min) / (Max - Min), below 0 taken
// as 0 and above 1 as 1. An axis without a positive range, or a value that
// is not a number, gives 1.0, the pressure of the mouse.
float NormalPressure(double Raw, double Min, double Max);

} // namespace WinTablet
