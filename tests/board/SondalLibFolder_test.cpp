// The board folder of a picture: how it is found, which picture owns it
// when two of one stem share its path, how a picture is deleted with it
// through the real desktop trash of the test run, and how a new leaf is
// named past the files that lie in a folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "board/SondalLibFolder.h"
#include "foundation/Low.h"
#include "items/QueldaTree.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TrashProbe.h"

namespace fs = std::filesystem;
using SondalLib::TTrashState;

namespace {

// The board folder of the picture Picture, as the board makes it: the copy
// of the picture under its own name, and a layer.
void MakeBoard(const std::string& Picture) {
  const std::string folder = SondalLib::BoardFolderOf(Picture);
  fs::create_directories(folder);
  TestEnv::WriteFile(SondalLib::BoardCopyOf(Picture), "copy");
  TestEnv::WriteFile(folder + "/leaf001.png", "layer");
}

} // namespace

TEST(SondalLibFolder, BoardFolderIsThePicturePathWithSndl) {
  EXPECT_EQ(SondalLib::BoardFolderOf("/pics/rose.jpg"), "/pics/rose.sndl");
  EXPECT_EQ(SondalLib::BoardFolderOf("/pics/a.b/薔薇 1.png"), "/pics/a.b/薔薇 1.sndl");
  EXPECT_EQ(SondalLib::BoardFolderOf("/pics/noext"), "/pics/noext.sndl");
}

TEST(SondalLibFolder, HasBoardFolderNeedsThePictureAndAFolder) {
  TestEnv::TempDir dir;
  struct Case {
    const char* Name;
    bool Picture;
    char Board;  // 0 none, 'd' a folder, 'f' a plain file
    bool Has;
  };
  for (const Case& c : {Case{"both.jpg", true, 'd', true}, Case{"alone.jpg", true, 0, false},
                        Case{"lost.jpg", false, 'd', false}, Case{"file.jpg", true, 'f', false},
                        Case{"花 見.png", true, 'd', true}}) {
    const std::string pic = dir / c.Name;
    if (c.Picture) TestEnv::WriteFile(pic, "picture");
    if (c.Board == 'd') MakeBoard(pic);
    if (c.Board == 'f') TestEnv::WriteFile(SondalLib::BoardFolderOf(pic), "not a board");
    EXPECT_EQ(SondalLib::HasBoardFolder(pic), c.Has) << c.Name;
  }
}

// Pictures of one stem share the folder path; the folder is the picture's
// whose copy it holds. The others neither offer it nor take it along.
TEST(SondalLibFolder, OnlyThePictureWhoseCopyTheFolderHoldsOwnsIt) {
  TestEnv::TempDir dir;
  const std::string rose = dir / "rose.jpg";
  TestEnv::WriteFile(rose, "painted");
  MakeBoard(rose);
  // A folder holding no copy at all belongs to no picture.
  const std::string iris = dir / "iris.jpg";
  TestEnv::WriteFile(iris, "plain");
  fs::create_directories(SondalLib::BoardFolderOf(iris));
  TestEnv::WriteFile(SondalLib::BoardFolderOf(iris) + "/leaf001.png", "layer");
  struct Case {
    const char* Name;
    bool Owns;
  };
  // The owner goes last: the others leave its folder as it was.
  for (const Case& c : {Case{"rose.png", false}, Case{"rose.JPG", false}, Case{"iris.jpg", false},
                        Case{"rose.jpg", true}}) {
    SCOPED_TRACE(c.Name);
    const std::string pic = dir / c.Name;
    if (!fs::exists(pic)) TestEnv::WriteFile(pic, "another picture");
    const std::string folder = SondalLib::BoardFolderOf(pic);
    EXPECT_EQ(SondalLib::OwnsBoardFolder(pic), c.Owns);
    EXPECT_EQ(SondalLib::HasBoardFolder(pic), c.Owns);
    const SondalLib::TBoardDelete d = SondalLib::DeletePictureWithBoardFolder(pic);
    EXPECT_EQ(d.Picture, TTrashState::Trashed);
    EXPECT_EQ(d.Folder, c.Owns ? TTrashState::Trashed : TTrashState::Absent);
    EXPECT_FALSE(fs::exists(pic));
    EXPECT_EQ(fs::exists(folder + "/leaf001.png"), !c.Owns);
  }
  EXPECT_EQ(TestEnv::ReadFile((TestEnv::TrashedFrom(SondalLib::BoardFolderOf(rose)) / "rose.jpg").string()), "copy");
}

