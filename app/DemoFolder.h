#pragma once
// A folder of demo pictures, made with the program's own savers: what
// "./run.sh" opens when no folder is named, and what the tests open. The
// pictures are JPEG, PNG and BMP files of varied sizes, some with Japanese
// names, and some carry a side text (the picture's name with ".txt") whose
// "linkfrom" key links them to another picture of the folder.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Color.h"

namespace DemoFolder {

struct TPicture {
  std::string Name;      // file name; the extension (".jpg", ".png", ".bmp") picks the format
  TColor Color = 0;      // the picture's main colour
  int32_t Width = 0;
  int32_t Height = 0;
  std::string LinkFrom;  // when not empty: a side text linking this picture from that one
};

// The demo set: three dozen pictures.
std::vector<TPicture> DemoPictures();

// Count plain pictures of clearly distinct colours (a JPEG, a PNG and a BMP
// in turn), Width x Height, named "p00.jpg", "p01.png", "p02.bmp"...
std::vector<TPicture> PlainPictures(int32_t Count, int32_t Width, int32_t Height);

// Writes the pictures (and their side texts) into Folder, made with its
// parents when missing. Plain pictures are one colour throughout; others
// get a gradient and a few shapes. False, with the first failure in Error,
// when a file could not be written.
bool Make(const std::string& Folder, const std::vector<TPicture>& Pictures, bool Plain, std::string* Error = nullptr);

} // namespace DemoFolder
