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
//
// Memory: the off-screen's content size (the mat's size + 61, or the
// item's size) only says what the tree shows; its buffer is made when the
// view first paints, at the size the view box covers on the screen (never
// more than the content size), and follows that size in steps of a factor
// of about 1.4 as the zoom changes. A view made while a load runs counts on
// that load's budget (items/QueldaLoadBudget.h), and so do its buffer's
// pixels each time it is made: a view past the budget has no off-screen at
// all, and a buffer past it is not made (the view shows nothing). A buffer
// that mirrors a picture of the tree pixel for pixel (a board's) spends
// only what it holds beyond that picture, whose pixels the load has paid
// for already (MirroredPixels).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "items/QldVirtualImg.h"
#include "items/QueldaLoadBudget.h"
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

  // The off-screen (grey background, fit mode 0, zoom 1, content 100 x
  // 100, no buffer yet, this item its owner item) with its mat; grabs the
  // pointer. Within a load, past its budget of views: neither.
  void Create() override;
  ~TQldVView() override;

  // LoadTree, then the file name.
  void LoadFromFile(const std::string& AFileName) override;
  // The mat's children freed, the mat reads the file (its first line
  // configures the mat), the content sized to the mat's size + 61 (at most
  // MaxSide) with the mat as the off-screen's view target, the mat changed.
  // A file that cannot be read leaves the mat empty and raises; a file
  // already being loaded, or one past MaxNesting, is refused with a log
  // line.
  void LoadTree(const std::string& AFileName);
  // Width and height; the content takes the size (at most MaxSide);
  // FitContent.
  void SetSize(int32_t AW, int32_t AH) override;
  // The content's rectangle fitted into the org frame.
  void FitContent() override;
  // View box width / the width of the content in buffer pixels (the
  // buffer's, once made).
  double PixelScale() const;
  // What the off-screen shows, in its world units.
  int32_t ContentWidth() const { return FContentW; }
  int32_t ContentHeight() const { return FContentH; }
  // The buffer made (or remade) for the view box shown at Zoom screen
  // pixels a unit, and painted: DrawTransformed does it before it draws.
  // False when there is no buffer to draw (no off-screen, or the budget
  // refused it).
  bool PrepareBuffer(double Zoom);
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
  TItemEvent<bool(TQldVView* Sender)> OnQueryForward;  // a pointer while empty

protected:
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;
  // The longest side the content may have: MaxSide here. A kind whose
  // sizes are bounded elsewhere (a board, by the pictures it opens) gives
  // its own.
  virtual int64_t MaxContentSide() const { return MaxSide; }
  // Buffer pixels a content pixel, for a view box Shown screen pixels wide:
  // the steps below 1 described above. A kind that must keep every content
  // pixel answers 1.
  virtual double BufferScale(double Shown) const;
  // Pixels of the buffer that mirror a picture of the tree one for one,
  // a picture whose own pixels are counted already (or that was made
  // outside any load): 0 here. The buffer spends the off-screen budget only
  // for the pixels beyond these.
  virtual int64_t MirroredPixels() const { return 0; }

private:
  void SizeContent(int64_t AW, int64_t AH);

  int32_t FContentW = 100;
  int32_t FContentH = 100;
  // The load that made the view, which its buffers spend; nil outside one.
  std::shared_ptr<TLoadBudget> FBudget;
  // What the buffer there took from that budget.
  int64_t FBufferSpent = 0;
  // While the buffer is painted inside a draw of the outer scene, what it
  // presents is not invalidated there again.
  bool FPaintingBuffer = false;
};
