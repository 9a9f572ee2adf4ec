// The main window opening a folder whose layout names thousands of
// pictures: nothing the window does on opening (the purge of missing files,
// the floating switch that takes views back, the painter) reads the layout
// at once; its timer reads it in steps, the first-frame probe and the
// opening's rescan wait for it (the rescan then adds what came meanwhile),
// a tick that spent long putting it in place leaves the first paint to the
// next pass, a tick that ended the read quickly puts it in place (and so
// paints) at once, and leaving the folder while it is read saves the whole
// layout.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/FolderCanvasView.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIo.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 3000;

std::string PictureName(int I) {
  char name[32];
  std::snprintf(name, sizeof name, "p%04d.bmp", I);
  return name;
}

class OpenLargeLayout : public AppTestEnv::WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    Folder = Pictures / "many";
    fs::create_directories(Folder);
    TPixelMapRGB m;
    m.SetSize(8, 8);
    m.SetColor(0x3366CC);
    m.Clear();
    ASSERT_TRUE(QldIo::SaveBmp(m, Folder + "/" + PictureName(0)));
    std::string text = "<queldatree syntax=\"2001a\">\r\nQldMat name(floatingmat);\r\n{\r\n";
    for (int i = 0; i < kPictures; ++i) {
      // The last one named is not in the folder.
      if (i > 0 && i < kPictures - 1) fs::create_hard_link(Folder + "/" + PictureName(0), Folder + "/" + PictureName(i));
      const int x = (i % 60) * 90, y = (i / 60) * 90;
      text += "  QldViPack name(imgfile);file(\"" + PictureName(i) + "\");orgbox(" + std::to_string(x) + "," +
              std::to_string(y) + "," + std::to_string(x + 80) + "," + std::to_string(y + 80) + ",1);\r\n";
    }
    text += "}\r\n</queldatree>\r\n";
    TestEnv::WriteFile(Folder + "/quelda01.qld2", text);
    Other = Pictures / "other";
    fs::create_directories(Other);
    ASSERT_TRUE(QldIo::SaveBmp(m, Other + "/x.bmp"));
  }

  TFolderView2& Canvas() const { return dynamic_cast<TFolderCanvasView&>(*Form->View()).Canvas(); }
  int PicturesShown() const {
    int n = 0;
    TQuelda* mat = Canvas().FloatingMat();
    for (TQuelda* q = mat->FirstChild(); q; q = q->NextSibling()) n += FolderKinds::IsViPack(q);
    return n;
  }
  // The pictures a layout file names.
  static int PicturesNamed(const std::string& File) {
    const std::string text = TestEnv::ReadFile(File);
    int n = 0;
    for (size_t at = text.find("QldViPack"); at != std::string::npos; at = text.find("QldViPack", at + 1)) ++n;
    return n;
  }

  // Opens the folder and ticks, each tick with the timer's pass, until the
  // layout is in place; putting it in place counts as long when Long.
  // Whether that tick left the screen unpainted.
  bool PlacingTickLeavesThePaint(bool Long) {
    Open(TAppFormParts{}, {Folder});
    if (!Canvas().LayoutReading()) {
      ADD_FAILURE() << "the layout was read at once";
      return false;
    }
    // The ticks read it all (however slow the build), before the window's
    // passes would want the whole scene at once.
    Canvas().LayoutStepMs = 100000;
    Canvas().LayoutPlaceMs = Long ? 0 : 100000;
    for (int ticks = 0; Canvas().LayoutReading() && ticks < 3; ++ticks) {
      Form->OddTick = false;
      Form->Timer1Timer();
    }
    EXPECT_FALSE(Canvas().LayoutReading());
    return !QueldeLow::IsRectFEmpty(Canvas().Screen->DirtyRect);
  }

  std::string Folder;
  std::string Other;
};

} // namespace

TEST_F(OpenLargeLayout, TheTimerReadsTheLayoutInStepsAndThePurgeWaitsForIt) {
  Open(TAppFormParts{}, {Folder});
  ASSERT_EQ(Canvas().Folder, Folder);
  ASSERT_TRUE(Canvas().LayoutReading());
  EXPECT_EQ(PicturesShown(), 0);
  EXPECT_TRUE(Form->View()->FirstFramePending());
  int ticks = 0;
  for (; Canvas().LayoutReading() && ticks < 1000; ++ticks) Form->Timer1Timer();
  EXPECT_GE(ticks, 1);
  EXPECT_FALSE(Canvas().LayoutReading());
  EXPECT_EQ(PicturesShown(), kPictures - 1);  // the missing one purged once the read was whole
  TickUntilSettled();
  EXPECT_EQ(PicturesShown(), kPictures - 1);
}

