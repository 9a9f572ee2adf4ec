// The drawing board on real files: pictures made by the project's savers,
// opened into board folders on disk, painted, saved and opened again; board
// files written by hand (no org, bad lines, files outside the folder); the
// refusals that keep a painting whole (a folder shared by two pictures, a
// plain file or a folder in the way, a write that fails); the nib faces
// switched by stand-in pads through presses injected into the board's
// off-screen; snapshots, batch mode and develop steps over a real org.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "board/SondalLib.h"
#include "board/SondalLibBoard.h"
#include "board/SondalLibPenFace.h"
#include "foundation/Color.h"
#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/QldIoPictures.h"
#include "items/QldMeshDraft.h"
#include "items/QldPoly.h"
#include "tests/board/BoardKit.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// A pad that paints with the face it names.
class TPadStandIn : public TQldSondalControl {
public:
  using TQldSondalControl::TQldSondalControl;
  std::string GetFaceName() override { return Face; }
  std::string MakeNibLine() override { return NibLine; }
  std::string Face;
  std::string NibLine;
};

TColor Pattern(int32_t X, int32_t Y) {
  return Color::RGB(static_cast<uint8_t>(X * 5), static_cast<uint8_t>(Y * 7), static_cast<uint8_t>(X + Y));
}

enum class TPic { Jpeg, White, PngAlpha, PngOpaque, Broken };

// A picture W x H written by the project's savers.
void MakePicture(const std::string& Path, TPic Kind, int32_t W = 40, int32_t H = 30) {
  if (Kind == TPic::Broken) {
    TestEnv::WriteFile(Path, "\xFF\xD8\xFF not a picture at all");
    return;
  }
  if (Kind == TPic::PngAlpha) {
    TPixelMapARGB m;
    m.SetSize(W, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) m.SetPixelARGB(x, y, Pattern(x, y) | (uint32_t(x < W / 2 ? 60 : 255) << 24));
    ASSERT_TRUE(QldIo::SavePngARGB(m, Path));
    return;
  }
  TPixelMapRGB m;
  m.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) m.SetPixelRGB(x, y, Kind == TPic::White ? 0xFFFFFF : Pattern(x, y));
  if (Kind == TPic::PngOpaque) {
    ASSERT_TRUE(QldIo::SavePng(m, Path, 0xFFFFFF));
  } else if (Low::UpperCase(QldIo::ExtractFileExt(Path)) == ".JPEG") {
    ASSERT_TRUE(QldIo::SavePixelMap(m, Path + ".jpg"));
    fs::rename(Path + ".jpg", Path);
  } else {
    ASSERT_TRUE(QldIo::SavePixelMap(m, Path));
  }
}

std::string Log() {
  const std::string f = QldIo::LogFileName();
  return fs::exists(f) ? TestEnv::ReadFile(f) : std::string();
}

class SondalBoard : public ::testing::Test {
protected:
  void SetUp() override {
    BoardTest::RegisterKinds();
  }
  void TearDown() override {
    Board.reset();
    TQuelda::ResetRegistry();
  }
  TQldSondal* NewBoard(bool Underlay = true) {
    Board = TQuelda::New<TQldSondal>();
    Board->OrgUnderlay = Underlay;
    return Board.get();
  }
  // The Names (or Ids) of the floating mat's children, in order.
  std::string Order() {
    std::string s;
    for (TQuelda* q = Board->SceneItem("floatingmat")->FirstChild(); q; q = q->NextSibling())
      s += (s.empty() ? "" : " ") + (q->Name.empty() ? q->Id : q->Name);
    return s;
  }
  TQldSondalCel* Paint(uint32_t ARGB) {
    TQldSondalCel* leaf = Board->PlaceLeaf(TQuelda::New<TQldSondalCel>());
    leaf->MakeFound();
    leaf->SetPosF(5, 5);
    leaf->SetSize(10, 10);
    leaf->GetPixelMap()->SetColorARGB(ARGB);
    leaf->GetPixelMap()->Clear();
    return leaf;
  }

  // An outer scene holding a board opened on a new rose.jpg and Count pads
  // of the nib group (into Pads), not yet connected.
  TQldSondal* OuterScene(TQueldaPtr& Outer, std::vector<TPadStandIn*>& Pads, int32_t Count) {
    const std::string pic = Dir / "rose.jpg";
    MakePicture(pic, TPic::Jpeg);
    Outer = TQuelda::New();
    auto* board = Outer->NewChild<TQldSondal>("");
    EXPECT_TRUE(board->Open(pic));
    for (int32_t i = 0; i < Count; ++i) {
      Pads.push_back(Outer->NewChild<TPadStandIn>(""));
      Pads.back()->Atrb.SetValue("exgroup", "SondalNib");
    }
    return board;
  }

  TestEnv::TempDir Dir;
  TFakeDialogs Dialogs;
  TQueldaPtrOf<TQldSondal> Board;
};

