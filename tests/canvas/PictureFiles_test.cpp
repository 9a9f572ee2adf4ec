// The file operations on selected pictures, on real folders: copy and move
// with and without side files into a destination with names taken,
// duplicates, delete with and without board folders through the real
// trash (also a failing one), and rotation of JPEG, BMP, PNG and broken
// files.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "board/SondalLibFolder.h"
#include "canvas/PictureFiles.h"
#include "items/ImageCash.h"
#include "tests/canvas/PictureKit.h"
#include "tests/support/TrashProbe.h"

using namespace PictureTest;
using PictureFiles::TFailure;
using PictureFiles::TFailures;
using PictureFiles::TProblem;
namespace fs = std::filesystem;

namespace {

class PictureFiles_ : public PictureFixture {};

constexpr TColor kRed = 0x2020E0, kBlue = 0xE02020;

// A W x H picture, its left half red and its right half blue, saved by its
// extension.
void TwoColours(const std::string& Path, int32_t W, int32_t H) {
  TPixelMapRGB m;
  m.SetSize(W, H);
  m.SetColor(kRed);
  m.Clear();
  m.SetColor(kBlue);
  m.FillRect(W / 2, 0, W - 1, H - 1);
  m.JpegQuality = 95;
  ASSERT_TRUE(QldIo::SavePixelMap(m, Path)) << Path;
}

bool Near(TColor A, TColor B) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > 40) return false;
  return true;
}

// A picture's smallest level file in the program's cache.
std::string LevelFile(const std::string& Picture) { return ImageCash::Bank().CachePath(Picture, "tn0032", "png"); }

// The cache makes the picture's levels now.
void MakeLevels(TQuelda* Item) {
  auto* p = static_cast<TQldViPack*>(Item);
  TRectF rect;
  p->Pack->GetImage(p->GetOrgFrame(), 0, rect, 0.25);
  ASSERT_TRUE(fs::exists(LevelFile(p->GetFileName()))) << p->GetFileName();
}

// A scene of three 120 x 90 pictures with levels, "a.jpg" and "写真 c.png"
// with side texts, "b b.bmp" without; a fourth, "d.png", stays unselected.
// Links a -> b b, b b -> d, c -> d.
struct TThree {
  TThree() {
    for (const char* n : {"a.jpg", "b b.bmp", "写真 c.png", "d.png"}) {
      TwoColours(S.Dir / n, 120, 90);
      S.Show(n);
      MakeLevels(S[n]);
    }
    TestEnv::WriteFile(S.Path("a.txt"), "record of a");
    TestEnv::WriteFile(S.Path("写真 c.txt"), "record of c");
    S.Link("a.jpg", "b b.bmp");
    S.Link("b b.bmp", "d.png");
    S.Link("写真 c.png", "d.png");
    for (const char* n : {"a.jpg", "b b.bmp", "写真 c.png"}) S[n]->SetSelected(true);
  }
  std::vector<std::string> Pictures() const {
    std::vector<std::string> out;
    for (TQuelda* q = S.Canvas.View->Root.get(); q; q = S.Canvas.View->Root->NextInTree(q))
      if (FolderKinds::IsPictureItem(q)) out.push_back(q->GetId());
    return out;
  }
  std::vector<std::string> Links() const {
    std::vector<std::string> out;
    for (TQuelda* q = S.Canvas.View->Root.get(); q; q = S.Canvas.View->Root->NextInTree(q))
      if (auto* l = dynamic_cast<TQldLink*>(q); l && l->IsConnected())
        out.push_back(l->GetLinkFrom()->GetId() + ">" + l->GetLinkTo()->GetId());
    return out;
  }
  TPictureScene S;
  TestEnv::TempDir Dest;
};

} // namespace

