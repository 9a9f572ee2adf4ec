// A drawing board and a stroke pad made from item files of a folder and
// linked in its scene, on a real window driven by Qt mouse events: under
// the interface key a drag across the board's picture paints a stroke that
// becomes a leaf, and saving the board writes that leaf's picture and the
// board file that names it into the picture's board folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/SondalLib.h"
#include "canvas/Sondal2Lib.h"
#include "tests/canvas/CanvasKit.h"
#include "tests/support/TestWindow.h"
#include "tests/support/WidgetApp.h"

using namespace CanvasTest;

namespace {

class FolderView2Board : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterKinds(false);
    SondalLib::RegisterClasses();
    Sondal2Lib::RegisterClasses();
  }
  void TearDown() override { TQuelda::ResetRegistry(); }
};

void WriteText(const std::string& Path, const std::string& Text) { ASSERT_EQ(Low::SafeWriteFile(Path, Text), 0); }

std::string ItemFile(const std::string& Class, const std::string& Script) {
  return "<quelde>\r\nClass=" + Class + "\r\nDefaultParam=" + Script + "\r\n</quelde>\r\n";
}

// The leaf pictures the board folder holds.
std::vector<std::filesystem::path> LeafPictures(const std::filesystem::path& Folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(Folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("cel", 0) == 0 && e.path().extension() == ".png") found.push_back(e.path());
  }
  return found;
}

} // namespace

TEST_F(FolderView2Board, ADragAcrossTheBoardUnderTheInterfaceKeyPaintsALeafThatTheBoardSaves) {
  TPictureFolder dir({});
  SolidPicture(dir / "red.jpg", 200, 150, 0x2020C0);
  WriteText(dir / "board.quelde", ItemFile("QldSondal", "file(\"red.jpg\");"));
  WriteText(dir / "pen.quelde", ItemFile("QldStrokePad", "size(200,600);"));

  TestWindow::TWindow window(400, 300);
  auto view = std::make_unique<TFolderView2>(window.Host(), nullptr, nullptr);
  view->Folder = dir.Str();
  TQuelda* mat = view->FloatingMat();
  mat->SetFolder(dir.Str());
  AddStatus(mat, "guikey", true);  // the interface key, down
  TQuelda* board = view->LoadItemFile(dir / "board.quelde");
  TQuelda* pen = view->LoadItemFile(dir / "pen.quelde");
  ASSERT_TRUE(board && pen);
  auto* sondal = dynamic_cast<TQldSondal*>(board);
  ASSERT_TRUE(sondal);
  // Linking the pad into the board makes it the board's active nib pad.
  ASSERT_TRUE(view->LinkByIds(pen->GetId(), board->GetId()));
  // The board fills the middle of the window: its picture lies about
  // (130, 90) to (270, 195) of the box.
  sondal->SetVScreen(-150, -120, 300, 240);
  view->RefreshScene();
  ASSERT_TRUE(sondal->HasNoCels());

  window.Drag(170, 140, 220, 160);
  EXPECT_FALSE(sondal->HasNoCels());
  EXPECT_TRUE(sondal->Scene()->FindById("cel00001")) << "the stroke is the board's first leaf";

  sondal->SaveBoard();
  const std::filesystem::path folder = std::filesystem::path(dir.Str()) / "red.sndl";
  const std::vector<std::filesystem::path> leaves = LeafPictures(folder);
  ASSERT_EQ(leaves.size(), 1u);
  std::string boardText;
  ASSERT_EQ(Low::ReadWholeFile((folder / "red.qld").string(), boardText), 0);
  EXPECT_NE(boardText.find(leaves[0].filename().string()), std::string::npos) << boardText;
  // The leaf's picture holds paint: some pixel is not transparent.
  std::unique_ptr<TPixelMapARGB> leaf = QldIo::LoadPngARGB(leaves[0].string());
  ASSERT_TRUE(leaf);
  bool painted = false;
  for (int32_t y = 0; y < leaf->Height() && !painted; ++y)
    for (int32_t x = 0; x < leaf->Width() && !painted; ++x) painted = leaf->GetPixelAlpha(x, y) > 0;
  EXPECT_TRUE(painted);
}