TEST_F(SondalBoard, NewBoardsFromEveryKindOfPicture) {
  struct TCase {
    const char* Name;
    TPic Kind;
    bool Underlay;
    bool Opens;
    const char* Order;  // the floating mat's children
    int32_t LeafAlphaLeft;  // the first leaf's alpha at the left; -1 no leaf
  } cases[] = {
      {"rose.jpg", TPic::Jpeg, true, true, "org polyface penface startingmark", -1},
      {"rose b.jpg", TPic::Jpeg, false, true, "org polyface penface startingmark cel00001", 255},
      {"白い 絵.JPG", TPic::White, false, true, "org polyface penface startingmark", -1},
      {"ばら.png", TPic::PngAlpha, false, true, "org polyface penface startingmark cel00001", 60},
      {"opaque.PNG", TPic::PngOpaque, false, true, "org polyface penface startingmark cel00001", 255},
      {"alpha.png", TPic::PngAlpha, true, true, "org polyface penface startingmark", -1},
      {"long.jpeg", TPic::Jpeg, true, false, "", -1},
      {"plain.bmp", TPic::Jpeg, true, false, "", -1},
      {"broken.jpg", TPic::Broken, true, false, "", -1},
  };
  for (const TCase& c : cases) {
    const std::string pic = Dir / c.Name;
    MakePicture(pic, c.Kind);
    NewBoard(c.Underlay);
    EXPECT_EQ(Board->Open(pic), c.Opens) << c.Name;
    const std::string folder = QldIo::ChangeFileExt(pic, ".sndl");
    EXPECT_EQ(fs::exists(folder), c.Opens) << c.Name << ": a refused picture leaves no folder";
    if (!c.Opens) continue;
    const std::string copy = folder + "/" + c.Name;
    EXPECT_EQ(TestEnv::ReadFile(copy), TestEnv::ReadFile(pic)) << c.Name;
    EXPECT_EQ(Board->BoardFile, QldIo::ChangeFileExt(copy, ".qld"));
    EXPECT_EQ(Board->GetFileName(), pic);
    EXPECT_EQ(Board->ContentWidth(), 40 + 200);
    EXPECT_EQ(Order(), c.Order) << c.Name;
    auto* org = dynamic_cast<TQldImg*>(Board->SceneItem("org"));
    ASSERT_NE(org, nullptr);
    EXPECT_FALSE(org->Modified);
    const bool orgPicture = c.Underlay && c.Kind == TPic::Jpeg;
    EXPECT_EQ(org->GetFileName(), orgPicture ? copy : "") << c.Name;
    if (orgPicture) {
      auto decoded = QldIo::LoadPixelMapAs<TPixelMapRGB>(copy);
      EXPECT_EQ(org->Map->GetPixelRGB(33, 21), decoded->GetPixelRGB(33, 21));
    }
    for (const char* face : {"penface", "polyface"}) {
      ASSERT_NE(Board->SceneItem(face), nullptr) << face;
      EXPECT_FALSE(Board->SceneItem(face)->IsVisible()) << face;
      EXPECT_EQ(Board->SceneItem(face)->GetZOrder(), 10) << face;
    }
    TQldSondalCel* leaf = Board->TopCel();
    EXPECT_EQ(leaf != nullptr, c.LeafAlphaLeft >= 0) << c.Name;
    EXPECT_EQ(Board->HasNoCels(), c.LeafAlphaLeft < 0) << c.Name;
    if (leaf) {
      EXPECT_EQ(leaf->GetPixelMap()->GetPixelAlpha(3, 3), c.LeafAlphaLeft) << c.Name;
      EXPECT_EQ(leaf->GetPixelMap()->GetPixelAlpha(35, 3), 255) << c.Name;
      EXPECT_EQ(leaf->CelState, "Found");
    }
  }
}

