#pragma once
// Pointer input as a window hands it to a paint box: one plain event per
// mouse press, move, release or wheel turn, with no Qt type in it, so that
// items/ consumes what platform/ fills. Positions are in the box's device
// pixels (on a HiDPI screen the logical position times devicePixelRatio),
// the pixels the box renders in.

#include <cstdint>

namespace PointerInput {

// Bits of the shift state, as TPointingMsg::Shift keeps them: the keys held,
// the buttons held after the event, and the double-click mark of a press.
constexpr uint8_t ssShift = 1;
constexpr uint8_t ssAlt = 2;
constexpr uint8_t ssCtrl = 4;
constexpr uint8_t ssLeft = 8;
constexpr uint8_t ssRight = 16;
constexpr uint8_t ssMiddle = 32;
constexpr uint8_t ssDouble = 64;

} // namespace PointerInput

enum class TPointerKind : uint8_t { Press, Move, Release, Wheel };

// The button a press or release is about (None for moves and the wheel).
enum class TMouseButton : uint8_t { None, Left, Right, Middle, Other };

struct TPointerEvent {
  TPointerKind Kind = TPointerKind::Move;
  TMouseButton Button = TMouseButton::None;
  double X = 0;  // device pixels of the box, from its top-left corner
  double Y = 0;
  // PointerInput bits. A press holds its own button, a release no longer
  // holds the button released (as the buttons stand after the event).
  uint8_t Shift = 0;
  float Pressure = -1.0f;  // as the device gave it, 0..1; -1 when it gave none
  int64_t Time = 0;        // milliseconds, the window system's time stamp
  // Wheel turn in eighths of a degree (120 = one notch), Wheel events only.
  int32_t WheelX = 0;
  int32_t WheelY = 0;
};
