#include "app/DemoFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "foundation/pixelmap.h"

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

} // namespace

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
