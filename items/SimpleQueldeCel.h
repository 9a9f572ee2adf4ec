#pragma once
// TQldCel ("QldCel"): a picture with alpha that lives in a PNG file and is
// read on first use. Its pixels can be purged from memory (saved first when
// changed) and come back from the file when next needed; a cel without a
// file name keeps them.

#include <memory>

#include "foundation/pixelmap.h"
#include "items/QueldaLoadBudget.h"
#include "items/QueldaTree.h"

class TQldCel : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldCel"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // Colour 0 (transparent black), grabs the pointer, no file name.
  void Create() override;

  // The map, made now when purged: the kind's own picture (OwnMap), else
  // read from the file (a PNG with alpha; the item takes its size), or else
  // a blank map of the item's size cleared with Color as ARGB. Nil, and
  // still purged, when the item has no area.
  TPixelMapARGB* GetPixelMap();
  // Only a change acts. True: the map is freed, after it was saved when
  // Modified; without a file name, or when the save writes nothing, the map
  // and Modified stay (a failed write raises, and they stay too). False:
  // GetPixelMap.
  void SetPurged(bool Value);
  bool IsPurged() const { return Purged; }

  // With a map: a blank map of the new size. Without: the size only (read
  // or made on first use). Visible either way. A cel without a file sized
  // in a load (tree text) spends its blank map's pixels on that load's
  // budget of blank pixels when the map is made (items/QueldaLoadBudget.h;
  // the picture budget when made at a picture's size); past the budget
  // it keeps the size and never makes that map.
  void SetSize(int32_t AW, int32_t AH) override;
  // The file name, purged, visible, not modified; nothing is read yet. What
  // a blank map spent or was refused no longer counts.
  void LoadFromFile(const std::string& AFileName) override;
  // The map as a PNG with alpha when the name ends in ".png" (any case);
  // other names write nothing. Write failures raise.
  void SaveToFile(const std::string& AFileName) override;
  // When Modified: SaveToFile, and Modified := False once a file was
  // written.
  void Flush(const std::string& AFileName) override;
  // "wipe": the map (made when needed) cleared with Color as ARGB.
  void ParseStatement(std::string& Statement) override;
  void MouseEnter() override;
  void MouseLeave() override;
  // Never opaque.
  bool CoversRect(const TRect& R) override;
  // Map over target: w := map alpha x alpha div 255 per pixel; 0 leaves the
  // target, 255 copies, else (target x (255 - w) + picture x w + 128) shr 8.
  // A cel that is the root of its tree copies its colour and ignores alpha.
  // Without a map the base colour fill.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;
  // Over an ARGB target, non-premultiplied "over".
  void DrawToARGB(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                  TPixelMapARGB* Target) override;
  // The content (pixels with alpha) moved into a new cel of its size at the
  // content's place, taking this cel's place in the sibling order (just
  // before it), with AlphaHit; this cel's map is cleared. Nil when there is
  // no content, and for a cel without a parent (the new cel would have no
  // owner).
  virtual TQldCel* CropToContent();

  // An OnAcceptPointing handler: the alpha of the cel's pixel under the
  // point is above 2 (points past the map never hit).
  static bool AlphaHit(TQuelda* Sender, TPointF PtF, TPointingMsg* Msg);

  bool Hovered = false;
  bool Modified = false;

protected:
  // Writes the map as PNG when the name ends in ".png"; whether a file was
  // written.
  bool WritePng(const std::string& AFileName);
  // What Flush and a purge write of a modified cel: WritePng here; a kind
  // that keeps more beside its picture writes that too. Whether the picture
  // was written.
  virtual bool WriteModified(const std::string& AFileName) { return WritePng(AFileName); }

  // A blank map of the item's size; nil for no area or a size refused.
  std::unique_ptr<TPixelMapARGB> BlankMap() const;
  // The map a purged cel of a kind that makes its own picture gets back
  // (before any file is read); nil here and for every cel that has none.
  virtual std::unique_ptr<TPixelMapARGB> OwnMap() { return nullptr; }

  bool Purged = true;  // no map in memory
  std::unique_ptr<TPixelMapARGB> Map;

private:
  // A blank map of the item's size spent on the budget of the load that
  // sized it, when there is one; nil (and refused from then on) past it.
  std::unique_ptr<TPixelMapARGB> CountedBlankMap();

  // The budget of the load that sized a cel without a file, until its blank
  // map is made, and what the map spends there (as the load sized it);
  // whether that budget refused it.
  std::shared_ptr<TLoadBudget> FBlankBudget;
  TLoadCost FBlankCost = TLoadCost::BlankPixels;
  bool FBlankRefused = false;
};