TEST_F(SondalBoard, SavedBoardsOpenAgainWithoutFacesOrUndoneLeaves) {
  const std::string pic = Dir / "rose.jpg";
  MakePicture(pic, TPic::Jpeg);
  NewBoard();
  ASSERT_TRUE(Board->Open(pic));
  Paint(Color::ARGB(255, 200, 0, 0));
  Paint(Color::ARGB(255, 0, 200, 0));
  TQldSondalCel* hidden = Paint(Color::ARGB(255, 0, 0, 200));
  hidden->SetVisible(false);
  Paint(Color::ARGB(255, 9, 9, 9));
  Board->Undo();
  Board->SceneItem("penface")->SetVisible(true);
  Board->Scene()->NewChild<TQldPoly>("name(cutter)");
  Board->SaveBoard();

  const std::string text = TestEnv::ReadFile(Board->BoardFile);
  for (const char* gone : {"penface", "polyface", "cutter", "cel00004"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  for (const char* kept : {"floatingmat", "org", "cel00001", "cel00003"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  EXPECT_TRUE(fs::exists(Dir / "rose.sndl/cel00002.png"));
  EXPECT_EQ(Board->SceneItem("penface"), nullptr) << "a save removes the faces";

  // The picture changes on disk: the board keeps painting on its copy.
  MakePicture(pic, TPic::White);
  NewBoard();
  ASSERT_TRUE(Board->Open(pic));
  EXPECT_EQ(Order(), "org polyface penface startingmark cel00001 cel00002 cel00003");
  auto* org = dynamic_cast<TQldImg*>(Board->SceneItem("org"));
  ASSERT_TRUE(org && org->Map);
  EXPECT_NE(org->Map->GetPixelRGB(20, 20), 0xFFFFFFu) << "org shows the copy, not the changed picture";
  auto* second = SondalLib::AsLeaf(Board->Scene()->FindById("cel00002"));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->IsPurged()) << "leaves are read when drawn";
  EXPECT_EQ(second->GetPixelMap()->GetPixelARGB(0, 0), Color::ARGB(255, 0, 200, 0));
  EXPECT_FALSE(Board->SceneItem("penface")->IsVisible());
  EXPECT_FALSE(Board->SceneItem("polyface")->IsVisible());
}

TEST_F(SondalBoard, RefusedOpensLeaveTheBoardAndTheFolderAsTheyWere) {
  const std::string rose = Dir / "rose.jpg";
  MakePicture(rose, TPic::Jpeg);
  NewBoard();
  ASSERT_TRUE(Board->Open(rose));
  Paint(Color::ARGB(255, 1, 2, 3));
  Board->SaveBoard();
  const std::string before = Order();
  const std::string roseBoard = TestEnv::ReadFile(Board->BoardFile);

  struct TCase {
    const char* What;
    const char* Picture;
    std::function<void(const std::string& Folder)> Arrange;
    const char* Message;  // part of the message shown
  } cases[] = {
      {"a sibling of the same name", "rose.png", [](const std::string&) {}, "rose.jpg"},
      {"a sibling in other letters", "rose.JPG", [](const std::string&) {}, "rose.jpg"},
      {"a board file without org", "lily.jpg",
       [](const std::string& F) {
         fs::create_directories(F);
         TestEnv::WriteFile(F + "/lily.qld", "QldMat name(matbase);\n{\n  QldMat name(floatingmat);\n}\n");
       },
       "org"},
      {"a plain file in place of the folder", "iris.jpg",
       [](const std::string& F) { TestEnv::WriteFile(F, "not a folder"); }, "iris.sndl"},
      {"a folder in place of the copy", "tulip.jpg",
       [](const std::string& F) { fs::create_directories(F + "/tulip.jpg"); }, "tulip.jpg"},
  };
  for (const TCase& c : cases) {
    const std::string pic = Dir / c.Picture;
    MakePicture(pic, c.Picture == std::string("rose.png") ? TPic::PngOpaque : TPic::Jpeg);
    const std::string folder = QldIo::ChangeFileExt(pic, ".sndl");
    c.Arrange(folder);
    std::vector<std::string> files;
    if (fs::is_directory(folder))
      for (const auto& e : fs::recursive_directory_iterator(folder)) files.push_back(e.path().string());
    Dialogs.Warnings.clear();
    EXPECT_FALSE(Board->Open(pic)) << c.What;
    ASSERT_EQ(Dialogs.Warnings.size(), 1u) << c.What;
    EXPECT_NE(Dialogs.Warnings[0].find(c.Message), std::string::npos) << c.What << ": " << Dialogs.Warnings[0];
    EXPECT_EQ(Board->GetFileName(), rose) << c.What;
    EXPECT_EQ(Order(), before) << c.What;
    std::vector<std::string> after;
    if (fs::is_directory(folder))
      for (const auto& e : fs::recursive_directory_iterator(folder)) after.push_back(e.path().string());
    EXPECT_EQ(after, files) << c.What << ": nothing was written";
  }
  EXPECT_EQ(TestEnv::ReadFile(Board->BoardFile), roseBoard);
  EXPECT_NE(Log().find("board file has no org"), std::string::npos);
}

// The lines of a board file for the picture Copy, down to org under the
// floating mat (OrgTail after its file statement), with Rest after them.
std::string BoardText(const std::string& Copy, const std::string& Rest, const std::string& OrgTail = "") {
  return "QldMat name(matbase);col(0,0,0)\n"
         "{\n"
         "  QldMat name(floatingmat);pos(100,100);size(30000,30000)\n"
         "  {\n"
         "    QldImg name(org);pos(0,0);file(" +
         Copy + ")" + OrgTail + "\n" + Rest;
}

// A new JPEG at Picture with its board folder holding its copy and the
// board file Text; the board file's path.
std::string PictureWithBoardFile(const std::string& Picture, const std::string& Text) {
  MakePicture(Picture, TPic::Jpeg);
  const std::string copy = QldIo::ChangeFileExt(Picture, ".sndl") + "/" + QldIo::ExtractFileName(Picture);
  fs::create_directories(QldIo::ChangeFileExt(Picture, ".sndl"));
  fs::copy_file(Picture, copy);
  const std::string boardFile = QldIo::ChangeFileExt(copy, ".qld");
  TestEnv::WriteFile(boardFile, Text);
  return boardFile;
}

// A board file that did not read whole (statements that fail, a file cut
// inside a line, a board named inside it, org given another size than the
// picture's) opens, and its bytes are kept once beside it before the first
// save writes over it.
TEST_F(SondalBoard, ADamagedBoardFileIsKeptBeforeTheFirstSave) {
  TestEnv::WriteFile(Dir / "outside.png", "x");
  struct TCase {
    const char* Name;
    std::string Rest;
    const char* Order;
    std::string OrgTail;
  } cases[] = {
      {"bad.jpg",
       "    QldSndlCel id(\"cel00001\");pos(1,1);size(4,4);Diffusion(x)\n"
       "    QldSndlCel id(\"cel00002\");pos(1,1);file(../outside.png)\n"
       "    QldSndlCel id(\"cel00003\");pos(1,1);size(4,4)\n"
       "  }\n}\n",
       "org polyface penface startingmark cel00001 cel00002 cel00003", ""},
      {"cut.jpg",
       "    QldSndlCel id(\"cel00001\");pos(1,1);size(4,4)\n"
       "    QldSndlCel id(\"cel00002\");pos(1,1);file(cel000",
       "org polyface penface startingmark cel00001 cel00002", ""},
      {"nested.jpg", "    QldSondal name(inner);file(nested.jpg)\n  }\n}\n",
       "org polyface penface startingmark inner", ""},
      // Org's size after its file, which a board never writes: saved, the
      // file would read otherwise.
      {"resized.jpg", "  }\n}\n", "org polyface penface startingmark", ";size(4,4)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string pic = Dir / c.Name;
    const std::string damaged = BoardText(c.Name, c.Rest, c.OrgTail);
    const std::string boardFile = PictureWithBoardFile(pic, damaged);
    const std::string folder = QldIo::ChangeFileExt(pic, ".sndl");
    NewBoard();
    ASSERT_TRUE(Board->Open(pic));
    EXPECT_EQ(Order(), c.Order);
    EXPECT_EQ(Board->SceneItem("org")->GetWidth(), 40) << "org is the picture's size";
    if (auto* leaf = SondalLib::AsLeaf(Board->Scene()->FindById("cel00002"))) {
      EXPECT_EQ(leaf->GetFileName().find("outside"), std::string::npos) << "a file outside the folder is refused";
    }
    Board->SaveBoard();
    const std::string kept = QldIo::ChangeFileExt(boardFile, "") + "-unreadable001.qld";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(TestEnv::ReadFile(kept), damaged);
    EXPECT_NE(Log().find(kept), std::string::npos);
    Board->SaveBoard();
    EXPECT_FALSE(fs::exists(QldIo::ChangeFileExt(boardFile, "") + "-unreadable002.qld")) << "kept once";
    // The board named in the file stays closed: no board folder inside
    // the board folder.
    EXPECT_FALSE(fs::exists(folder + "/" + QldIo::ChangeFileExt(c.Name, ".sndl")));
  }
  EXPECT_EQ(TestEnv::ReadFile(Dir / "outside.png"), "x") << "a file outside the folder is never written";
}

// Board files whose floating mat or org lie where the board does not put
// them, or that hold two items of a name the board finds its parts by, or
// two items of one file, are refused as a whole, the shown board and the
// files left as they were (the faces remade on opening would take the mat
// or org with them, the parts moved on opening would move again at every
// opening, what one item of a file writes the other reads otherwise, and a
// save removes polygons with what they hold).
TEST_F(SondalBoard, BoardFilesWithTheMatOrOrgElsewhereAreRefused) {
  const std::string rose = Dir / "rose.jpg";
  MakePicture(rose, TPic::Jpeg);
  NewBoard();
  ASSERT_TRUE(Board->Open(rose));
  const std::string before = Order();
  auto inside = [](const char* Holder) {
    return std::string("QldMat name(matbase)\n{\n  Quelde name(") + Holder +
           ")\n  {\n    QldMat name(floatingmat)\n    {\n      QldImg name(org);file(lily.jpg)\n"
           "      QldSndlCel id(\"cel00001\");size(4,4)\n    }\n  }\n}\n";
  };
  struct TCase {
    const char* What;
    std::string Text;
  } cases[] = {
      {"the mat inside a startingmark", inside("startingmark")},
      {"the mat inside a pen face", inside("penface")},
      {"the mat inside a polygon face", inside("polyface")},
      {"org beside the mat",
       "QldMat name(matbase)\n{\n  QldImg name(org);file(lily.jpg)\n  QldMat name(floatingmat)\n}\n"},
      {"org inside a leaf",
       "QldMat name(matbase)\n{\n  QldMat name(floatingmat)\n  {\n    QldSndlCel id(\"cel00001\")\n"
       "    {\n      QldImg name(org);file(lily.jpg)\n    }\n  }\n}\n"},
      {"no mat, org inside a startingmark",
       "QldMat name(matbase)\n{\n  Quelde name(startingmark)\n  {\n    QldImg name(org);file(lily.jpg)\n  }\n}\n"},
      {"two base meshes inside org",
       "QldMat name(matbase)\n{\n  QldMat name(floatingmat)\n  {\n    QldImg name(org);file(lily.jpg)\n    {\n"
       "      QldMeshDr name(basemesh)\n      QldMeshDr name(basemesh)\n    }\n  }\n}\n"},
      {"more items than a board may hold",
       "QldMat name(matbase)\n{\n  QldMat name(floatingmat)\n  {\n    QldImg name(org);file(lily.jpg)\n" +
           [] {
             std::string lines;
             for (int64_t i = 2; i < TQldSondal::MaxBoardItems; ++i) lines += "    Quelde\n";
             return lines;
           }() +
           "  }\n}\n"},
      {"org and a mesh of one file",
       "QldMat name(matbase)\n{\n  QldMat name(floatingmat)\n  {\n    QldImg name(org);file(lily.jpg)\n"
       "    QldImg name(backpaper);file(paper.jpg)\n    QldMeshDr file(paper.jpg)\n  }\n}\n"},
      {"org a polygon face",
       "QldMat name(matbase)\n{\n  QldMat name(floatingmat)\n  {\n    QldPolyFace name(org)\n  }\n}\n"},
      {"the mat a polygon",
       "QldMat name(matbase)\n{\n  QldPoly name(floatingmat)\n  {\n    QldImg name(org);file(lily.jpg)\n  }\n}\n"},
      {"no mat, org inside the base mesh",
       "QldMat name(matbase)\n{\n  QldMeshDr name(basemesh)\n  {\n    QldImg name(org);file(lily.jpg)\n  }\n}\n"},
  };
  const std::string lily = Dir / "lily.jpg";
  MakePicture(lily, TPic::Jpeg);
  fs::create_directories(Dir / "lily.sndl");
  fs::copy_file(lily, Dir / "lily.sndl/lily.jpg");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TestEnv::WriteFile(Dir / "lily.sndl/lily.qld", c.Text);
    Dialogs.Warnings.clear();
    EXPECT_FALSE(Board->Open(lily));
    EXPECT_EQ(Dialogs.Warnings.size(), 1u);
    EXPECT_EQ(Board->GetFileName(), rose);
    EXPECT_EQ(Order(), before);
    EXPECT_EQ(TestEnv::ReadFile(Dir / "lily.sndl/lily.qld"), c.Text);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Dir / "lily.sndl")) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"lily.jpg", "lily.qld"}));
  }
}

