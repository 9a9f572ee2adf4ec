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

// What the demo folder holds besides its pictures.
inline constexpr char BoardPicture[] = "さくら.jpg";     // the picture the drawing board paints on
inline constexpr char BoardItemFile[] = "board.quelde";  // the board
inline constexpr char PaletteItemFile[] = "palette.quelde";
inline constexpr char PenItemFile[] = "pen.quelde";      // the stroke pad
inline constexpr char KeyItemFile[] = "guikey.quelde";   // the interface key, down from the start
inline constexpr char MainTemplate[] = "main.htm";       // the web pages' templates
inline constexpr char SubTemplate[] = "sub.htm";
inline constexpr char PagesFolder[] = "demo-pages";      // under the work folder: where the pages go

// The item files of a drawing board on the picture Picture (a JPEG or PNG
// of Folder) and of its pads: a palette, a stroke pad and the interface
// key (a toggle of the group "guikey", down from the start), written into
// Folder. False, with the reason in Error, when one could not be written.
bool WriteToolItems(const std::string& Folder, const std::string& Picture, std::string* Error = nullptr);

// The main page and sub-page templates of the demo (image map, sub pages,
// thumbnails and link lists), written into Folder.
bool WriteTemplates(const std::string& Folder, std::string* Error = nullptr);

// The tools folder that ships beside the program: the item files of
// WriteToolItems with a blank paper picture for the board.
bool MakeTools(const std::string& Folder, std::string* Error = nullptr);

// The whole demo folder "./run.sh" opens: the demo pictures, the tool item
// files on BoardPicture, the templates, the folder's option file (pages
// into <work folder>/demo-pages from main.htm) and a layout made by the
// folder canvas, in which the palette is linked to the stroke pad and the
// stroke pad to the board, so a drag on the board paints at once. Needs a
// Qt GUI application (the pads draw their captions).
bool MakeDemo(const std::string& Folder, std::string* Error = nullptr);

// Writes the pictures (and their side texts) into Folder, made with its
// parents when missing. Plain pictures are one colour throughout; others
// get a gradient and a few shapes. False, with the first failure in Error,
// when a file could not be written.
bool Make(const std::string& Folder, const std::vector<TPicture>& Pictures, bool Plain, std::string* Error = nullptr);

} // namespace DemoFolder
