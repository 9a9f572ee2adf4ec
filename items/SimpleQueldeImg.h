#pragma once
// TQldImg ("QldImg"): an item that shows an RGB picture of its own, loaded
// from a file or a resource, made from text or painted on; and TQldAnk
// ("QldAnk"), a picture with a line of text in the 8 x 7 glyph font, whose
// script redraws the text when read back.

#include <memory>

#include "foundation/ANK88qld.h"
#include "foundation/pixelmap.h"
#include "items/QueldaLoadBudget.h"
#include "items/QueldaTree.h"

class TQldImg : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldImg"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // White, grabs the pointer.
  void Create() override;
  // A new W x H map cleared with Color (the old one goes), then the size
  // and visibility of the base. Raises EOutOfMemory for a size a map cannot
  // have (the item then stays as it was). While a load runs, past its
  // budget of blank pixels (items/QueldaLoadBudget.h): the size without a map;
  // within it, the map's pixels go back to the load when a picture
  // replaces the map (a size statement followed by a file statement counts
  // once, after the file is read). A size set after the file's picture was
  // read leaves a blank map beside the file name: the script then writes
  // the size after the file, as it was read.
  void SetSize(int32_t AW, int32_t AH) override;
  // The picture file read at full size (JPEG, BMP, IPR+RGB, and a PNG's
  // colour; a picture that does not decode gives the reader's placeholder,
  // a PNG that does not read nothing but a log line): the item takes the
  // map, its size and the file name, and becomes visible. A file that gives
  // no map, or whose pixels pass the budget of the load running, changes
  // nothing.
  void LoadFromFile(const std::string& AFileName) override;
  // The same from the picture resource Name; the file name becomes Name.
  void LoadFromResource(const std::string& Name) override;
  // A new name: whether a size replaced the old file's picture no longer
  // counts (the file named may not load, and then either order reads back
  // as the map).
  void SetFileName(const std::string& Value) override;
  // The map replaced by Text drawn W x H (black on white); nothing for a
  // size too small to hold text.
  void RenderText(int32_t AW, int32_t AH, const std::string& Text);
  // By the upper-cased extension: ".JPG" a JPEG, ".BMP" a 24-bit BMP, ".PNG"
  // a PNG without alpha; other names, and an item without a map, write
  // nothing. Every write replaces the file whole; failures raise.
  void SaveToFile(const std::string& AFileName) override;
  // SaveToFile when Modified; Modified := False once a file was written (a
  // name of a kind it does not write, or no map, keeps it; a failed write
  // raises and keeps it too), so that later saves write it only when it
  // changes again. The file written holds the map, sized or not.
  void Flush(const std::string& AFileName) override;
  // "wipe": the map cleared with Color (nothing without a map).
  void ParseStatement(std::string& Statement) override;
  // The map over the target: copied at opacity 1, blended as (target x (255
  // - alpha) + picture x alpha + 128) shr 8 below; nothing at 0. Without a
  // map the base colour fill. Pixels past the map leave the target alone.
  void DrawTo(int32_t DstX, int32_t DstY, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
              TPixelMapRGB* Target) override;
  void DrawToSampled(const TSampleBlock& Block, TPixelMapRGB* Target) override;
  // At opacity 1, R inside the map (pixels past it leave the target alone);
  // without a map inside the item (the base colour fill).
  bool CoversRect(const TRect& R) override;

  std::unique_ptr<TPixelMapRGB> Map;
  bool Modified = false;

protected:
  // Takes M as the map with its size, visible.
  void TakeMap(std::unique_ptr<TPixelMapRGB> M);
  bool SizedAfterFile() const override { return FSizedAfterFile; }

private:
  // The map is the picture the file gave, not yet replaced by a size.
  bool FMapOfFile = false;
  // A size replaced the picture the file gave (and no file written since).
  bool FSizedAfterFile = false;
  // What the load counted for the blank map SetSize made.
  TLoadHold FBlankCounted;
  // SaveToFile; whether a file was written.
  bool WriteMap(const std::string& AFileName);
};

class TQldAnk : public TQldImg {
public:
  using TQldImg::TQldImg;
  static constexpr std::string_view StaticKind() { return "QldAnk"; }
  std::string_view ClassKind() const override { return StaticKind(); }

  // "PenPos"(X, Y) (0 for what is not a number), "PenCol"(R, G, B) (each
  // its low byte; 255 for what is not a number), "text"(T): WriteText.
  void ParseStatement(std::string& Statement) override;
  // Inherited, then "wipe;", "PenPos", "PenCol" and, with a text, "text":
  // read back, it clears the picture and draws the text again.
  std::string GetScript() override;
  // T drawn in PenColor at (PenX, PenY), 8 pixels a character, upper case;
  // Text := T. Nothing without a map.
  void WriteText(const std::string& T);

  int32_t PenX = 0;
  int32_t PenY = 0;
  TColor PenColor = 0xFFFFFF;
  TAnk88 Font;
  std::string Text;
};
