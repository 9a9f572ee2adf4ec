// Interface icons made by the folder canvas from a picture of a temporary
// folder whose side text says class QldUI: their colours from the "quelde"
// and "queldaUI" sections, and the tinted template as rendered, up and down.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibIcons.h"
#include "foundation/Color.h"
#include "foundation/QldIoPictures.h"
#include "tests/canvas/SceneKit.h"

using namespace CanvasTest;

namespace {

// A 20 x 20 template: the left half marks the base colour (red over blue),
// the right half the second colour (green over blue).
void WriteTemplate(const std::string& Path) {
  TPixelMapARGB m;
  m.SetSize(20, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) m.SetPixelARGB(x, y, x < 10 ? Color::ARGB(255, 255, 0, 0) : Color::ARGB(255, 0, 255, 0));
  ASSERT_TRUE(QldIo::SavePngARGB(m, Path));
}

// C at half opacity over white, as the second colour's region shows (the
// tint takes half its alpha).
TColor OverWhite(TColor C) {
  auto mix = [](int32_t V) { return static_cast<uint8_t>((V * 128 + 255 * 127) / 255); };
  return Color::RGB(mix(Color::RedOf(C)), mix(Color::GreenOf(C)), mix(Color::BlueOf(C)));
}

void ExpectNear(TColor Got, TColor Want, const char* What) {
  EXPECT_LE(std::abs(Color::RedOf(Got) - Color::RedOf(Want)), 3) << What;
  EXPECT_LE(std::abs(Color::GreenOf(Got) - Color::GreenOf(Want)), 3) << What;
  EXPECT_LE(std::abs(Color::BlueOf(Got) - Color::BlueOf(Want)), 3) << What;
}

class Sondal2LibIcons : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds(false);
    Sondal2Lib::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

} // namespace

TEST_F(Sondal2LibIcons, AnIconTakesItsBaseColourFromItsDescriptionAndIsDrawnTintedUpAndDown) {
  struct Case {
    const char* what;
    std::string quelde, queldaUI;
    TColor base;
  };
  for (const Case& k : {
           Case{"no colour given", "", "", Color::RGB(0, 160, 100)},
           Case{"the quelde section's", "defaultcolor=$FF0000\r\n", "", Color::RGB(0, 0, 255)},
           Case{"queldaUI wins", "defaultcolor=$FF0000\r\n", "<queldaUI>\r\ndefaultcolor=255\r\n</queldaUI>\r\n",
                Color::RGB(255, 0, 0)},
           Case{"a value that is no number is black", "", "<queldaUI>\r\ndefaultcolor=teal\r\n</queldaUI>\r\n", 0},
       }) {
    SCOPED_TRACE(k.what);
    SceneKit::TFolder f;
    WriteTemplate(f / "icon.png");
    f.Side("icon.png", "<quelde>\r\nclass=QldUI\r\n" + k.quelde + "</quelde>\r\n" + k.queldaUI);
    TCanvas c(400, 300);
    SceneKit::Load(c, f, {});
    c.View->Folder = f.Dir.Str();
    auto* icon = dynamic_cast<TQldUI*>(c.View->AddPictureItem(f / "icon.png"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Color, k.base);
    EXPECT_EQ(icon->FaceColor, Color::RGB(60, 60, 60));
    EXPECT_EQ(icon->LineColor, Color::RGB(60, 180, 230)) << "the colours of an icon read from a script";
    EXPECT_TRUE(icon->ColorSet && icon->FaceColorSet && icon->LineColorSet);
    EXPECT_TRUE(TFolderView2::IsGuiObject(icon));

    icon->SetVScreen(-40, -40, 80, 80);
    for (bool down : {false, true}) {
      SCOPED_TRACE(down ? "down" : "up");
      icon->SetDown(down);
      const std::unique_ptr<TPixelMapRGB> image = c.View->RenderViewImage(TRectF{0, 0, 399, 299});
      ASSERT_NE(image, nullptr);
      ExpectNear(image->GetPixelRGB(180, 150), k.base, "the base colour's half");
      ExpectNear(image->GetPixelRGB(220, 150), OverWhite(down ? icon->LineColor : icon->FaceColor), "the other half");
      ExpectNear(image->GetPixelRGB(10, 10), Color::RGB(255, 255, 255), "the background");
    }
    // The icon's script keeps its colours.
    const std::string script = icon->GetScript();
    EXPECT_NE(script.find("linecol(60,180,230)"), std::string::npos) << script;
  }
}

TEST_F(Sondal2LibIcons, AnIconMadeWithoutAScriptKeepsItsFirstColoursAndTakesThePointer) {
  TQueldaPtrOf<TQldUI> icon = TQuelda::New<TQldUI>();
  EXPECT_EQ(icon->LineColor, Color::RGB(100, 240, 100));
  EXPECT_EQ(icon->FaceColor, Color::RGB(60, 60, 60));
  EXPECT_EQ(icon->Color, Color::RGB(0, 160, 100));
  EXPECT_EQ(icon->GetInkDensity(), 1.0f);
  EXPECT_FALSE(icon->Down);
  EXPECT_EQ(icon->PrimaryOp.Get(), nullptr);
  EXPECT_TRUE(icon->HasPointingHandlers()) << "its empty handler keeps it in the hit test";
  EXPECT_EQ(icon->ClassKind(), "TQldUI");
  icon->SetScript("name(imgfile);");
  EXPECT_EQ(icon->LineColor, Color::RGB(60, 180, 230));
}
