// What a folder's layout may make as the folder opens: one budget for the
// layout and every tree file its views load. Lines past it (views, pictures
// and cels of the largest size, meshes) load as items without what they ask
// for, the rest of the layout reads, the daily log has one line for it all,
// and the layout saves back as it was. Drawing boards of full-size photos
// show, on a real window, while off-screens no counted picture stands
// behind keep their limit.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibNibs.h"
#include "board/SondalLibPads.h"
#include "canvas/Sondal2Lib.h"
#include "canvas/Sondal2LibCel.h"
#include "canvas/Sondal2LibNibs.h"
#include "items/QldMeshDraft.h"
#include "items/QldVirtualImgPictures.h"
#include "items/QldVirtualImgView.h"
#include "items/QueldaLoadBudget.h"
#include "items/SimpleQueldeCel.h"
#include "items/SimpleQueldeImg.h"
#include "tests/canvas/CanvasKit.h"
#include "tests/support/TestWindow.h"
#include "tests/support/WidgetApp.h"

using namespace CanvasTest;

namespace {

class FolderLoadBudget : public ::testing::Test {
protected:
  void SetUp() override { RegisterKinds(); }
  void TearDown() override {
    TLoadBudget::ResetLimits();
    TQuelda::ResetRegistry();
  }
  // The scene as its layout holds it.
  static std::string SceneText(TFolderView2& View) {
    TsText lines;
    View.GetLayoutLines(lines);
    return QueldeLow::JoinLines(lines);
  }
  // The layout of View saved and read by a new canvas (on a budget of its
  // own): the scene it reads is the one saved. The saved scene's text.
  static std::string ExpectSavesAsRead(TFolderView2& View) {
    const std::string scene = SceneText(View);
    View.SaveLayout();
    TCanvas again;
    again.View->Folder = View.Folder;
    EXPECT_TRUE(again.View->ReadLayoutFile(View.Folder + "/quelda01.qld2"));
    EXPECT_EQ(SceneText(*again.View), scene);
    return scene;
  }
  // The layout of Dir: the floating mat holding Lines (each ending in CR/LF).
  static void WriteMatLayout(const TPictureFolder& Dir, const std::string& Lines) {
    TestEnv::WriteFile(Dir / "quelda01.qld2", "<queldatree syntax=\"2001a\">\r\nQldMat name(floatingmat);\r\n{\r\n" +
                                                  Lines + "}\r\n</queldatree>\r\n");
  }
  // The layout of Dir: Count items of Kind named k0, k1, ... in a row 250
  // units apart, each with Statements.
  static void WriteKindLayout(const TPictureFolder& Dir, const std::string& Kind, int Count,
                              const std::string& Statements) {
    std::string lines;
    for (int i = 0; i < Count; ++i)
      lines += "  " + Kind + " name(k" + std::to_string(i) + ");pos(" + std::to_string(250 * i) + ",0);" +
               Statements + "\r\n";
    WriteMatLayout(Dir, lines);
  }
  static size_t Count(const std::string& Text, const std::string& What) {
    size_t n = 0;
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1)) ++n;
    return n;
  }
};

// Views (with the off-screen each one owns) counted over every file.
int ViewsWithOffScreen(TQuelda* Root) {
  int n = 0;
  for (TQuelda* q = Root; q; q = Root->NextInTree(q))
    if (auto* v = dynamic_cast<TQldVView*>(q); v && v->OffScreen) n += 1 + ViewsWithOffScreen(v->Mat.get());
  return n;
}

} // namespace