TEST_F(PictureFiles_, CopyAndMoveNeverReplaceAndOnlyAMovedPictureLosesItsItem) {
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TThree t;
    TestEnv::WriteFile(t.Dest / "b b.bmp", "someone else's picture");
    const std::string aBytes = TestEnv::ReadFile(t.S.Path("a.jpg"));
    const std::string aLevel = LevelFile(t.S.Path("a.jpg")), bLevel = LevelFile(t.S.Path("b b.bmp"));

    const TFailures failures = t.S.View().CopySelectedFiles(t.Dest.Str(), mode, "");
    EXPECT_EQ(failures, (TFailures{{t.S.Path("b b.bmp"), TProblem::NameTaken}}));
    EXPECT_EQ(TestEnv::ReadFile(t.Dest / "b b.bmp"), "someone else's picture");
    EXPECT_EQ(TestEnv::ReadFile(t.Dest / "a.jpg"), aBytes);
    EXPECT_TRUE(fs::exists(t.Dest / "写真 c.png"));
    EXPECT_TRUE(fs::exists(t.S.Path("b b.bmp")));
    EXPECT_TRUE(fs::exists(bLevel));
    EXPECT_FALSE(fs::exists(t.Dest / "a.txt"));  // side texts only when asked for
    if (mode == 0) {
      EXPECT_TRUE(fs::exists(t.S.Path("a.jpg")));
      EXPECT_EQ(t.Pictures(), (std::vector<std::string>{"a.jpg", "b b.bmp", "写真 c.png", "d.png"}));
      EXPECT_EQ(t.Links().size(), 3u);
    } else {
      EXPECT_FALSE(fs::exists(t.S.Path("a.jpg")));
      EXPECT_FALSE(fs::exists(aLevel));
      // The picture that could not go keeps its item and its links.
      EXPECT_EQ(t.Pictures(), (std::vector<std::string>{"b b.bmp", "d.png"}));
      EXPECT_EQ(t.Links(), (std::vector<std::string>{"b b.bmp>d.png"}));
    }
  }
}

TEST_F(PictureFiles_, SideFilesMoveOnlyWhereTheirPictureCanFollow) {
  TThree t;
  TestEnv::WriteFile(t.S.Path("b b.txt"), "record of b");
  TestEnv::WriteFile(t.Dest / "b b.bmp", "taken");
  // Records first, then the pictures, as the main window does.
  EXPECT_EQ(t.S.View().CopySelectedFiles(t.Dest.Str(), 1, ".txt"),
            (TFailures{{t.S.Path("b b.txt"), TProblem::NameTaken}}));
  EXPECT_EQ(t.S.View().CopySelectedFiles(t.Dest.Str(), 1, ""),
            (TFailures{{t.S.Path("b b.bmp"), TProblem::NameTaken}}));
  // Each picture lies with its record.
  for (const char* n : {"a.jpg", "a.txt", "写真 c.png", "写真 c.txt"}) EXPECT_TRUE(fs::exists(t.Dest / n)) << n;
  for (const char* n : {"b b.bmp", "b b.txt"}) EXPECT_TRUE(fs::exists(t.S.Path(n))) << n;
  EXPECT_EQ(TestEnv::ReadFile(t.Dest / "b b.bmp"), "taken");

  // Copies of side files: a missing one is no failure, a taken name is.
  TThree u;
  TestEnv::WriteFile(u.Dest / "写真 c.txt", "an older record");
  EXPECT_EQ(u.S.View().CopySelectedFiles(u.Dest.Str(), 0, ".txt"),
            (TFailures{{u.S.Path("写真 c.txt"), TProblem::NameTaken}}));
  EXPECT_EQ(TestEnv::ReadFile(u.Dest / "a.txt"), "record of a");
  EXPECT_EQ(TestEnv::ReadFile(u.Dest / "写真 c.txt"), "an older record");
  EXPECT_EQ(u.Pictures().size(), 4u);
}

TEST_F(PictureFiles_, NothingHappensWithoutAPlaceToGo) {
  TThree t;
  struct Case {
    const char* what;
    std::string destination;
    int32_t mode;
    std::string extension;
  };
  for (const Case& k : {Case{"no such folder", t.Dest / "missing", 1, ""},
                        Case{"a file, not a folder", t.S.Path("a.txt"), 1, ""},
                        Case{"another mode", t.Dest.Str(), 2, ""},
                        Case{"an extension with a path", t.Dest.Str(), 1, "/../x.txt"},
                        Case{"an extension with a backslash", t.Dest.Str(), 0, ".\\txt"}}) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(t.S.View().CopySelectedFiles(k.destination, k.mode, k.extension).empty());
    EXPECT_EQ(t.Pictures().size(), 4u);
    EXPECT_TRUE(fs::is_empty(t.Dest.Path()));
  }
  EXPECT_NE(CanvasTest::ReadLog().find("side file extension with a path in it, nothing done: .\\txt"),
            std::string::npos);
  EXPECT_TRUE(t.S.View().DeleteSelectedFiles("/x", false).empty());
  EXPECT_TRUE(fs::exists(t.S.Path("a.jpg")));
  // Nothing selected.
  t.S.View().SelectAll(false);
  EXPECT_TRUE(t.S.View().CopySelectedFiles(t.Dest.Str(), 0, "").empty());
  EXPECT_TRUE(fs::is_empty(t.Dest.Path()));
}