// Board files that open save what they read, and saving what was opened
// again gives the same bytes: an old startingmark or face holding leaves
// (the leaves stay), startingmarks more than one, a chunk name the reader
// takes bare, a board without a floating mat.
TEST_F(SondalBoard, OpenAndSaveWithoutEditsGiveTheSameBytes) {
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Order;
    const char* Holds;      // a text the saved file holds
    const char* Picture = "";  // a picture made in the board folder first
  } cases[] = {
      {"marks.jpg",
       BoardText("marks.jpg",
                 "    Quelde name(startingmark)\n    {\n      QldSndlCel id(\"cel00001\");size(4,4)\n    }\n"
                 "    Quelde name(penface)\n    {\n      QldSndlCel id(\"cel00002\");size(4,4)\n    }\n"
                 "  }\n}\n"),
       "org polyface penface startingmark cel00001 cel00002", "cel00002"},
      {"chunk.jpg",
       BoardText("chunk.jpg",
                 "    QldSndlCel id(\"cel00001\");Diffusion(0);SproutCmd(Chunk);CelState(Script);ChunkName(\",\"あ)\n"
                 "    QldSndlCel id(\"cel00002\");Diffusion(0);SproutCmd(Chunk);CelState(Script);ChunkName(\"a b\")\n"
                 "  }\n}\n"),
       "org polyface penface startingmark cel00001 cel00002", "ChunkName(\",\"あ);"},
      {"twice.jpg",
       BoardText("twice.jpg",
                 "    {\n      Quelde name(startingmark)\n      Quelde name(startingmark)\n    }\n"
                 "    QldSndlCel id(\"cel00001\");size(4,4)\n  }\n}\n"),
       "org polyface penface startingmark cel00001", "cel00001"},
      {"notes.jpg",
       BoardText("notes.jpg", std::string(size_t(TQldSondal::MaxBoardItems), '\n') + "    // a note\n    {\n    }\n" +
                                  "    QldSndlCel id(\"cel00001\");size(4,4)\n  }\n}\n"),
       "org polyface penface startingmark cel00001", "cel00001"},
      {"nomat.jpg", "QldMat name(matbase)\n{\n  QldImg name(org);file(nomat.jpg)\n  QldSndlCel id(\"cel00001\")\n}\n",
       "", "cel00001"},
      // A picture sized after its file was read holds a blank map of that
      // size, which a size before the file would read otherwise.
      {"sized.jpg",
       BoardText("sized.jpg", "    QldImg name(note);file(note.jpg);size(4,4)\n  }\n}\n"),
       "org polyface penface startingmark note", "file(\"note.jpg\");size(4,4);", "note.jpg"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string pic = Dir / c.Name;
    const std::string boardFile = PictureWithBoardFile(pic, c.Text);
    if (*c.Picture) MakePicture(QldIo::ChangeFileExt(pic, ".sndl/") + c.Picture, TPic::Jpeg);
    std::string saved;
    for (int round = 0; round < 3; ++round) {
      NewBoard();
      ASSERT_TRUE(Board->Open(pic)) << round;
      if (*c.Order) {
        EXPECT_EQ(Order(), c.Order) << round;
      }
      ASSERT_NO_THROW(Board->SaveBoard()) << round;
      const std::string now = TestEnv::ReadFile(boardFile);
      EXPECT_NE(now.find(c.Holds), std::string::npos) << now;
      if (round > 0) {
        EXPECT_EQ(now, saved) << round;
      }
      saved = now;
    }
  }
}