TEST(SondalLibFolder, DeleteTrashesWhatThereIs) {
  TestEnv::TempDir dir;
  const std::string both = dir / "絵 both.jpg", alone = dir / "alone.jpg", lost = dir / "lost.jpg";
  TestEnv::WriteFile(both, "painted");
  MakeBoard(both);
  TestEnv::WriteFile(alone, "plain");
  MakeBoard(lost);
  TestEnv::WriteFile(dir / "alone.txt", "a side text stays");

  const SondalLib::TBoardDelete b = SondalLib::DeletePictureWithBoardFolder(both);
  EXPECT_EQ(b.Picture, TTrashState::Trashed);
  EXPECT_EQ(b.Folder, TTrashState::Trashed);
  EXPECT_EQ(TestEnv::ReadFile(TestEnv::TrashedFrom(both).string()), "painted");
  const fs::path board = TestEnv::TrashedFrom(SondalLib::BoardFolderOf(both));
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(TestEnv::ReadFile((board / "leaf001.png").string()), "layer");
  EXPECT_FALSE(fs::exists(both));
  EXPECT_FALSE(fs::exists(SondalLib::BoardFolderOf(both)));

  // A picture without a board folder goes alone; nothing else is touched.
  const SondalLib::TBoardDelete a = SondalLib::DeletePictureWithBoardFolder(alone);
  EXPECT_EQ(a.Picture, TTrashState::Trashed);
  EXPECT_EQ(a.Folder, TTrashState::Absent);
  EXPECT_FALSE(fs::exists(alone));
  EXPECT_EQ(TestEnv::ReadFile(dir / "alone.txt"), "a side text stays");

  // A painting whose picture is gone already still goes.
  const SondalLib::TBoardDelete l = SondalLib::DeletePictureWithBoardFolder(lost);
  EXPECT_EQ(l.Picture, TTrashState::Absent);
  EXPECT_EQ(l.Folder, TTrashState::Trashed);
  EXPECT_TRUE(l.PictureGone());
  EXPECT_FALSE(fs::exists(SondalLib::BoardFolderOf(lost)));
  EXPECT_FALSE(TestEnv::TrashedFrom(SondalLib::BoardFolderOf(lost)).empty());
}

TEST(SondalLibFolder, AFailingTrashKeepsBoth) {
  TestEnv::TempDir dir;
  const std::string pic = dir / "keep.jpg";
  TestEnv::WriteFile(pic, "precious");
  MakeBoard(pic);
  TestEnv::TBrokenTrash broken;
  const SondalLib::TBoardDelete r = SondalLib::DeletePictureWithBoardFolder(pic);
  EXPECT_EQ(r.Picture, TTrashState::Stayed);
  EXPECT_EQ(r.Folder, TTrashState::Stayed);
  EXPECT_FALSE(r.PictureGone());
  EXPECT_EQ(TestEnv::ReadFile(pic), "precious");
  EXPECT_EQ(TestEnv::ReadFile(SondalLib::BoardFolderOf(pic) + "/leaf001.png"), "layer");
}

