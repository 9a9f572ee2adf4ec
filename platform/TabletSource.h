#pragma once
// Where tablet packets come from: a queue of pen samples that the window
// fills as the pen moves and the paint box drains at each pointer event. The
// Qt source of a paint box window (platform/PaintBoxWidget.h) queues the
// tablet events Qt delivers; tests put in a fake one. A box without a source
// is mouse-only.

#include <cstdint>

struct TTabletPacket {
  double X = 0;  // device pixels of the screen (the desktop), not of the box
  double Y = 0;
  // The pen pressure and the range of its axis, as the device reports them.
  double Pressure = 0;
  double PressureMin = 0;
  double PressureMax = 1;
  int64_t Time = 0;  // milliseconds
};

class ITabletSource {
public:
  virtual ~ITabletSource() = default;
  // A tablet can deliver packets through this source.
  virtual bool Available() const = 0;
  // Packets are queued only while enabled; disabling empties the queue.
  virtual void SetEnabled(bool On) = 0;
  // Takes the oldest queued packet; false when the queue is empty.
  virtual bool TakePacket(TTabletPacket& Packet) = 0;
};