// A board paints with one mesh: a board file makes the tags of one mesh of
// the most divisions at most, however many meshes it names (each tag costs
// most of a kilobyte). A mesh past that keeps its divisions without tags,
// and the board saves what it read.
TEST_F(SondalBoard, ABoardFileMakesTheTagsOfOneMeshAtMost) {
  const std::string pic = Dir / "meshes.jpg";
  const std::string boardFile =
      PictureWithBoardFile(pic, BoardText("meshes.jpg",
                                          "    QldMeshDr name(basemesh);foundmesh(256,256)\n"
                                          "    QldMeshDr name(second);foundmesh(256,256)\n"
                                          "    QldMeshDr name(third);foundmesh(2,2)\n  }\n}\n"));
  NewBoard();
  ASSERT_TRUE(Board->Open(pic));
  auto mesh = [this](const char* Name) { return dynamic_cast<TQldMeshDraft*>(Board->SceneItem(Name)); };
  ASSERT_TRUE(mesh("basemesh") && mesh("second") && mesh("third"));
  EXPECT_TRUE(mesh("basemesh")->HasGrid());
  EXPECT_FALSE(mesh("second")->HasGrid());
  EXPECT_FALSE(mesh("third")->HasGrid());
  EXPECT_EQ(mesh("third")->XDiv, 2);
  Board->SaveBoard();
  EXPECT_NE(TestEnv::ReadFile(boardFile).find("foundmesh(2,2)"), std::string::npos);
}