TEST_F(OpenLargeLayout, TheRescanAfterTheOpeningWaitsForTheReadAndThenAddsTheFileThatCameMeanwhile) {
  Open(TAppFormParts{}, {Folder});
  ASSERT_TRUE(Canvas().LayoutReading());
  Canvas().LayoutStepMs = 0;  // a few lines a tick: the read outlasts the rescan's usual delay
  fs::copy_file(Folder + "/" + PictureName(0), Folder + "/new.bmp");
  Form->OddTick = false;
  for (int pass = 0; pass < 15; ++pass) {
    Form->Timer1Timer();
    Form->Timer1Timer();
  }
  // Due, the rescan did not finish the read at once: it waits.
  EXPECT_TRUE(Canvas().LayoutReading());
  EXPECT_TRUE(Form->RefreshPending);
  EXPECT_GE(Form->RefreshRounds, 11);
  EXPECT_EQ(PicturesShown(), 0);

  TickUntilSettled();
  for (int ticks = 0; Form->RefreshPending && ticks < 2 * 2 * (11 + TAppForm::OpeningRescanWait); ++ticks)
    Form->Timer1Timer();
  EXPECT_FALSE(Form->RefreshPending);
  EXPECT_EQ(PicturesShown(), kPictures);  // the layout's, the missing one purged, and the new one
}

TEST_F(OpenLargeLayout, LeavingTheFolderWhileItsLayoutIsReadSavesTheWholeLayout) {
  Open(TAppFormParts{}, {Folder});
  ASSERT_TRUE(Canvas().LayoutReading());
  Form->Timer1Timer();
  // As the commands that open another folder do.
  EXPECT_EQ(Form->LeaveFolder(), "");
  ASSERT_TRUE(Form->OpenFolder(Other));
  EXPECT_EQ(Canvas().Folder, Other);
  EXPECT_EQ(PicturesNamed(Folder + "/quelda01.qld2"), kPictures - 1);
  EXPECT_EQ(PicturesShown(), 1);
}

TEST_F(OpenLargeLayout, ALongPlacingOfTheLayoutLeavesTheFirstPaintToTheNextPass) {
  EXPECT_TRUE(PlacingTickLeavesThePaint(true));
  Form->OddTick = false;
  Form->Timer1Timer();
  EXPECT_TRUE(QueldeLow::IsRectFEmpty(Canvas().Screen->DirtyRect));  // the next pass painted it
}

TEST_F(OpenLargeLayout, AShortPlacingOfTheLayoutPaintsOnItsOwnPass) {
  EXPECT_FALSE(PlacingTickLeavesThePaint(false));
}

TEST_F(OpenLargeLayout, ATickThatEndsTheReadQuicklyPutsTheLayoutInPlaceAndPaintsIt) {
  struct Case {
    int32_t ShortStepMs;
    bool PlacedOnTheFirstTick;
  };
  // However long the build takes for the rest of the lines: "quick" by the
  // limit, and never quick with none.
  for (const Case c : {Case{100000, true}, Case{0, false}}) {
    SCOPED_TRACE(c.ShortStepMs);
    Open(TAppFormParts{}, {Folder});
    ASSERT_TRUE(Canvas().LayoutReading());
    Canvas().LayoutStepMs = 100000;  // one tick reads the rest
    Canvas().LayoutPlaceMs = 100000;
    Canvas().LayoutShortStepMs = c.ShortStepMs;
    Form->OddTick = false;  // the tick runs a pass
    Form->Timer1Timer();
    EXPECT_EQ(Canvas().LayoutReading(), !c.PlacedOnTheFirstTick);
    if (c.PlacedOnTheFirstTick) {
      EXPECT_EQ(PicturesShown(), kPictures - 1);
      EXPECT_TRUE(QueldeLow::IsRectFEmpty(Canvas().Screen->DirtyRect));  // painted on its own pass
    }
    Form->Timer1Timer();
    EXPECT_FALSE(Canvas().LayoutReading());
    Form.reset();
  }
}
