#pragma once
// The cel painter of the scene painter (unit Sondal2Lib): a virtual cel that
// can be painted on with undo and redo, the base of the pen face
// (canvas/Sondal2LibFaces.h). Scene nibs (canvas/Sondal2LibNibs.h) and the
// polygon face paint into its working image, the cel; every finished
// operation pushes the changed block onto an undo chain of pixel maps.
//
// The undo scheme keeps a second image, the backup, that always holds the
// picture as it was before the operation under way; what an operation
// changes is gathered in the dirty rectangle. An operation's bracket:
//
//   ResetDirty();                      // the press
//   ... paint, AddDirtyPoint / AddDirtyRect for every pixel changed ...
//   PushUndo();                        // the release
//
// PushUndo stores the backup's pixels of the dirty rectangle (clipped to the
// images) in a snapshot that knows where they came from (its origin), and
// brings the backup up to date. Undo and Redo exchange a snapshot with the
// same block of the working image in place, row by row, without
// allocating: the working image gets the stored pixels and the snapshot
// keeps the replaced ones, so one snapshot serves both directions.
//
// Areas may reach outside the working image (a blurred mask spreads 200
// pixels past its polygon, a stroke may leave the face): the dirty rectangle
// keeps them as they are, and everything that touches pixels works on the
// part inside the images only.
//
// With LockAlpha set, PushUndo puts the alpha of the dirty block back as it
// was, so painting changes colour only where there was paint.

#include <cstdint>
#include <memory>

#include "foundation/QueldeStack.h"
#include "foundation/pixelmap.h"
#include "items/QldVirtualImgPictures.h"

// A node of the undo chain: owns one pixel map, nil on the root.
//
// The root keeps the bytes its chain holds under a budget: a step of a
// whole large cel holds tens of megabytes, and a long session paints many.
// A push that passes the budget drops the oldest steps, never the newest,
// so the last operation can always be undone.
class TPMapStack : public TStack {
public:
  // About five steps of a whole 4000 x 3000 cel, or a great many strokes.
  static constexpr int64_t DefaultByteBudget = int64_t{256} << 20;

  // On the root: drops the redo tail, then pushes a new node owning Map;
  // then the oldest steps go while the chain holds more than its budget.
  void PushMap(std::unique_ptr<TPixelMap> Map);
  // On the root: one step back; the map of the node left, nil at the root.
  TPixelMap* UndoMap();
  // On the root: one step forward; the map of the node reached, nil at the
  // end of the chain.
  TPixelMap* RedoMap();
  // On the root: every step freed.
  void Clear() override;

  // On the root: the budget of the chain's bytes (at least 0; the newest
  // step stays whatever it holds), applied at the next push.
  void SetByteBudget(int64_t Bytes) { FByteBudget = Bytes < 0 ? 0 : Bytes; }
  int64_t ByteBudget() const { return FByteBudget; }
  // On the root: what the chain's steps hold now.
  int64_t Bytes() const { return FBytes; }

  std::unique_ptr<TPixelMap> Map;

private:
  // What one node holds, counted against the budget: its map's pixels and
  // the node itself.
  static int64_t BytesOf(const TStack* Node);

  int64_t FByteBudget = DefaultByteBudget;
  int64_t FBytes = 0;
};

class TQldCelPainter : public TQldVCel {
public:
  using TQldVCel::TQldVCel;
  static constexpr std::string_view StaticKind() { return "TQldCelPainter"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The empty dirty rectangle: 2^30 - 1 on the left and top, its negative on
  // the right and bottom.
  static constexpr TRect EmptyDirty{1073741823, 1073741823, -1073741823, -1073741823};
  // Margin of the blurred masks, so that the blur can spread the edge.
  static constexpr int32_t BlurMargin = 200;

  // Inherited; an empty undo chain, LockAlpha off.
  void Create() override;
  // A new working image of W x H in the item's colour (the cel's SetSize)
  // and a backup of the same size and colour; in a load both spend the
  // load's budget, and past it the painter has neither (its size only).
  void SetSize(int32_t AW, int32_t AH) override;

  // ---- An operation's bracket -------------------------------------------------------
  void ResetDirty() { FDirtyRect = EmptyDirty; }
  // The dirty rectangle grows to hold the cel pixel P; its screen area is
  // invalidated.
  void AddDirtyPoint(TPoint P);
  // The dirty rectangle grows to hold R (normalised first; inclusive, cel
  // pixels); the screen area of R is invalidated.
  void AddDirtyRect(const TRect& R);
  const TRect& DirtyRect() const { return FDirtyRect; }
  // Stores the dirty block (clipped to the images) for undo and brings the
  // backup up to date; nothing when that block is empty. The dirty
  // rectangle stays as it is.
  void PushUndo();
  // One operation back or forward; nothing when there is none. The block's
  // screen area is invalidated and the item marked changed.
  void Undo();
  void Redo();
  TPMapStack& UndoStack() { return *FUndoStack; }

  // ---- Painting through masks (X, Y: the mask's top-left in cel pixels) --------------
  // Both images, when there are any, become transparent black (channel mode
  // painting).
  void ClearImages();
  // Color painted through Mask at Opacity; the mask's area becomes dirty.
  void PaintMask(int32_t AX, int32_t AY, const TPixelMapGray& Mask, float AOpacity, TColor AColor);
  // The alpha lowered through Mask at Opacity; the mask's area becomes dirty.
  void EraseMask(int32_t AX, int32_t AY, const TPixelMapGray& Mask, float AOpacity);
  // The mask padded by BlurMargin on every side (PadMask), blurred in place
  // with the coefficient A when A > 0 (SondalLow::Blur, radius 0), then
  // painted (or erased) with its top-left at (X - margin, Y - margin); the
  // whole padded area becomes dirty.
  void PaintMaskBlurred(int32_t AX, int32_t AY, const TPixelMapGray& Mask, double A, float AOpacity, TColor AColor);
  void EraseMaskBlurred(int32_t AX, int32_t AY, const TPixelMapGray& Mask, double A, float AOpacity);
  // A new grey map of the mask's size plus Margin on every side, 0 around
  // the mask copied to (Margin, Margin). Margin below 0 counts as 0.
  static std::unique_ptr<TPixelMapGray> PadMask(int32_t Margin, const TPixelMapGray& Mask);

  // ---- The drawing as a new cel --------------------------------------------------------
  // Copies the painted part of the working image (the pixels with alpha,
  // grown by 2 and clipped to the image) into Cel, which takes that size and
  // the scene area where the paint was: its org box is that part of the
  // painter's view box, its position the painter's. The cel is shown and
  // takes the pointer only where it has alpha. False, Cel untouched, when
  // there is no working image or nothing is painted.
  bool CopyToCel(TQldVCel& Cel);

  TPixelMapARGB* Backup() const { return FBackup.get(); }
  bool LockAlpha = false;

private:
  // The dirty rectangle clipped to the working image and the backup; false
  // when nothing of it lies inside both (or they differ in size).
  bool DirtyInside(TRect& R) const;
  // Exchanges Map with the block of the working image at its origin (the
  // part inside), copies that block into the backup and invalidates it.
  void ExchangeSnapshot(TPixelMap& Map);
  // The dirty rectangle grows to hold R (normalised, inclusive).
  void GrowDirty(const TRect& R);

  std::unique_ptr<TPMapStack> FUndoStack;
  TRect FDirtyRect = EmptyDirty;
  std::unique_ptr<TPixelMapARGB> FBackup;
};
