// Two paired folder canvases on real windows (the main window's and the
// tool console's), driven by Qt mouse events: the console's status item
// governs the main canvas's left button, a console button runs its command
// in the main canvas, and the main window shows the pictures and the link.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/canvas/CanvasKit.h"
#include "tests/support/TestWindow.h"
#include "tests/support/WidgetApp.h"

using namespace CanvasTest;

namespace {

class FolderView2Windows : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

// A canvas on a window of its own.
struct TWindowCanvas {
  TWindowCanvas(int32_t W, int32_t H) : Window(W, H) {
    View = std::make_unique<TFolderView2>(Window.Host(), nullptr, nullptr);
  }
  TestWindow::TWindow Window;
  std::unique_ptr<TFolderView2> View;
};

} // namespace

TEST_F(FolderView2Windows, TheConsoleGovernsTheMainCanvasAndRunsItsCommandsThere) {
  TFakeCursors cursors;
  TPictureFolder dir({"a.png", "b.png"});
  TWindowCanvas main(400, 300), console(200, 300);
  main.View->SetHostView(console.View.get());
  console.View->SetHostView(main.View.get());
  ASSERT_EQ(main.View->Screen->Width, 400);
  ASSERT_EQ(console.View->Screen->Height, 300);

  main.View->Folder = dir.Str();
  TQuelda* mat = main.View->FloatingMat();
  mat->SetFolder(dir.Str());
  TQuelda* a = AddPicture(mat, dir / "a.png", -150, -100);  // box pixels (50, 50) to (130, 110)
  TQuelda* b = AddPicture(mat, dir / "b.png", 50, -100);    // (250, 50) to (330, 110)
  // The console's tool: the left button links.
  AddStatus(console.View->FloatingMat(), "LBtnStat", true, "FView2", "LinkQlds", 60, 60);
  // A console button whose command runs in its host: box pixels (10, 10) to (30, 30).
  TQuelda* save = AddStatus(console.View->FloatingMat(), "guikey", false, "FView2", "savelayout", -90, -140);
  save->Description =
      Description("group=guikey\r\nBtnMode=single\r\naction=sendcommand\r\ntarget=main\r\n", "FView2", "savelayout");
  save->ApplyDescription();
  main.View->RefreshScene();

  EXPECT_EQ(main.Window.ShownAt(90, 80), 0x3366CCu);  // the pictures show
  EXPECT_EQ(main.Window.ShownAt(290, 80), 0x3366CCu);
  main.Window.Click(90, 80);
  EXPECT_EQ(main.View->LinkOp->PickedItem.Get(), a);
  main.Window.Click(290, 80);
  auto* link = dynamic_cast<TQldLink*>(main.View->FindLinkByIds("a.png", "b.png"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetLinkTo(), b);
  // The link's grey arrow shows between them.
  const uint32_t between = main.Window.ShownAt(190, 80);
  EXPECT_NE(between, 0x000000u);
  EXPECT_NE(between, 0xFFFFFFu);

  const std::string layout = dir / "quelda01.qld2";
  EXPECT_FALSE(std::filesystem::exists(layout));
  console.Window.Click(20, 20);
  ASSERT_TRUE(std::filesystem::exists(layout));
  EXPECT_NE(TestEnv::ReadFile(layout).find("LinkFrom(\"a.png\")"), std::string::npos);
}

// A folder laid out on a grid fits the window's width; when the window's
// panes settle afterwards (an activation gives the console its width) the
// grid is fitted again with its columns, so none is cut. A view the user
// zoomed since keeps its zoom.
TEST_F(FolderView2Windows, AGridFittedToTheWindowFollowsItsWidthUntilTheViewIsMoved) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("p" + std::to_string(i + 10) + ".png");
  TPictureFolder dir(names);
  TWindowCanvas c(800, 600);
  c.View->SetLayoutMode(0);
  c.View->SetFolder(dir.Str());
  ASSERT_EQ(c.View->GridColumns, 4);
  EXPECT_DOUBLE_EQ(c.View->Screen->Zoom, 800.0 / 4 / 90);
  c.Window.Resize(600, 600);
  EXPECT_EQ(c.View->GridColumns, 4);
  EXPECT_DOUBLE_EQ(c.View->Screen->Zoom, 600.0 / 4 / 90) << "the right column would be cut";
  c.View->Screen->SetZoom(1.5);
  c.Window.Resize(700, 600);
  EXPECT_DOUBLE_EQ(c.View->Screen->Zoom, 1.5);
}
