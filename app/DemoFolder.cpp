#include "app/DemoFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/FolderOptions.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "foundation/QueldeScript.h"
#include "foundation/pixelmap.h"
#include "items/QldVirtualImg.h"
#include "platform/PaintBoxHost.h"
#include "platform/WorkFolders.h"

namespace DemoFolder {

namespace {

TColor Rgb(int R, int G, int B) { return static_cast<TColor>(R | (G << 8) | (B << 16)); }

int Channel(TColor C, int Shift) { return static_cast<int>((C >> Shift) & 0xFF); }

// Halfway from C towards white.
TColor Lighter(TColor C) {
  return Rgb((Channel(C, 0) + 255) / 2, (Channel(C, 8) + 255) / 2, (Channel(C, 16) + 255) / 2);
}

TColor Complement(TColor C) { return Rgb(255 - Channel(C, 0), 255 - Channel(C, 8), 255 - Channel(C, 16)); }

// A colour of the hue wheel (Index of Count), fully saturated at Value.
TColor Hue(int32_t Index, int32_t Count, int Value) {
  const double h = 6.0 * Index / std::max(1, Count);
  const int sector = static_cast<int>(h) % 6;
  const int rise = static_cast<int>((h - static_cast<int>(h)) * Value);
  const int fall = Value - rise;
  switch (sector) {
    case 0: return Rgb(Value, rise, 0);
    case 1: return Rgb(fall, Value, 0);
    case 2: return Rgb(0, Value, rise);
    case 3: return Rgb(0, fall, Value);
    case 4: return Rgb(rise, 0, Value);
    default: return Rgb(Value, 0, fall);
  }
}

void Paint(TPixelMapRGB& Map, const TPicture& P, bool Plain) {
  Map.SetColor(P.Color);
  Map.Clear();
  if (Plain) return;
  // A vertical gradient towards a lighter tone, a soft disc and a ring.
  const TColor light = Lighter(P.Color);
  for (int32_t y = 0; y < P.Height; ++y) {
    const int t = P.Height > 1 ? y * 255 / (P.Height - 1) : 0;
    auto mix = [t](int A, int B) { return (A * (255 - t) + B * t) / 255; };
    Map.SetColor(Rgb(mix(Channel(P.Color, 0), Channel(light, 0)), mix(Channel(P.Color, 8), Channel(light, 8)),
                     mix(Channel(P.Color, 16), Channel(light, 16))));
    Map.FillRect(0, y, P.Width, 1);
  }
  const float side = static_cast<float>(std::min(P.Width, P.Height));
  Map.SetColor(Complement(P.Color));
  Map.DrawDabSoft(P.Width * 0.35f, P.Height * 0.4f, side * 0.22f, side * 0.08f, 0.8f);
  Map.SetColor(0xFFFFFF);
  Map.DrawRing(P.Width * 0.62f, P.Height * 0.58f, side * 0.25f, std::max(2.0f, side * 0.03f), 0.9f);
}

bool Fail(std::string* Error, const std::string& Why) {
  if (Error) *Error = Why;
  return false;
}

// An item file: the item's kind word, its script, and further lines of its
// description (a status item's group and button mode).
std::string ItemFileText(std::string_view Class, const std::string& Script, const std::string& More = {}) {
  return "<quelde>\r\nClass=" + std::string(Class) + "\r\nDefaultParam=" + Script + "\r\n" + More + "</quelde>\r\n";
}

bool WriteText(const std::string& File, const std::string& Text, std::string* Error) {
  try {
    QldIo::WriteStringToFile(Text, File);
  } catch (const std::exception& e) {
    return Fail(Error, e.what());
  }
  return true;
}

// The main page: the scene as an image map linking each picture's sub
// page, the sub pages, thumbnails of the JPEG pictures, and the pictures
// newest first. Tag parameters cannot hold a double quote: "||" stands for
// one.
constexpr char MainPage[] =
    "<!DOCTYPE html>\r\n"
    "<html lang=\"ja\">\r\n"
    "<head><meta charset=\"utf-8\"><title>Quelda デモ</title></head>\r\n"
    "<body bgcolor=\"#<#bgcolor>\">\r\n"
    "<h1>Quelda デモ</h1>\r\n"
    "<p><#count> 枚の画像（<#now format=\"yyyy-mm-dd hh:nn\">）<#shortmessage></p>\r\n"
    "<#makesubpages template=sub.htm copyimage=1>\r\n"
    "<#makethumbnails prefix=thumb_ width=160 height=160>\r\n"
    "<#map mapname=demomap filename=vindlemap.jpg width=800 height=600 refmode=page altmode=1>\r\n"
    "<h2>新しい順</h2>\r\n"
    "<ul>\r\n"
    "<#filelist sort=latest template=\"<li><a href=||$filename||>$filename</a> $datetime</li>\">\r\n"
    "</ul>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// A picture's sub page: the picture, its keys, and the pages of the
// pictures it links to and that link to it.
constexpr char SubPage[] =
    "<!DOCTYPE html>\r\n"
    "<html lang=\"ja\">\r\n"
    "<head><meta charset=\"utf-8\"><title><#filename></title></head>\r\n"
    "<body>\r\n"
    "<p><a href=\"index.htm\">一覧へ</a></p>\r\n"
    "<h1><#filename></h1>\r\n"
    "<p><img src=\"<#filename><#fileext>\" alt=\"<#filename>\" style=\"max-width:100%\"></p>\r\n"
    "<table><#qldkeydata></table>\r\n"
    "<h2>リンク先（<#linktocount>）</h2>\r\n"
    "<ul>\r\n<#linkto template=\"<li><a href=||$filename.htm||>$filename</a></li>\" nolink=\"<li>なし</li>\">\r\n</ul>\r\n"
    "<h2>リンク元（<#linkfromcount>）</h2>\r\n"
    "<ul>\r\n<#linkfrom template=\"<li><a href=||$filename.htm||>$filename</a></li>\" nolink=\"<li>なし</li>\">\r\n</ul>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// A control without windows, for the canvas that lays the demo out.
class TNoWindow final : public IControlHost {
public:
  std::unique_ptr<IPaintBoxHost> NewPaintBox() override { return nullptr; }
  void SetOnResized(std::function<void()>) override {}
};

// The demo's layout: the folder laid out on a grid by the canvas, the board
// and its pads to the right of the pictures, linked palette -> stroke pad
// -> board, written as the canvas writes every layout.
bool WriteDemoLayout(const std::string& Folder, std::string* Error) {
  auto view = std::make_unique<TFolderView2>(std::make_unique<TNoWindow>(), nullptr, nullptr);
  view->SetLayoutMode(0);
  view->SetFolder(Folder);
  TQuelda* mat = view->FloatingMat();
  if (!mat) return Fail(Error, "no canvas for " + Folder);
  auto find = [mat](const char* Id) { return mat->FindById(Id); };
  auto* board = dynamic_cast<TQldVirtualImg*>(find(BoardItemFile));
  auto* palette = dynamic_cast<TQldVirtualImg*>(find(PaletteItemFile));
  auto* pen = dynamic_cast<TQldVirtualImg*>(find(PenItemFile));
  TQuelda* key = find(KeyItemFile);
  if (!board || !palette || !pen || !key) return Fail(Error, "the board or a pad was not made from its item file");
  // The pictures in rows of six 80 x 80 boxes, 90 apart; the board under
  // them, the key and the pads at its right; the whole about as wide as
  // the canvas of a new window.
  constexpr double cell = 90, box = 80;
  int32_t n = 0;
  for (TQuelda* q = mat->FirstChild(); q; q = q->NextSibling()) {
    if (q->Name != "imgfile") continue;
    if (auto* picture = dynamic_cast<TQldVirtualImg*>(q))
      picture->SetVScreen(10 + cell * (n % 6), 10 + cell * (n / 6), box, box);
    ++n;
  }
  const double top = 10 + cell * ((n + 5) / 6) + 10;
  board->SetVScreen(10, top, 390, 390 * 680 / 840);
  key->SetPosF(410, top);
  key->SetSize(40, 40);
  palette->SetVScreen(410, top + 50, 65, 130);
  pen->SetVScreen(485, top, 75, 150);
  // A new window's canvas is about 500 x 630 pixels: the whole scene in it.
  view->Screen->SetZoom(std::min(500.0 / 570, 630.0 / (top + 330)));
  mat->MoveToF(0.0, 0.0);
  if (!view->LinkByIds(PaletteItemFile, PenItemFile) || !view->LinkByIds(PenItemFile, BoardItemFile))
    return Fail(Error, "the pads could not be linked");
  view->RefreshScene();
  try {
    view->WriteLayoutFile(Folder + "/" + TFolderView2::DefaultLayoutFileName);
  } catch (const std::exception& e) {
    return Fail(Error, e.what());
  }
  return true;
}

} // namespace

bool WriteToolItems(const std::string& Folder, const std::string& Picture, std::string* Error) {
  using QueldeLow::FormatCall;
  const struct {
    const char* File;
    std::string Text;
  } items[] = {
      {BoardItemFile, ItemFileText("QldSondal", FormatCall("file", {QueldeLow::ShortStr(Picture)}, 3))},
      {PaletteItemFile, ItemFileText("QldPalPad", FormatCall("size", {200, 400}, 3))},
      {PenItemFile, ItemFileText("QldStrokePad", FormatCall("size", {200, 400}, 3))},
      // A panel that stays down until it is clicked again: while it is
      // down, pads and boards take the pointer for themselves.
      {KeyItemFile, ItemFileText("QldPanel", FormatCall("col", {40, 160, 40}, 3),
                                 "group=guikey\r\nBtnMode=alt\r\nDefaultPos=btndown\r\n")},
  };
  for (const auto& item : items)
    if (!WriteText(Folder + "/" + item.File, item.Text, Error)) return false;
  return true;
}

bool WriteTemplates(const std::string& Folder, std::string* Error) {
  return WriteText(Folder + "/" + MainTemplate, MainPage, Error) &&
         WriteText(Folder + "/" + SubTemplate, SubPage, Error);
}

bool MakeTools(const std::string& Folder, std::string* Error) {
  const TPicture paper{"paper.jpg", 0xFFFFFF, 640, 480, std::string()};
  return Make(Folder, {paper}, true, Error) && WriteToolItems(Folder, paper.Name, Error);
}

bool MakeDemo(const std::string& Folder, std::string* Error) {
  if (!Make(Folder, DemoPictures(), false, Error) || !WriteToolItems(Folder, BoardPicture, Error) ||
      !WriteTemplates(Folder, Error))
    return false;
  FolderOptions::TOptHtml html;
  html.OutPath = WorkFolders::WorkFolder() + "/" + PagesFolder;
  html.MainTemplate = MainTemplate;
  std::string why;
  if (!FolderOptions::WriteOptHtml(FolderOptions::OptionFileName(Folder), html, &why))
    return Fail(Error, "cannot write the folder's options: " + why);
  return WriteDemoLayout(Folder, Error);
}

std::vector<TPicture> DemoPictures() {
  // Names, sizes and formats vary; a few carry Japanese names, and some
  // link from an earlier picture.
  static const char* const names[] = {
      "さくら.jpg", "富士山.png", "猫.bmp",  "海辺の朝.jpg", "夕焼け.png", "紅葉.jpg", "雪景色.bmp", "金魚.png",
      "花火.jpg",   "竹林.jpg",   "灯台.png", "港町.bmp"};
  static const int32_t sizes[][2] = {{640, 480}, {480, 640}, {320, 240}, {1024, 768}, {200, 200}, {96, 64},
                                     {800, 300}, {300, 800}, {1600, 1200}, {64, 96}, {512, 512}, {720, 405}};
  const int32_t count = 36;
  std::vector<TPicture> pictures;
  for (int32_t i = 0; i < count; ++i) {
    TPicture p;
    if (i < static_cast<int32_t>(std::size(names))) {
      p.Name = names[i];
    } else {
      static const char* const exts[] = {".jpg", ".png", ".bmp"};
      char buf[32];
      std::snprintf(buf, sizeof buf, "demo%02d%s", static_cast<int>(i), exts[i % 3]);
      p.Name = buf;
    }
    p.Color = Hue(i * 7 % count, count, 200);
    p.Width = sizes[i % std::size(sizes)][0];
    p.Height = sizes[i % std::size(sizes)][1];
    pictures.push_back(std::move(p));
  }
  // Chains of links: each of these follows the picture before it.
  for (int32_t i : {1, 2, 3, 13, 14, 25})
    pictures[static_cast<size_t>(i)].LinkFrom = pictures[static_cast<size_t>(i - 1)].Name;
  return pictures;
}

std::vector<TPicture> PlainPictures(int32_t Count, int32_t Width, int32_t Height) {
  static const char* const exts[] = {".jpg", ".png", ".bmp"};
  std::vector<TPicture> pictures;
  for (int32_t i = 0; i < Count; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "p%02d%s", static_cast<int>(i), exts[i % 3]);
    pictures.push_back(TPicture{buf, Hue(i, Count, 255), Width, Height, std::string()});
  }
  return pictures;
}

bool Make(const std::string& Folder, const std::vector<TPicture>& Pictures, bool Plain, std::string* Error) {
  auto fail = [Error](const std::string& Why) {
    if (Error) *Error = Why;
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(Folder, ec);
  if (ec) return fail("cannot make " + Folder + ": " + ec.message());
  for (const TPicture& p : Pictures) {
    const std::string file = Folder + "/" + p.Name;
    TPixelMapRGB map;
    map.JpegQuality = 90;
    if (!map.TrySetSize(p.Width, p.Height)) return fail("no picture of " + p.Name + "'s size");
    Paint(map, p, Plain);
    try {
      if (!QldIo::SavePixelMap(map, file)) return fail("cannot write " + file);
      if (!p.LinkFrom.empty())
        QldIo::WriteStringToFile("<qldkeys>\r\nlinkfrom=" + p.LinkFrom + "\r\n</qldkeys>\r\n",
                                 QldIo::ChangeFileExt(file, ".txt"));
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  return true;
}

} // namespace DemoFolder
