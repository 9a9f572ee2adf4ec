#pragma once
// TQldViPack ("QldViPack"): a picture of the picture cache, the item of every
// folder picture. It owns a pack of the cache (items/ImageCash.h) and draws
// the level that fits the size it is drawn at.
//
// Two ways of drawing:
//  - plain (the default): the draw asks the cache with its waiting request,
//    which reads the picture and makes levels as needed before it answers;
//  - deferred (Deferred, which the folder canvas turns on): the draw never
//    waits. It shows the best level in memory (or the cache's placeholder)
//    and asks the cache for the level that fits with the request that does
//    not wait; when the cache's tick has taken the level in, the pack's
//    OnChange invalidates the item, and the next update of its screen shows
//    it. Whoever calls TCashBank::Tick updates the screens afterwards (the
//    main loop does). The picture's size comes from its info file or its
//    header when the pack opens, so geometry never waits: the view box is
//    the picture fitted into the org box, whatever level is shown. The
//    first deferred draw of a picture the cache knows reads its nearest
//    thumbnail file at once (TCashPack::LoadNearestThumbnail), so a folder
//    opened before shows complete in its first frame. The request places
//    the picture by its view box in the coordinates of its screen's view
//    target and tells the bank the area the screen shows, so the cache
//    serves what is on the screen first, in reading order, and what
//    scrolled out of it last.
//
// Hit test (PackHitTest, the accept-pointing test): a hit without a pack, or
// while the org box has no area; else by the level the cache gives at the
// zoom of the message's screen: an RGB level is a hit everywhere, an ARGB
// level where its alpha under the point is above 5 (a point rounded onto
// the right or bottom edge reads 0), no level at all is a hit. Plain, the
// level comes from the cache's fast request (which may read the picture);
// deferred, only from what is in memory: a hit test never reads or makes
// anything then.
//
// Outlines, after the picture: while selected, a faint red X across the
// view box and its frame (line opacity 0.2); while current, a green frame;
// while FrameShown, a frame in FrameColor. A pack whose picture gives no
// level draws its outlines only.

#include <cstdint>
#include <memory>
#include <string>

#include "items/ImageCash.h"
#include "items/QldVirtualImg.h"

class TQldVCel;

class TQldViPack : public TQldVirtualImg {
public:
  using TQldVirtualImg::TQldVirtualImg;
  static constexpr std::string_view StaticKind() { return "QldViPack"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // A pack of the program's bank; PackHitTest as the accept-pointing test.
  void Create() override;
  // The pack opened on the file (the org box takes the picture's aspect as
  // soon as its size is known), the description beside it, visible,
  // RefreshWithLinks.
  void LoadFromFile(const std::string& AFileName) override;
  // The pack's source; empty without a pack.
  std::string GetFileName() const override;
  // FileId: the file name relative to the folder.
  std::string GetId() const override;
  // The picture fitted into the org frame.
  void FitContent() override;

  // The pack's OnSize: with both sides above 0, the org box shrinks to the
  // picture's aspect, keeping its top-left corner.
  void PackSized(int32_t AW, int32_t AH);
  bool PackHit(TPointF PtF, TPointingMsg* Msg);
  static bool PackHitTest(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg);

  // The picture made from a cel: a source level of the cel's file name, size
  // and pixels made in memory (the caller saves it and makes the smaller
  // levels), the cel item's org box and position, visible.
  void SetFromPixelMap(TQldVCel& CelItem);
  // The level files and the info file deleted and the pack made anew from
  // its bank, then the same file loaded again.
  void RebuildCache();
  // A new pack from Bank in place of the old one (tests, benchmarks, a
  // second cache); the file, if any, is opened again.
  void UseBank(TCashBank& Bank);
  // Deferred on every picture of the tree (the folder canvas).
  static void SetDeferredInTree(TQuelda* Root, bool On);

  std::unique_ptr<TCashPack> Pack;
  bool Deferred = false;
  // Whether the picture is still to show pixels a request may bring (see
  // TCashPack::AwaitsLevel); false without a pack.
  bool AwaitsPixels() const { return Pack && Pack->AwaitsLevel(); }

protected:
  // The picture (dimmed while selected, through OnFilter), then the
  // outlines.
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;

private:
  // The last fit: its org box and picture size, and the view box it gave.
  struct TFitMemo {
    bool Valid = false;
    TRectF Org;
    int32_t W = 0, H = 0;
    TRectF Box;
  };
  TFitMemo FFit;
  // Takes P as the pack, with its events bound to this item.
  void AttachPack(std::unique_ptr<TCashPack> P);
  void DrawOutlines();

  // The first deferred draw has looked for thumbnail files.
  bool FFirstLookDone = false;
  // The pack was left to open later (see TCashBank::TOpenLater) with the
  // org box then: its size, when it comes, fits that box as it would have
  // at once, unless the item's own script or a move gave another since.
  bool FSizedLater = false;
  TRectF FOrgBoxAtLoad{};
  // Where the placeholder was last drawn (empty when it is not shown): it
  // stands at its own size, which may reach past the picture's box once
  // the picture's shape is known, so that area is repainted when the
  // picture comes.
  TRectF FPlaceholderShown{};
  void ForgetPlaceholder();
};