// The picture cannot move (a sticky folder and the picture both someone
// else's) while its board folder, ours, could: the painting stays with its
// picture.
TEST(SondalLibFolder, APictureThatStaysKeepsItsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to hand the picture to another user";
  TestEnv::TempDir dir;
  const std::string shared = dir / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(shared.c_str(), 4243, 4243), 0);
  const std::string pic = shared + "/theirs.jpg";
  TestEnv::WriteFile(pic, "not mine to move");
  ASSERT_EQ(::chown(pic.c_str(), 4242, 4242), 0);
  MakeBoard(pic);
  SondalLib::TBoardDelete r;
  {
    TestEnv::TNoPermissionOverride asUser;
    r = SondalLib::DeletePictureWithBoardFolder(pic);
  }
  EXPECT_EQ(r.Picture, TTrashState::Stayed);
  EXPECT_EQ(r.Folder, TTrashState::Stayed);
  EXPECT_TRUE(fs::exists(pic));
  EXPECT_TRUE(fs::exists(SondalLib::BoardFolderOf(pic) + "/leaf001.png"));
  // The folder alone would have gone: the test's failure is the picture's.
  {
    TestEnv::TNoPermissionOverride asUser;
    EXPECT_EQ(SondalLib::DeletePictureWithBoardFolder(shared + "/gone.jpg").Folder, TTrashState::Absent);
  }
  const std::string lone = shared + "/lone.jpg";
  MakeBoard(lone);
  {
    TestEnv::TNoPermissionOverride asUser;
    EXPECT_EQ(SondalLib::DeletePictureWithBoardFolder(lone).Folder, TTrashState::Trashed);
  }
}

// A new leaf's name passes over every number whose picture, stroke file or
// replay mask lies in the folder, whatever lies there; a folder that cannot
// be looked into (a looping link, one without search permission) raises at
// once, and a tree on no folder looks at no disk.
TEST(SondalLibFolder, FreeLeafIdPassesOverFilesOnDisk) {
  TestEnv::TempDir dir;
  const std::string folder = dir.Str() + "/leaves/";
  fs::create_directories(folder);
  TQueldaPtr root = TQuelda::New();
  root->NewChild<TQuelda>("id(\"cel00002\")");
  root->NewChild<TQuelda>("id(\"vcel00007\")");
  struct Case {
    const char* Prefix;
    std::vector<std::string> OnDisk;
    const char* Want;
  } cases[] = {
      {"cel", {}, "cel00003"},
      {"cel", {"cel00003.png"}, "cel00004"},
      {"cel", {"cel00003.strk", "cel00004BaseMesh.hit", "cel00005.png/"}, "cel00006"},
      {"cel", {"cel00001.png", "cel00002.png"}, "cel00003"},  // below the tree's next: not looked at
      {"vcel", {"vcel00008.png", "vcel00009.strk"}, "vcel00010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Want);
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    for (const std::string& f : c.OnDisk) {
      if (f.back() == '/')
        fs::create_directories(folder + f);
      else
        TestEnv::WriteFile(folder + f, "not a new leaf's");
    }
    EXPECT_EQ(SondalLib::FreeLeafId(*root, folder, c.Prefix), c.Want);
  }
  // A dangling link counts as taken.
  for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
  fs::create_symlink(folder + "gone.png", folder + "cel00003.png");
  EXPECT_EQ(SondalLib::FreeLeafId(*root, folder, "cel"), "cel00004");
  EXPECT_EQ(SondalLib::FreeLeafId(*root, "", "cel"), "cel00003");

  const std::string loop = dir.Str() + "/loop";
  fs::create_symlink(loop, loop);
  EXPECT_THROW(SondalLib::FreeLeafId(*root, loop + "/", "cel"), EInOutError);
  fs::permissions(folder, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove);
  {
    TestEnv::TNoPermissionOverride asUser;
    EXPECT_THROW(SondalLib::FreeLeafId(*root, folder, "cel"), EInOutError);
  }
  fs::permissions(folder, fs::perms::owner_exec, fs::perm_options::add);
}
