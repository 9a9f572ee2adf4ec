#pragma once
// TQldVView ("QldVView"): a virtual image that shows a whole item tree of its
// own, read from a tree file, through an off-screen viewport that it owns.
// The tree's root is a mat made by the off-screen; the tree reaches the outer
// scene only as invalidation (what the off-screen presents is invalidated in
// this item) and as forwarded pointing (a pointer message mapped into the
// off-screen's pixels and injected there).
//
// Tree files may name views that load other tree files. A tree file that is
// already being loaded further up is refused (logged) and its view stays
// empty, and views load at most MaxNesting deep, so no file can make the
// loading run without end; the rest of the tree loads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "items/QldVirtualImg.h"
#include "items/SimpleQueldeOffScreen.h"

class TQldVView : public TQldVirtualImg {
public:
  using TQldVirtualImg::TQldVirtualImg;
  static constexpr std::string_view StaticKind() { return "QldVView"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  static constexpr const char* MatScript = "name(matbase);pos(0,0);size(100000,100000);col(0,0,0);opq(1)";
  // Views inside views load at most this deep.
  static constexpr int32_t MaxNesting = 16;
  // The off-screen's sides are kept to this many pixels, so that a tree
  // file cannot ask for a buffer of gigabytes.
  static constexpr int32_t MaxSide = 4096;

  // The off-screen (grey background, fit mode 0, zoom 1, 100 x 100, this
  // item its owner item) with its mat; grabs the pointer.
  void Create() override;
  ~TQldVView() override;

  // LoadTree, then the file name.
  void LoadFromFile(const std::string& AFileName) override;
  // The mat's children freed, the mat reads the file (its first line
  // configures the mat), the off-screen sized to the mat's size + 61 (at
  // most MaxSide) with the mat as its view target, the mat changed. A file
  // that cannot be read leaves the mat empty and raises; a file already
  // being loaded, or one past MaxNesting, is refused with a log line.
  void LoadTree(const std::string& AFileName);
  // Width and height; the off-screen takes the size (at most MaxSide);
  // FitContent.
  void SetSize(int32_t AW, int32_t AH) override;
  // The off-screen's buffer fitted into the org frame.
  void FitContent() override;
  // View box width / buffer width; 1 without a buffer.
  double PixelScale() const;
  // The off-screen's OnPresent: R (off-screen pixels) scaled by PixelScale
  // and shifted by the view box's top-left is invalidated here, then
  // Changed.
  void ViewPresented(const TRect& R);
  // StepTree on the off-screen's root.
  bool Step() override;
  void MouseEnter() override;
  // Default cursor; the off-screen's hover item leaves.
  void MouseLeave() override;
  // With forwarding (ForwardPointing, or OnQueryForward answering true):
  // DoPress on a press, then the message's point, mapped into the
  // off-screen's pixels, injected there with its kind, buttons, shift and
  // pressure (a press resets the off-screen's message first). Otherwise the
  // inherited handling.
  void HandlePointing(TPointingMsg* Msg) override;
  // FileId: the file name relative to the folder.
  std::string GetId() const override;

  TPixelMapRGB* Buffer() const { return OffScreen ? &OffScreen->Buffer : nullptr; }

  bool Hovered = false;
  std::unique_ptr<TOffScreen> OffScreen;
  TQueldaPtr Mat;  // a TQldMat, the off-screen's root
  bool ForwardPointing = false;
  std::function<bool(TQldVView* Sender)> OnQueryForward;

protected:
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;

private:
  void SizeOffScreen(int64_t AW, int64_t AH);
};
