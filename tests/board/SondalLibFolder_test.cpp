// The board folder of a picture: how it is found, and how a picture is
// deleted with it through the real desktop trash of the test run.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "board/SondalLibFolder.h"
#include "tests/support/NoPermissionOverride.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TrashProbe.h"

namespace fs = std::filesystem;
using SondalLib::TTrashState;

namespace {

// A board folder with a layer in it.
void MakeBoard(const std::string& Folder) {
  fs::create_directories(Folder);
  TestEnv::WriteFile(Folder + "/leaf001.png", "layer");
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
    if (c.Board == 'd') MakeBoard(SondalLib::BoardFolderOf(pic));
    if (c.Board == 'f') TestEnv::WriteFile(SondalLib::BoardFolderOf(pic), "not a board");
    EXPECT_EQ(SondalLib::HasBoardFolder(pic), c.Has) << c.Name;
  }
}

TEST(SondalLibFolder, DeleteTrashesWhatThereIs) {
  TestEnv::TempDir dir;
  const std::string both = dir / "絵 both.jpg", alone = dir / "alone.jpg", lost = dir / "lost.jpg";
  TestEnv::WriteFile(both, "painted");
  MakeBoard(SondalLib::BoardFolderOf(both));
  TestEnv::WriteFile(alone, "plain");
  MakeBoard(SondalLib::BoardFolderOf(lost));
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
  MakeBoard(SondalLib::BoardFolderOf(pic));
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
  MakeBoard(SondalLib::BoardFolderOf(pic));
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
  MakeBoard(SondalLib::BoardFolderOf(lone));
  {
    TestEnv::TNoPermissionOverride asUser;
    EXPECT_EQ(SondalLib::DeletePictureWithBoardFolder(lone).Folder, TTrashState::Trashed);
  }
}
