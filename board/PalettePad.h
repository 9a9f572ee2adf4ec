#pragma once
// What a palette pad offers a folder canvas that shows it: the colour it
// holds now, the density of that colour, and an event fired when the colour
// changes. The drawing board's palette pad implements it; the canvas hooks
// its colour handler here and passes the colour on to its status items.

#include <functional>

#include "foundation/Color.h"

class TQuelda;

class IPalettePad {
public:
  using TColorChange = std::function<void(TQuelda* Pad)>;
  virtual ~IPalettePad() = default;
  virtual void SetOnColorChange(TColorChange Handler) = 0;
  // The current colour, red in the lowest byte.
  virtual TColor GetColor() const = 0;
  // The density of the current colour, 0 to 1.
  virtual float GetDensity() const = 0;
};