TEST_F(PictureFiles_, DuplicatesTakeTheFirstFreeNumberAndReplaceNothing) {
  TPictureScene s;
  struct Case {
    const char* what;
    const char* file;
    std::vector<std::string> taken;  // names that exist beforehand
    bool withText;
    const char* copy;                // "" none
    const char* textCopy;            // "" none
  };
  for (const Case& k : {Case{"a record takes a number", "a.jpg", {"a.txt", "a000.txt"}, true, "a001.jpg", "a001.txt"},
                        Case{"a picture takes a number", "b.jpg", {"b000.jpg"}, false, "b001.jpg", ""},
                        Case{"a dangling link takes a number", "c.png", {"c000.png@"}, true, "c001.png", ""},
                        Case{"Japanese and blanks", "桜 の.bmp", {"桜 の.txt"}, true, "桜 の000.bmp", "桜 の000.txt"},
                        Case{"no side text to copy", "d.jpg", {}, true, "d000.jpg", ""}}) {
    SCOPED_TRACE(k.what);
    TwoColours(s.Path(k.file), 8, 8);
    for (const std::string& n : k.taken) {
      if (n.back() == '@')
        fs::create_symlink(s.Path("nowhere"), s.Path(n.substr(0, n.size() - 1)));
      else
        TestEnv::WriteFile(s.Path(n), "was here: " + n);
    }
    std::string copy;
    EXPECT_TRUE(s.View().DuplicateFile(s.Path(k.file), k.withText, &copy).empty());
    EXPECT_EQ(copy, s.Path(k.copy));
    EXPECT_EQ(TestEnv::ReadFile(copy), TestEnv::ReadFile(s.Path(k.file)));
    if (*k.textCopy) {
      EXPECT_EQ(TestEnv::ReadFile(s.Path(k.textCopy)), "was here: " + k.taken[0]);
    }
    for (const std::string& n : k.taken) {
      if (n.back() != '@') {
        EXPECT_EQ(TestEnv::ReadFile(s.Path(n)), "was here: " + n);
      }
    }
  }
  std::string copy = "stale";
  EXPECT_TRUE(s.View().DuplicateFile(s.Path("missing.jpg"), true, &copy).empty());
  EXPECT_EQ(copy, "");
  EXPECT_FALSE(fs::exists(s.Path("missing000.jpg")));
}

TEST_F(PictureFiles_, DeleteSendsFilesToTheTrashAndDropsOnlyWhatWent) {
  TThree t;
  const std::string aLevel = LevelFile(t.S.Path("a.jpg"));
  // Records first: the pictures keep their items.
  EXPECT_TRUE(t.S.View().DeleteSelectedFiles(".txt", true).empty());
  EXPECT_EQ(TestEnv::ReadFile(TestEnv::TrashedFrom(t.S.Path("写真 c.txt")).string()), "record of c");
  EXPECT_FALSE(fs::exists(t.S.Path("a.txt")));
  EXPECT_EQ(t.Pictures().size(), 4u);

  EXPECT_TRUE(t.S.View().DeleteSelectedFiles("", false).empty());
  for (const char* n : {"a.jpg", "b b.bmp", "写真 c.png"}) {
    EXPECT_FALSE(fs::exists(t.S.Path(n))) << n;
    EXPECT_FALSE(TestEnv::TrashedFrom(t.S.Path(n)).empty()) << n;
  }
  EXPECT_FALSE(fs::exists(aLevel));
  EXPECT_EQ(t.Pictures(), (std::vector<std::string>{"d.png"}));
  EXPECT_TRUE(t.Links().empty());
}

// The board folder of the picture Picture as the board makes it: the copy
// under the picture's own name, and a layer.
void MakeBoardOf(const std::string& Picture) {
  fs::create_directories(SondalLib::BoardFolderOf(Picture));
  TestEnv::WriteFile(SondalLib::BoardCopyOf(Picture), "copy");
  TestEnv::WriteFile(SondalLib::BoardFolderOf(Picture) + "/leaf.png", "layer");
}

