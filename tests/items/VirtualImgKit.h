#pragma once
// Shared by the virtual-image tests: pictures of one colour or with alpha
// written by our savers, a scene on a screen that keeps what it presents,
// and picture items of a bank of the test's own (pictures and levels in a
// temporary folder).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "foundation/QldIo.h"
#include "items/QldVirtualImgPack.h"
#include "items/QldVirtualImgPictures.h"
#include "tests/items/ImageCashTest.h"
#include "tests/items/ScreenKit.h"

namespace VirtualTest {

constexpr TColor kBack = 0xFFFFFF;

// A W x H picture in colour C: RGB, saved by its extension (".png" without
// alpha, ".bmp", ".jpg").
inline void SolidPicture(const std::string& Path, int32_t W, int32_t H, TColor C) {
  TPixelMapRGB m;
  m.SetSize(W, H);
  m.SetColor(C);
  m.Clear();
  m.JpegQuality = 95;
  ASSERT_TRUE(QldIo::SavePixelMap(m, Path)) << Path;
}

// A W x H PNG with alpha in colour C, the alpha of pixel (x, y) Alpha(x, y).
inline void AlphaPicture(const std::string& Path, int32_t W, int32_t H, TColor C,
                         const std::function<uint8_t(int32_t X, int32_t Y)>& Alpha) {
  TPixelMapARGB m;
  m.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) m.SetPixelARGB(x, y, (C & 0xFFFFFF) | (uint32_t{Alpha(x, y)} << 24));
  ASSERT_TRUE(QldIo::SavePngARGB(m, Path)) << Path;
}

// A map W x H whose pixel colour tells where it is.
inline std::unique_ptr<TPixelMapRGB> PatternMap(int32_t W, int32_t H) {
  auto m = std::make_unique<TPixelMapRGB>();
  m->SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) m->SetPixelRGB(x, y, TPatternItem::PatternAt(x, y));
  return m;
}

// Whether two colours differ by at most Tolerance in every channel.
inline bool Near(TColor A, TColor B, int Tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > Tolerance)
      return false;
  return true;
}

// C over Below at opacity A, channel by channel.
inline TColor Blend(TColor Below, TColor C, float A) {
  TColor out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double b = (Below >> shift) & 0xFF, c = (C >> shift) & 0xFF;
    out |= static_cast<TColor>(std::lround(c * A + b * (1 - A))) << shift;
  }
  return out;
}

// A white root in a folder of pictures, on a W x H screen at zoom 1, with a
// bank of the test's own that keeps levels beside the pictures.
class SceneFixture : public CashTest::CacheFixture {
protected:
  void SetUp() override {
    CashTest::CacheFixture::SetUp();
    Root->SetFolder(Dir.Str());
    Screen.SetRoot(Root.get());
    Screen.SetSize(400, 300);
    Msg.Screen = &Screen;
  }
  // A picture item of the test's bank on the file Name (none: no file), then
  // Script.
  TQldViPack* AddPicture(const std::string& Name, const std::string& Script = "") {
    auto* p = Root->NewChild<TQldViPack>("");
    p->UseBank(Bank);
    if (!Name.empty()) p->SetScript("file(" + Name + ");");
    if (!Script.empty()) p->SetScript(Script);
    return p;
  }
  // Paints the whole screen now.
  void PaintAll() { Screen.Paint(Screen.GetClientRect()); }
  // Whether the level files of a picture exist (tn0032, made for any size).
  bool HasLevelFiles(const std::string& Picture) const { return CashTest::Exists(Level(Picture, "tn0032", "png")); }

  TQueldaPtr Root = MakeRoot(4000, 3000, kBack);
  TCanvasScreen Screen;
  TMouseMsg Msg;
};

} // namespace VirtualTest
