#pragma once
// The raw IPR+RGB picture pair: two files of the same name, "x.IPR" and
// "x.RGB". The IPR file is text holding four whitespace-separated integers:
// width, height and two more that are kept but not used. The RGB file holds
// height rows top to bottom, each width*3 bytes red, green, blue, with no
// header, padding or trailer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/pixelmap.h"

class TStpRgb {
public:
  // The picture, made on the first load and reused by later ones.
  std::unique_ptr<TPixelMapRGB> Bitmap;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Extra1 = 0;  // the header's third and fourth numbers
  int32_t Extra2 = 0;

  // The most picture bytes a short or missing RGB file may leave black: a
  // header of a few bytes never costs more than this, whatever it declares.
  static constexpr int64_t MaxMissingBytes = int64_t{16} << 20;

  // Reads the pair named by FileName (either file of it; the partner's
  // extension keeps the letter case of the one given, else the other case is
  // tried). Raises nothing. A header that cannot be read, or whose width or
  // height is not positive or over the size limit, gives a 0 x 0 picture;
  // rows the RGB file cannot supply stay black, unless they come to more
  // than MaxMissingBytes, which gives a 0 x 0 picture too. True when the
  // header was read and the RGB file supplied every row.
  bool LoadFromFile(const std::string& FileName);
  // The width and height LoadFromFile would give, from the header and the
  // RGB file's length, without reading the rows. False when it would give
  // 0 x 0.
  static bool ReadSize(const std::string& FileName, int32_t& W, int32_t& H);
  // The same from the two files' contents.
  bool LoadFromData(std::string_view Header, std::string_view Rgb);

private:
  // Reads the header and sizes Bitmap for an RGB file of RgbBytes bytes;
  // false when no rows are to be read.
  bool Prepare(std::string_view Header, int64_t RgbBytes);
  // Bytes the RGB file is to supply, and the fix-up once Got bytes came.
  size_t Wanted() const;
  bool Finish(size_t Got);
};