TEST_F(PictureFiles_, DeleteWithBoardFolders) {
  TThree t;
  for (const char* n : {"a.jpg", "d.png"}) MakeBoardOf(t.S.Path(n));
  // "b b.sndl" is the board folder of another picture of that stem, which
  // "b b.bmp" neither offers nor takes along.
  MakeBoardOf(t.S.Path("b b.png"));
  for (const char* n : {"a.jpg", "写真 c.png"}) t.S[n]->SetSelected(false);
  EXPECT_FALSE(t.S.View().SelectedHaveBoardFolders());
  for (const char* n : {"a.jpg", "写真 c.png"}) t.S[n]->SetSelected(true);
  // The picture of "写真 c" is gone already; its painting still goes.
  MakeBoardOf(t.S.Path("写真 c.png"));
  fs::remove(t.S.Path("写真 c.png"));
  EXPECT_TRUE(t.S.View().SelectedHaveBoardFolders());
  EXPECT_TRUE(t.S.View().DeleteSelectedFiles("", true).empty());
  for (const char* n : {"a.jpg", "写真 c.png"}) {
    const std::string board = SondalLib::BoardFolderOf(t.S.Path(n));
    EXPECT_FALSE(fs::exists(board)) << n;
    EXPECT_FALSE(TestEnv::TrashedFrom(board).empty()) << n;
  }
  EXPECT_FALSE(TestEnv::TrashedFrom(t.S.Path("b b.bmp")).empty());
  EXPECT_EQ(TestEnv::ReadFile(SondalLib::BoardCopyOf(t.S.Path("b b.png"))), "copy");
  EXPECT_TRUE(fs::exists(SondalLib::BoardFolderOf(t.S.Path("d.png"))));  // not selected
  EXPECT_EQ(t.Pictures(), (std::vector<std::string>{"d.png"}));
  t.S["d.png"]->SetSelected(false);
  EXPECT_FALSE(t.S.View().SelectedHaveBoardFolders());
}

TEST_F(PictureFiles_, APictureThatIsADanglingLinkGoesToTheTrashWithOrWithoutItsBoard) {
  // Both deletes see what lies at the picture's path alike: the link goes
  // to the trash, and only then its item.
  for (bool withBoard : {false, true}) {
    SCOPED_TRACE(withBoard);
    TThree t;
    const std::string a = t.S.Path("a.jpg");
    fs::remove(a);
    fs::create_symlink(t.S.Path("long-gone.jpg"), a);
    t.S["b b.bmp"]->SetSelected(false);
    t.S["写真 c.png"]->SetSelected(false);
    EXPECT_TRUE(t.S.View().DeleteSelectedFiles("", withBoard).empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(a)));
    const fs::path trashed = TestEnv::TrashedFrom(a);
    ASSERT_FALSE(trashed.empty());
    EXPECT_TRUE(fs::is_symlink(trashed));
    EXPECT_EQ(t.Pictures(), (std::vector<std::string>{"b b.bmp", "写真 c.png", "d.png"}));
  }
}

TEST_F(PictureFiles_, AFailingTrashKeepsEveryFileItemAndLink) {
  for (bool withBoard : {false, true}) {
    SCOPED_TRACE(withBoard);
    TThree t;
    const std::string board = SondalLib::BoardFolderOf(t.S.Path("a.jpg"));
    MakeBoardOf(t.S.Path("a.jpg"));
    TFailures failures;
    {
      TestEnv::TBrokenTrash broken;
      failures = t.S.View().DeleteSelectedFiles("", withBoard);
    }
    TFailures want = {{t.S.Path("a.jpg"), TProblem::TrashFailed}};
    if (withBoard) want.push_back({board, TProblem::TrashFailed});
    want.push_back({t.S.Path("b b.bmp"), TProblem::TrashFailed});
    want.push_back({t.S.Path("写真 c.png"), TProblem::TrashFailed});
    EXPECT_EQ(failures, want);
    for (const char* n : {"a.jpg", "b b.bmp", "写真 c.png"}) {
      EXPECT_TRUE(fs::exists(t.S.Path(n))) << n;
      EXPECT_TRUE(fs::exists(LevelFile(t.S.Path(n)))) << n;
    }
    EXPECT_TRUE(fs::exists(board));
    EXPECT_EQ(t.Pictures().size(), 4u);
    EXPECT_EQ(t.Links().size(), 3u);
    // Side files likewise.
    {
      TestEnv::TBrokenTrash broken;
      EXPECT_EQ(t.S.View().DeleteSelectedFiles(".txt", false),
                (TFailures{{t.S.Path("a.txt"), TProblem::TrashFailed},
                           {t.S.Path("写真 c.txt"), TProblem::TrashFailed}}));
    }
    EXPECT_TRUE(fs::exists(t.S.Path("a.txt")));
  }
}

