#pragma once
// The raw IPR+RGB picture pair: two files of the same name, "x.IPR" and
// "x.RGB". The IPR file is text holding four whitespace-separated integers:
// width, height and two more that are kept but not used. The RGB file holds
// height rows top to bottom, each width*3 bytes red, green, blue, with no
// header, padding or trailer.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/pixelmap.h"

class TStpRgb {
public:
  // The picture, made on the first load and reused by later ones.
  std::unique_ptr<TPixelMapRGB> Bitmap;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Extra1 = 0;  // the header's third and fourth numbers
  int32_t Extra2 = 0;

  // Reads the pair named by FileName (either file of it; the partner's
  // extension keeps the letter case of the one given, else the other case is
  // tried). Raises nothing. A header that cannot be read, or whose width or
  // height is not positive or over the size limit, gives a 0 x 0 picture;
  // rows the RGB file cannot supply stay black. True when the header was
  // read and the RGB file supplied every row.
  bool LoadFromFile(const std::string& FileName);
};