// New leaves never take the name of a file left in the board folder (a
// leaf deleted before, an old mask of a replay): they pass over it, and the
// file stays as it was. A folder that cannot be looked into makes no leaf:
// the stroke stays on the pen face and the user is told.
TEST_F(SondalBoard, NewLeavesPassOverFilesLeftInTheFolder) {
  TQueldaPtr outer;
  std::vector<TPadStandIn*> pads;
  TQldSondal* board = OuterScene(outer, pads, 1);
  const std::string folder = Dir / "rose.sndl";
  const std::vector<std::string> left = {"cel00001.png", "cel00002.strk", "cel00003BaseMesh.hit", "cel00005.png"};
  for (const std::string& f : left) TestEnv::WriteFile(folder + "/" + f, "left here: " + f);
  TQldSondalCel* leaf = board->PlaceLeaf(TQuelda::New<TQldSondalCel>());
  leaf->MakeFound();
  EXPECT_EQ(leaf->GetId(), "cel00004");
  leaf->SetSize(6, 6);
  leaf->GetPixelMap()->SetColorARGB(Color::ARGB(255, 10, 20, 30));
  leaf->GetPixelMap()->Clear();
  leaf->SproutCmd = "Color";
  ASSERT_TRUE(leaf->Develop(false));
  EXPECT_EQ(leaf->SproutCel, "cel00006") << "the sprout passes over cel00005.png";
  board->SaveBoard();
  for (const std::string& f : left) EXPECT_EQ(TestEnv::ReadFile(folder + "/" + f), "left here: " + f) << f;
  EXPECT_TRUE(fs::exists(folder + "/cel00004.png"));

  // The pen face's stroke, with a folder that cannot be looked into.
  TPadStandIn* pad = pads[0];
  pad->Face = "penface";
  pad->NibLine = "QldNibPencil PenSize(3)";
  TConnector link;
  link.Connect(pad->Node.get(), board->Node.get());
  ASSERT_TRUE(board->Open(Dir / "rose.jpg"));
  const int32_t leaves = board->Scene()->DescendantCount();
  board->OffScreen->InjectPointing(TPointF{110, 110}, 0, false, true, 0, 1.0f, true);
  for (double x = 112; x < 130; x += 2) board->OffScreen->InjectPointing(TPointF{x, 115}, 1, false, true, 0, 1.0f, false);
  fs::permissions(folder, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove);
  {
    TestEnv::TNoPermissionOverride asUser;
    board->OffScreen->InjectPointing(TPointF{130, 115}, 2, false, false, 0, 1.0f, false);
  }
  fs::permissions(folder, fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_EQ(board->Scene()->DescendantCount(), leaves) << "no leaf";
  auto* pen = dynamic_cast<TQldPenFace*>(board->SceneItem("penface"));
  ASSERT_NE(pen, nullptr);
  EXPECT_FALSE(pen->Strokes.empty()) << "the stroke stays on the face";
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
}

TEST_F(SondalBoard, AFailedWriteRaisesAndKeepsTheOldBoardFile) {
  const std::string pic = Dir / "rose.jpg";
  MakePicture(pic, TPic::Jpeg);
  NewBoard();
  ASSERT_TRUE(Board->Open(pic));
  Paint(Color::ARGB(255, 1, 2, 3));
  Board->SaveBoard();
  const std::string old = TestEnv::ReadFile(Board->BoardFile);
  ASSERT_TRUE(Board->Open(pic));
  Paint(Color::ARGB(255, 4, 5, 6));
  // The new leaf's picture cannot be written: a folder holds its name.
  fs::create_directories(Dir / "rose.sndl/cel00002.png");
  EXPECT_ANY_THROW(Board->SaveBoard());
  EXPECT_EQ(TestEnv::ReadFile(Board->BoardFile), old);
  if (::geteuid() == 0) return;  // the owner of everything writes anywhere
  fs::remove(Dir / "rose.sndl/cel00002.png");
  fs::permissions(Dir / "rose.sndl", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_ANY_THROW(Board->SaveBoard());
  fs::permissions(Dir / "rose.sndl", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(TestEnv::ReadFile(Board->BoardFile), old);
}

TEST_F(SondalBoard, OrgUnderlayStatement) {
  struct TCase {
    const char* Script;
    bool Want;
  } cases[] = {{"orgunderlay(1)", true}, {"orgunderlay(0)", false}, {"orgunderlay(2)", false},
               {"orgunderlay(x)", true}, {"", true}};
  for (const TCase& c : cases) {
    NewBoard(!c.Want);
    if (*c.Script == 0) NewBoard();
    Board->SetScript(c.Script);
    EXPECT_EQ(Board->OrgUnderlay, c.Want) << c.Script;
    TQueldaPtrOf<TQldSondal> again = TQuelda::New<TQldSondal>();
    again->OrgUnderlay = !c.Want;
    again->SetScript(Board->GetScript());
    EXPECT_EQ(again->OrgUnderlay, c.Want) << c.Script << " read back";
  }
  EXPECT_EQ(TQuelda::FindClass("qldsondal").Kind(), "QldSondal");
}

// Presses injected into the board's off-screen, with pads connected into the
// board (a connector from each pad's node to the board's).
TEST_F(SondalBoard, TheActivePadChoosesTheFaceThatTakesThePress) {
  TQueldaPtr outer;
  std::vector<TPadStandIn*> pads;
  TQldSondal* board = OuterScene(outer, pads, 2);
  TPadStandIn* pad = pads[0];
  TPadStandIn* other = pads[1];
  TQuelda* hit = nullptr;
  board->OffScreen->OnTarget = [&](TOnScreen*, TQuelda* Item, TPointingMsg*) { hit = Item; };
  auto press = [&] {
    hit = nullptr;
    board->OffScreen->InjectPointing(TPointF{130, 120}, 0, false, true, 0, -1, true);
    board->OffScreen->InjectPointing(TPointF{130, 120}, 2, false, false, 0, -1, false);
  };
  TQuelda* pen = board->SceneItem("penface");
  TQuelda* poly = board->SceneItem("polyface");

  pen->SetVisible(true);
  press();
  EXPECT_TRUE(pen->IsVisible()) << "no pad: the faces stay as they are";
  EXPECT_EQ(hit, pen) << "the face is above everything";

  TConnector c1, c2;
  c1.Connect(pad->Node.get(), board->Node.get());
  c2.Connect(other->Node.get(), board->Node.get());
  ASSERT_TRUE(other->IsActive());
  ASSERT_FALSE(pad->IsActive()) << "the last one connected is the active one";
  TQldSondalControl* found = nullptr;
  EXPECT_TRUE(board->FindActiveControl("SondalNib", found));
  EXPECT_EQ(found, other);
  TQldSondal* connected = nullptr;
  EXPECT_TRUE(pad->GetConnectedBoard(connected));
  EXPECT_EQ(connected, board);
  EXPECT_TRUE(board->GetConnectedBoards().empty());

  struct TCase {
    const char* Face;
    bool Pen, Poly;
  } cases[] = {{"polyface", false, true}, {"penface", true, false}, {"", false, false}, {"org", false, false}};
  for (const TCase& c : cases) {
    other->Face = c.Face;
    press();
    EXPECT_EQ(pen->IsVisible(), c.Pen) << c.Face;
    EXPECT_EQ(poly->IsVisible(), c.Poly) << c.Face;
    if (c.Pen) {
      EXPECT_EQ(hit, pen) << c.Face;
    } else if (!c.Poly) {
      EXPECT_NE(hit, pen) << c.Face;
    }
  }
}

TEST_F(SondalBoard, ASaveEndsAStrokeUnderWay) {
  TQueldaPtr outer;
  std::vector<TPadStandIn*> pads;
  TQldSondal* board = OuterScene(outer, pads, 1);
  TPadStandIn* pad = pads[0];
  pad->Face = "penface";
  pad->NibLine = "QldNibPencil PenSize(3)";
  TConnector link;
  link.Connect(pad->Node.get(), board->Node.get());
  board->OffScreen->InjectPointing(TPointF{110, 110}, 0, false, true, 0, 1.0f, true);
  for (double x = 112; x < 130; x += 2) board->OffScreen->InjectPointing(TPointF{x, 115}, 1, false, true, 0, 1.0f, false);
  ASSERT_TRUE(board->HasNoCels()) << "the stroke is still on the face";
  board->SaveBoard();
  EXPECT_FALSE(board->HasNoCels());
  EXPECT_NE(TestEnv::ReadFile(board->BoardFile).find("cel00001"), std::string::npos);
  EXPECT_TRUE(fs::exists(Dir / "rose.sndl/cel00001.png"));
}

TEST_F(SondalBoard, SnapshotsBatchModeAndDevelopOverTheWholePicture) {
  // Wider than a view keeps its off-screen: the board keeps every pixel.
  const std::string pic = Dir / "wide.jpg";
  MakePicture(pic, TPic::Jpeg, 5000, 20);
  NewBoard();
  ASSERT_TRUE(Board->Open(pic));
  EXPECT_EQ(Board->ContentWidth(), 5200);
  auto decoded = QldIo::LoadPixelMapAs<TPixelMapRGB>(Dir / "wide.sndl/wide.jpg");
  std::unique_ptr<TPixelMapRGB> shot = Board->SnapshotMatRect(TRect{4990, 5, 4999, 9});
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->Width(), 10);
  EXPECT_EQ(shot->GetPixelRGB(9, 4), decoded->GetPixelRGB(4999, 9));
  EXPECT_EQ(Board->Buffer()->Width(), 5200);

  // Batch mode: leaves purged, nothing saved, snapshots still current.
  TQldSondalCel* leaf = Paint(Color::ARGB(255, 250, 0, 0));
  leaf->SetPosF(4990, 5);
  leaf->SproutCmd = "DefocusA";
  Board->SetBatchMode(true);
  EXPECT_TRUE(leaf->IsPurged());
  EXPECT_TRUE(fs::exists(Dir / "wide.sndl/cel00001.png"));
  EXPECT_TRUE(Board->OffScreen->UpdatesSuspended);
  Board->SaveBoard();
  EXPECT_FALSE(fs::exists(Board->BoardFile)) << "no save in batch mode";
  shot = Board->SnapshotScreenRect(TRect{100 + 4992, 107, 100 + 4992, 107});
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetPixelRGB(0, 0), Color::RGB(250, 0, 0)) << "the leaf, painted for the snapshot";

  // A develop step reads what lies under the leaf, in batch mode too.
  ASSERT_TRUE(leaf->Develop(false));
  auto* sprout = SondalLib::AsLeaf(Board->Scene()->FindById(leaf->SproutCel));
  ASSERT_NE(sprout, nullptr);
  const TPixelMapARGB* m = sprout->GetPixelMap();
  EXPECT_EQ(m->GetPixelRGB(4996 - sprout->GetLeft(), 12 - sprout->GetTop()), decoded->GetPixelRGB(4996, 12));
  Board->SetBatchMode(false);
  EXPECT_FALSE(Board->OffScreen->UpdatesSuspended);
  Board->SaveBoard();
  EXPECT_TRUE(fs::exists(Board->BoardFile));
}

} // namespace