TEST_F(PictureFiles_, RotationTurnsTheFileFirstAndTheBoxOnlyWithIt) {
  TPictureScene s;
  for (const char* n : {"r.jpg", "l.bmp", "h.jpg", "p.png", "broken.jpg"}) {
    TwoColours(s.Path(n), 200, 100);
    s.Show(n);
    static_cast<TQldVirtualImg*>(s[n])->SetOrgBoxXYWH(0, 0, 200, 100);
    s[n]->SetSelected(true);
    MakeLevels(s[n]);
  }
  // A JPEG cut short: it decodes with a warning; a PNG cut short: its
  // chunks do not end.
  const std::string whole = TestEnv::ReadFile(s.Path("broken.jpg"));
  TestEnv::WriteFile(s.Path("broken.jpg"), whole.substr(0, whole.size() * 2 / 3));
  const std::string png = TestEnv::ReadFile(s.Path("p.png"));
  TestEnv::WriteFile(s.Path("p.png"), png.substr(0, png.size() - 20));
  const std::string pngBytes = TestEnv::ReadFile(s.Path("p.png"));
  auto box = [&s](const char* n) { return static_cast<TQldVirtualImg*>(s[n])->OrgBox; };
  EXPECT_EQ(box("r.jpg"), (TRectF{0, 0, 200, 100}));

  struct Case {
    const char* file;
    int32_t mode;
    TRectF box;
    TPoint redAt;  // a pixel of the turned file that the left half became
  };
  for (const Case& k : {Case{"r.jpg", 1, {0, 0, 100, 200}, {50, 20}}, Case{"l.bmp", 3, {0, 0, 100, 200}, {50, 180}},
                        Case{"h.jpg", 2, {0, 0, 200, 100}, {180, 50}}}) {
    SCOPED_TRACE(k.file);
    for (const char* n : {"r.jpg", "l.bmp", "h.jpg", "p.png", "broken.jpg"}) s[n]->SetSelected(n == std::string(k.file));
    EXPECT_TRUE(s.View().RotateSelected(k.mode).empty());
    EXPECT_EQ(box(k.file), k.box);
    EXPECT_EQ(static_cast<TQldVirtualImg*>(s[k.file])->GetViewBox(), k.box);
    auto turned = QldIo::LoadPixelMapAs<TPixelMapRGB>(s.Path(k.file));
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->Width(), k.mode == 2 ? 200 : 100);
    EXPECT_TRUE(Near(turned->GetPixelRGB(k.redAt.X, k.redAt.Y), kRed));
    auto* pack = static_cast<TQldViPack*>(s[k.file])->Pack.get();
    EXPECT_EQ(pack->Width(), k.mode == 2 ? 200 : 100);
  }

  // Files that cannot turn keep their box, bytes and cache.
  for (const char* n : {"r.jpg", "l.bmp", "h.jpg"}) s[n]->SetSelected(false);
  for (const char* n : {"p.png", "broken.jpg"}) s[n]->SetSelected(true);
  fs::remove(s.Path("h.jpg"));
  s["h.jpg"]->SetSelected(true);
  EXPECT_EQ(s.View().RotateSelected(1), (TFailures{{s.Path("h.jpg"), TProblem::Error},
                                                   {s.Path("p.png"), TProblem::CannotTurn},
                                                   {s.Path("broken.jpg"), TProblem::CannotTurn}}));
  EXPECT_EQ(box("p.png"), (TRectF{0, 0, 200, 100}));
  EXPECT_EQ(box("broken.jpg"), (TRectF{0, 0, 200, 100}));
  EXPECT_EQ(TestEnv::ReadFile(s.Path("p.png")), pngBytes);
  EXPECT_TRUE(fs::exists(LevelFile(s.Path("p.png"))));
  // No such turn: nothing at all.
  for (int32_t mode : {0, 4, -1}) EXPECT_TRUE(s.View().RotateSelected(mode).empty());
  EXPECT_EQ(TestEnv::ReadFile(s.Path("p.png")), pngBytes);
}
