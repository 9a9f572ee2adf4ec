#pragma once
// TQueldaView (unit SimpleQuelde): the standard on-screen view of an item
// tree. It puts a TPboxEx on a host control, aligned to its whole client
// area, gives it a root mat "matbase", and, after Reset, a large floating
// mat "floatingmat" under it: the screen's view target and the parent of
// everything the owner shows. Three modes: 0 fixed (the mat at the origin,
// zoom 1), 1 fit (zoomed to the mat's content), 2 free (the mat's origin at
// the centre of the screen; a primary drag pans it, a secondary vertical drag
// zooms). The folder canvas derives from it.
//
// The host is a platform/ interface, owned by the view (the control itself
// is not: it may go first). The application shell makes it from the QWidget
// the view lives on:
//
//     TQueldaView view(PaintBoxWidget::MakeControlHost(panel), 2);
//     view.Reset();
//     view.FloatingMat()->NewChild<TQldImg>("...");

#include <cstdint>
#include <memory>

#include "items/SimpleQueldeMat.h"
#include "items/SimpleQueldeOps.h"
#include "items/SimpleQueldePbox.h"
#include "platform/PaintBoxHost.h"

class TQueldaView {
public:
  static constexpr const char* RootScript = "name(matbase);pos(0,0);size(100000,100000);col(0,0,0);opq(1)";
  static constexpr const char* FloatingMatScript = "name(floatingmat);size(30000,30000);opq(1);col(0,0,0)";

  // The screen on the host, its box covering the host; fit mode and
  // sub-mode 0; a white background; the root mat; both tools; the host's
  // resize goes to HostResized; Resync; no view target yet; SetMode(AMode).
  TQueldaView(std::unique_ptr<IControlHost> AHost, uint8_t AMode);
  // The root's children first, then the root, the screen and the tools.
  virtual ~TQueldaView();
  TQueldaView(const TQueldaView&) = delete;
  TQueldaView& operator=(const TQueldaView&) = delete;

  // Deletes everything below the root and makes a new floating mat, the
  // screen's view target; ApplyMode; the root's Changed.
  void Reset();
  void SetMode(uint8_t M);
  // Nothing without a floating mat; else the mode's fit, tools, zoom and
  // place of the mat, then Resync and Update.
  void ApplyMode();
  // The floating mat pans with SlideOp (primary) and zooms with ZoomOp
  // (secondary).
  void AttachOps();
  // The screen's Resync, then ClampView, then Resized. A fault is logged,
  // not raised.
  void HostResized();
  // What a kind of view does when its host took a new size (the screen
  // already follows it); nothing here.
  virtual void Resized() {}
  // The screen's view target; nil before Reset.
  TQuelda* FloatingMat() const { return Screen ? Screen->ViewTarget() : nullptr; }

  uint8_t Mode = 0;  // 0 fixed, 1 fit, 2 free
  std::unique_ptr<TSlideFloaterOp> SlideOp;
  std::unique_ptr<TZoomFloaterOp> ZoomOp;
  std::unique_ptr<TPboxEx> Screen;
  TQueldaPtr Root;  // a TQldMat
  std::unique_ptr<IControlHost> Host;
};