TEST_F(FolderLoadBudget, ALayoutThatAsksForTooMuchLoadsTheRestAndSavesAsItWas) {
  // Views and meshes on lowered limits (the defaults are far larger); the
  // pictures and the cel ask for more than the default budget by
  // themselves.
  TLoadBudget::Limits().Views = 10;
  TLoadBudget::Limits().MeshTags = 200;  // one mesh of 10 x 10 divisions (121 tags)
  TPictureFolder dir({"a.png"});
  // Each tree file holds four views of the next; the last one is empty.
  for (int d = 0; d < 4; ++d) {
    std::string text = "QldMat size(100,100)\r\n{\r\n";
    for (int i = 0; i < 4; ++i) text += "  QldVView file(d" + std::to_string(d + 1) + ".qld);orgbox(0,0,50,50,1)\r\n";
    TestEnv::WriteFile(dir / ("d" + std::to_string(d) + ".qld"), text + "}\r\n");
  }
  TestEnv::WriteFile(dir / "d4.qld", "QldMat size(10,10)\r\n");
  WriteMatLayout(dir, "  QldImg name(small);size(64,64);\r\n"
                      "  QldImg name(huge);size(16384,16384);\r\n"
                      "  QldVCel name(cel);col(1,2,3);size(16384,16384);\r\n"
                      "  QldMeshDr name(mesh1);foundmesh(10,10);\r\n"
                      "  QldMeshDr name(mesh2);foundmesh(10,10);\r\n"
                      "  QldVView name(nest);file(d0.qld);orgbox(0,0,300,300,1);\r\n"
                      "  Quelde name(after);size(5,5);\r\n");

  TCanvas c;
  c.View->SetFolder(dir.Str());
  ASSERT_FALSE(c.View->ArrangedAnew);  // the layout was read
  TQuelda* mat = c.Mat();
  auto* small = dynamic_cast<TQldImg*>(mat->FindByName("small"));
  auto* huge = dynamic_cast<TQldImg*>(mat->FindByName("huge"));
  auto* cel = dynamic_cast<TQldVCel*>(mat->FindByName("cel"));
  auto* mesh1 = dynamic_cast<TQldMeshDraft*>(mat->FindByName("mesh1"));
  auto* mesh2 = dynamic_cast<TQldMeshDraft*>(mat->FindByName("mesh2"));
  ASSERT_TRUE(small && huge && cel && mesh1 && mesh2);
  EXPECT_NE(small->Map, nullptr);
  EXPECT_EQ(huge->Map, nullptr);
  EXPECT_EQ(huge->GetWidth(), 16384);  // the size stays, without pixels
  EXPECT_EQ(cel->Cel(), nullptr);
  EXPECT_TRUE(mesh1->HasGrid());
  EXPECT_FALSE(mesh2->HasGrid());
  EXPECT_EQ(ViewsWithOffScreen(mat), 10);  // of 1 + 4 + 16 + 64 + 256 asked for
  EXPECT_NE(mat->FindByName("after"), nullptr);
  EXPECT_EQ(Count(ReadLog(), "than one load may have"), 1u);

  // Saved and read again (on a budget of its own), the layout is the same.
  const std::string scene = ExpectSavesAsRead(*c.View);
  EXPECT_NE(scene.find("size(16384,16384)"), std::string::npos);
  EXPECT_NE(scene.find("foundmesh(10,10)"), std::string::npos);
}

