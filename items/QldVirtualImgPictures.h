#pragma once
// Two virtual images of a picture held in memory: TQldVImg ("QldVImg"), an
// RGB picture read from a file or a resource, and TQldVCel ("QldVCel"), an
// ARGB cel (the scene painter's cels derive from it). Each shows its map
// fitted into its org box. A map is either owned by the item (read or made
// by it) or lent by its caller, who keeps it alive as long as the item shows
// it.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/pixelmap.h"
#include "items/QldVirtualImg.h"

// The map an item shows: its own, or lent by its caller.
template <class T>
class TShownMap {
public:
  T* Get() const { return FMap; }
  bool Owned() const { return FOwned != nullptr; }
  void Take(std::unique_ptr<T> M) {
    FOwned = std::move(M);
    FMap = FOwned.get();
  }
  void Lend(T* M) {
    FOwned.reset();
    FMap = M;
  }

private:
  T* FMap = nullptr;
  std::unique_ptr<T> FOwned;
};

class TQldVImg : public TQldVirtualImg {
public:
  using TQldVirtualImg::TQldVirtualImg;
  static constexpr std::string_view StaticKind() { return "QldVImg"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // The picture file as RGB at full size (a picture that does not decode
  // shows the reader's placeholder); a file that gives no map, or whose
  // pixels pass the budget of the load running, changes nothing. The file
  // name is kept.
  void LoadFromFile(const std::string& AFileName) override;
  // The same from the picture resource Name.
  void LoadFromResource(const std::string& Name) override;
  // The map's rectangle fitted into the org frame.
  void FitContent() override;

  TPixelMapRGB* Map() const { return FMap.Get(); }
  bool OwnsMap() const { return FMap.Owned(); }
  // The item shows and owns M.
  void TakeMap(std::unique_ptr<TPixelMapRGB> M) { FMap.Take(std::move(M)); }
  // The item shows M, which stays its caller's.
  void LendMap(TPixelMapRGB* M) { FMap.Lend(M); }

protected:
  // FitContent, then the map into the view box (no dimming, no filter).
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;

private:
  TShownMap<TPixelMapRGB> FMap;
};

class TQldVCel : public TQldVirtualImg {
public:
  using TQldVirtualImg::TQldVirtualImg;
  static constexpr std::string_view StaticKind() { return "QldVCel"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Colour 0 (transparent black), no file name.
  void Create() override;
  // A new owned W x H cel cleared to Color as an ARGB value (EOutOfMemory
  // for a size a map cannot have), the size, visible. While a load runs,
  // past its budget of blank pixels (items/QueldaLoadBudget.h): no cel.
  void SetSize(int32_t AW, int32_t AH) override;
  // A PNG with alpha; when it gives a cel (a PNG that cannot be read gives
  // the reader's placeholder), the item owns it, becomes visible and keeps
  // the file name. A file without alpha, or whose pixels pass the budget of
  // the load running, changes nothing.
  void LoadFromFile(const std::string& AFileName) override;
  // The same from a picture resource, named as the file.
  void LoadFromResource(const std::string& Name) override;
  // The cel's rectangle fitted into the org frame.
  void FitContent() override;

  // An item point in cel pixels, and back; (0, 0) while the view box or the
  // cel has no width.
  TPointF ItemToCel(TPointF P) const;
  TPointF CelToItem(TPointF P) const;
  // The item area under a rectangle (inclusive) or a pixel of the cel.
  void InvalidateCelRect(const TRect& R);
  void InvalidateCelPoint(TPoint P);
  // True without a cel; else (after FitContent) whether the cel's alpha at
  // the point, mapped into cel pixels and rounded, is above 5 (a point
  // rounded onto the right or bottom edge reads 0).
  bool CelHitTest(TPointF PtF, TPointingMsg* Msg);
  // An OnAcceptPointing handler: CelHitTest of a cel Sender.
  static bool AcceptByCel(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg);

  TPixelMapARGB* Cel() const { return FCel.Get(); }
  bool OwnsCel() const { return FCel.Owned(); }
  void TakeCel(std::unique_ptr<TPixelMapARGB> C) { FCel.Take(std::move(C)); }
  void LendCel(TPixelMapARGB* C) { FCel.Lend(C); }

protected:
  // FitContent, the cel into the view box (dimmed while selected, through
  // OnFilter), then a green frame while current.
  void DrawDraftTransformed(TPointF Offset, TRectF LocalRect, double Zoom, int32_t Draft, double Ratio) override;

private:
  TShownMap<TPixelMapARGB> FCel;
};
