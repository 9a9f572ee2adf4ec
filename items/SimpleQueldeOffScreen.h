#pragma once
// TOffScreen (unit SimpleQuelde): a viewport with no window at all. It
// paints into a pixel map of its own, Buffer, reports every region it
// presents through OnPresent, and takes pointer input that its owner
// injects. A virtual view shows a whole item tree inside another item this
// way; the owner sizes it.

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/pixelmap.h"
#include "items/OnScreen.h"

class TOffScreen : public TOnScreen {
public:
  TOffScreen();
  ~TOffScreen() override;

  // Nothing unless both are above 0; otherwise the screen's size, and
  // Buffer takes it, cleared with BackColor.
  void SetSize(int32_t W, int32_t H) override;
  // Nothing: the owner gives the size.
  void FitToRoot() override {}
  // Painted goes 1:1 into Buffer at R (clipped), unless it is Buffer
  // itself, then OnPresent(R).
  void Present(TPixelMapRGB& Painted, const TRect& R) override;
  // Buffer, once sized: a paint of the whole screen goes straight into it,
  // so that a view keeps one map of its size, not two.
  TPixelMapRGB* OutputPixels() override;
  // The inherited update, unless UpdatesSuspended.
  void Update() override;
  // The pixels move inside Buffer, then OnPresent with where they landed.
  void ScrollBits(const TRect& Src, const TRect& Dst) override;

  // Fills the message (reset first when ResetFirst) with Kind, the button
  // flags, Pt rounded to whole pixels, Shift and Pressure, with this screen
  // as its screen, and dispatches it; then, with a root and StepOnInput, the
  // root's StepTree.
  void InjectPointing(TPointF Pt, uint8_t Kind, bool SecondaryDown, bool PrimaryDown, uint8_t Shift, float Pressure,
                      bool ResetFirst);

  std::unique_ptr<TPointingMsg> Msg = std::make_unique<TPointingMsg>();
  bool StepOnInput = true;
  // The presented picture, the screen's size.
  TPixelMapRGB Buffer;
  // After the region R of Buffer changed.
  std::function<void(const TRect& R)> OnPresent;
  // While set, Update does nothing; what became dirty stays recorded.
  bool UpdatesSuspended = false;
};