TEST_F(FolderLoadBudget, BoardsOfFullSizePhotosShowAndOtherOffScreensKeepTheirLimit) {
  // Three flat photos of 4000 x 3000 (12 Mi pixels each: two boards'
  // off-screens alone would pass the whole off-screen budget).
  constexpr int32_t kW = 4000, kH = 3000, kStep = 130;  // boards shown 120 x 90, side by side
  const std::array<TColor, 3> colours = {0x2040C0, 0x30A050, 0xC06020};
  TestEnv::TempDir photos;
  for (size_t i = 0; i < colours.size(); ++i)
    SolidPicture(photos / ("p" + std::to_string(i) + ".jpg"), kW, kH, colours[i]);
  // A PNG photo: on a board that does not underlay it, org is a blank map
  // of the photo's size, far past the budget of maps a size alone asks
  // for, and the photo its first leaf; the faces, as large, mirror org.
  SolidPicture(photos / "q1.png", kW, kH, colours[1]);

  // What a board shows once the layout is read and painted.
  enum TShows { Photo, Blank, Nothing };  // its photo; an off-screen without it; no off-screen
  struct TCase {
    const char* What;
    std::array<std::string, 3> Boards;  // the statements after pos(...)
    int64_t PicturePixels, OffScreenPixels;
    bool Saved;  // the board folders made and saved before the folder opens
    std::array<TShows, 3> Shows;
    // The boards that show their photo have a pen face to paint on.
    bool FacesChecked = false;
  };
  const TLoadBudget::TLimits defaults;
  const std::string p0 = "file(p0.jpg)", p1 = "file(p1.jpg)", p2 = "file(p2.jpg)";
  const TCase cases[] = {
      {"three new boards", {p0, p1, p2}, defaults.PicturePixels, defaults.OffScreenPixels, false,
       {Photo, Photo, Photo}},
      // A board file reads org by a size statement, then its file: the
      // blank map the size made is not counted beside the picture.
      {"three boards from their board files", {p0, p1, p2}, defaults.PicturePixels, defaults.OffScreenPixels, true,
       {Photo, Photo, Photo}},
      // Photos past the picture budget: their boards' off-screens stand on
      // no counted picture and spend in full, 13.4 Mi pixels each, which an
      // off-screen budget of 32 Mi holds twice (from board files, the first
      // photo briefly counts beside the blank map it replaces, hence a
      // larger picture budget for the same outcome).
      {"photos past the picture budget", {p0, p1, p2}, int64_t{20} << 20, int64_t{32} << 20, false,
       {Photo, Blank, Blank}},
      {"photos past the picture budget, from board files", {p0, p1, p2}, int64_t{30} << 20, int64_t{32} << 20,
       true, {Photo, Blank, Blank}},
      // The default off-screen budget holds one such board.
      {"photos past both budgets", {p0, p1, p2}, int64_t{20} << 20, defaults.OffScreenPixels, false,
       {Photo, Blank, Nothing}},
      // The margins around each photo (1.4 Mi pixels a board) still spend.
      {"margins past the off-screen budget", {p0, p1, p2}, defaults.PicturePixels, int64_t{2} << 20, false,
       {Photo, Nothing, Nothing}},
      // A board that opens no picture and asks for a size by itself.
      {"a board without a picture", {p0, "size(6000,6000)", p2}, defaults.PicturePixels, defaults.OffScreenPixels,
       false, {Photo, Nothing, Photo}},
      {"a PNG photo as the first leaf", {p0, "orgunderlay(0);file(q1.png)", p2}, defaults.PicturePixels,
       defaults.OffScreenPixels, false, {Photo, Photo, Photo}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    RegisterKinds(false);
    SondalLib::RegisterClasses();
    TPictureFolder dir({});
    std::filesystem::copy_file(photos / "q1.png", dir / "q1.png");
    for (size_t i = 0; i < colours.size(); ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      std::filesystem::copy_file(photos / name, dir / name);
      if (!c.Saved) continue;
      auto board = TQuelda::New<TQldSondal>();
      ASSERT_TRUE(board->Open(dir / name));
      board->SaveBoard();
    }
    std::string lines;
    for (size_t i = 0; i < c.Boards.size(); ++i)
      lines += "  QldSondal name(b" + std::to_string(i) + ");pos(" + std::to_string(kStep * i) +
               ",0);orgbox(0,0,120,90,1);" + c.Boards[i] + ";\r\n";
    WriteMatLayout(dir, lines);
    TLoadBudget::Limits().PicturePixels = c.PicturePixels;
    TLoadBudget::Limits().OffScreenPixels = c.OffScreenPixels;

    TestWindow::TWindow window(400, 300);
    TFolderView2 view(window.Host(), nullptr, nullptr);
    view.SetFolder(dir.Str());
    ASSERT_FALSE(view.ArrangedAnew);
    view.Screen->ZoomToView(0);
    view.RefreshScene();
    view.Screen->Paint(view.Screen->GetClientRect());
    for (size_t i = 0; i < c.Boards.size(); ++i) {
      SCOPED_TRACE("board " + std::to_string(i));
      auto* board = dynamic_cast<TQldSondal*>(view.FloatingMat()->FindByName("b" + std::to_string(i)));
      ASSERT_NE(board, nullptr);
      const TRectF b = board->BoundsInF(nullptr);
      const int32_t x = static_cast<int32_t>((b.Left + b.Right) / 2 * view.Screen->Zoom);
      const int32_t y = static_cast<int32_t>((b.Top + b.Bottom) / 2 * view.Screen->Zoom);
      const uint32_t at = window.ShownAt(x, y);
      bool photo = true;  // within the JPEG's error, channel by channel
      for (int shift = 0; shift < 24; shift += 8) {
        const int shownChannel = static_cast<int>((at >> shift) & 0xFF);
        photo = photo && std::abs(shownChannel - static_cast<int>((colours[i] >> shift) & 0xFF)) <= 6;
      }
      const bool buffer = board->Buffer() && !board->Buffer()->IsEmpty();
      EXPECT_EQ(photo, c.Shows[i] == Photo) << std::hex << at;
      EXPECT_EQ(buffer, c.Shows[i] != Nothing);
      if (c.FacesChecked && c.Shows[i] == Photo) {
        auto* face = dynamic_cast<TQldCel*>(board->SceneItem("penface"));
        EXPECT_TRUE(face && face->GetPixelMap());
      }
    }
  }
}

// The cels, faces and nibs of the drawing board and of the scene painter,
// and pictures sized by a statement alone, spend the budget of blank maps
// (a small part of the picture budget, which they spend too): a layout of
// many of them makes maps and buffers for as many as either budget holds,
// the others keep their size without pixels, and the layout saves back as
// it was read.
TEST_F(FolderLoadBudget, CelsFacesAndNibsOfBoardsAndThePainterSpendTheBudget) {
  RegisterKinds(false);
  SondalLib::RegisterClasses();
  Sondal2Lib::RegisterClasses();
  auto imgPixels = [](TQuelda* Q) { return dynamic_cast<TQldImg&>(*Q).Map != nullptr; };
  auto vcelPixels = [](TQuelda* Q) { return dynamic_cast<TQldVCel&>(*Q).Cel() != nullptr; };
  auto celPixels = [](TQuelda* Q) { return dynamic_cast<TQldCel&>(*Q).GetPixelMap() != nullptr; };
  auto painterPixels = [](TQuelda* Q) {
    auto& p = dynamic_cast<TQldCelPainter&>(*Q);
    return p.Cel() != nullptr && p.Backup() != nullptr;
  };
  struct Case {
    const char* kind;
    std::function<bool(TQuelda*)> pixels;
    int withPixels;  // of three
  };
  // Either limit lowered alone holds two blank maps of 100 x 100, or one
  // painter's cel and backup; no finger's buffers (200 x 200).
  struct TBudget {
    const char* What;
    int64_t PicturePixels, BlankPixels;
  };
  const TLoadBudget::TLimits defaults;
  for (const TBudget& b : {TBudget{"the picture budget", 25000, defaults.BlankPixels},
                           TBudget{"the budget of blank maps", defaults.PicturePixels, 25000}}) {
    SCOPED_TRACE(b.What);
    TLoadBudget::Limits().PicturePixels = b.PicturePixels;
    TLoadBudget::Limits().BlankPixels = b.BlankPixels;
    for (const Case& k : {
             Case{"QldImg", imgPixels, 2},
             Case{"QldCColor", imgPixels, 2},
             Case{"QldBtn", imgPixels, 2},
             Case{"QldVCel", vcelPixels, 2},
             Case{"TQldSndlVImg", vcelPixels, 2},
             Case{"TQldSndlImg", celPixels, 2},
             Case{"QldSndlCel", celPixels, 2},
             Case{"QldPenFace", celPixels, 2},
             Case{"TQldCelPainter", painterPixels, 1},
             Case{"QldNibFinger", [](TQuelda* Q) { return !dynamic_cast<TQldNibFinger&>(*Q).Pick.IsEmpty(); }, 0},
             Case{"QldVNibFinger",
                  [](TQuelda* Q) { return !dynamic_cast<TQldVNibFinger&>(*Q).PickBuffer.IsEmpty(); }, 0},
         }) {
      SCOPED_TRACE(k.kind);
      TPictureFolder dir({"a.png"});
      WriteKindLayout(dir, k.kind, 3, "size(100,100);");
      TCanvas c;
      c.View->SetFolder(dir.Str());
      ASSERT_FALSE(c.View->ArrangedAnew);
      int withPixels = 0;
      for (int i = 0; i < 3; ++i) {
        TQuelda* q = c.Mat()->FindByName("k" + std::to_string(i));
        ASSERT_NE(q, nullptr) << i;
        EXPECT_EQ(q->GetWidth(), 100) << "the size stays";
        withPixels += k.pixels(q) ? 1 : 0;
      }
      EXPECT_EQ(withPixels, k.withPixels);
      ExpectSavesAsRead(*c.View);
    }
  }
}

// The budget of blank maps is a few mega-pixels of its own: past it a
// size statement makes no map while a picture file still loads on the
// picture budget, and the tool pads, whose titles and buttons are blank
// maps, load past it too (their pictures missing) and save as they were
// read.
TEST_F(FolderLoadBudget, MapsASizeAloneAsksForHaveASmallBudgetOfTheirOwn) {
  RegisterKinds(false);
  SondalLib::RegisterClasses();
  Sondal2Lib::RegisterClasses();
  {
    TPictureFolder dir({});
    SolidPicture(dir / "big.jpg", 1500, 1500, 0x336699);  // 2.1 Mi pixels, as each blank map
    WriteMatLayout(dir, "  QldImg name(blank1);size(1500,1500);\r\n"
                        "  QldVCel name(blank2);size(1500,1500);\r\n"
                        "  QldImg name(photo);file(big.jpg);\r\n");
    TCanvas c;
    c.View->SetFolder(dir.Str());
    ASSERT_FALSE(c.View->ArrangedAnew);
    auto* blank1 = dynamic_cast<TQldImg*>(c.Mat()->FindByName("blank1"));
    auto* blank2 = dynamic_cast<TQldVCel*>(c.Mat()->FindByName("blank2"));
    auto* photo = dynamic_cast<TQldImg*>(c.Mat()->FindByName("photo"));
    ASSERT_TRUE(blank1 && blank2 && photo);
    EXPECT_NE(blank1->Map, nullptr);
    EXPECT_EQ(blank2->Cel(), nullptr);
    EXPECT_EQ(blank2->GetWidth(), 1500);
    EXPECT_NE(photo->Map, nullptr);
    ExpectSavesAsRead(*c.View);
  }
  // Pads past the budget: the titles (200 x 200 and up) and buttons of a
  // few pads fit.
  TLoadBudget::Limits().BlankPixels = 200000;
  for (const char* pad : {"QldSondalPad", "QldPalPad", "QldStrokePad", "QldDorvanePad", "QldCutterPad", "QldComposer",
                          "QldChunkerPad"}) {
    SCOPED_TRACE(pad);
    TPictureFolder dir({"a.png"});
    WriteKindLayout(dir, pad, 16, "size(200,200);");
    TCanvas c;
    c.View->SetFolder(dir.Str());
    ASSERT_FALSE(c.View->ArrangedAnew);
    int withTitle = 0;
    for (int i = 0; i < 16; ++i) {
      auto* p = dynamic_cast<TQldSondalPad*>(c.Mat()->FindByName("k" + std::to_string(i)));
      ASSERT_NE(p, nullptr) << i;
      withTitle += p->GetTitle() && p->GetTitle()->Map ? 1 : 0;
    }
    EXPECT_GE(withTitle, 1);
    EXPECT_LT(withTitle, 16);
    ExpectSavesAsRead(*c.View);
  }
}
