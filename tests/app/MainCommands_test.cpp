// The main window's commands on its own folder canvas, offscreen, on
// folders of pictures the test writes, answered by the scripted dialogs:
// screen images read back with our JPEG reader, deletes into the real and a
// failing trash, turns, copies and moves that name the files that stayed,
// layouts saved and opened, the background colour, the tree window and the
// graph files.

#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <filesystem>

#include "app/DebugForm.h"
#include "app/DemoFolder.h"
#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIoPictures.h"
#include "foundation/pixelmap.h"
#include "items/OnScreen.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/TrashProbe.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

using TTexts = std::vector<std::string>;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class CommandsTest : public AppTestEnv::WindowFixture {
protected:
  // A window on a folder of Count plain 64 x 48 pictures ("p00.jpg",
  // "p01.png", "p02.bmp", ...), settled on the whole folder.
  void Start(int32_t Count) {
    Plain = DemoFolder::PlainPictures(Count, 64, 48);
    ASSERT_TRUE(DemoFolder::Make(Dir(), Plain, true));
    Open({}, {Dir()});
    Form->View()->ZoomToAll();
    TickUntilSettled();
  }
  std::string Dir() const { return Pictures / "pool"; }
  std::string In(const std::string& Name) const { return Dir() + "/" + Name; }
  TFolderView2& Canvas() const { return static_cast<TFolderCanvasView*>(Form->View())->Canvas(); }
  void Trigger(const char* Name) {
    auto* a = Form->findChild<QAction*>(Name);
    ASSERT_NE(a, nullptr) << Name;
    a->trigger();
  }
  // The Ids of the scene's pictures, in tree order.
  TTexts Scene() const {
    TTexts out;
    for (TQuelda* q = Canvas().Root.get(); q; q = Canvas().Root->NextInTree(q))
      if (FolderKinds::IsPictureItem(q)) out.push_back(q->GetId());
    return out;
  }
  void Select(const TTexts& Ids) {
    for (TQuelda* q = Canvas().Root.get(); q; q = Canvas().Root->NextInTree(q))
      if (FolderKinds::IsPictureItem(q))
        q->SetSelected(std::find(Ids.begin(), Ids.end(), q->GetId()) != Ids.end());
  }
  static std::string Size(const std::string& File) {
    QldIo::TPictureSize s;
    if (!QldIo::ReadPictureSize(File, s)) return "unreadable";
    return std::to_string(s.Width) + "x" + std::to_string(s.Height);
  }

  std::vector<DemoFolder::TPicture> Plain;
};

TEST_F(CommandsTest, ScreenImagesTakeTheNextFreeNumberAndNeverAName) {
  Start(6);
  for (const char* n : {"scrn0000.jpg", "scrn0001.jpg", "scrn0002.jpg"}) TestEnv::WriteFile(In(n), n);
  Dialogs.Files = {In("scrn0001.jpg")};
  Trigger("N50");
  ASSERT_EQ(Dialogs.FilesAsked.size(), 1u);
  EXPECT_TRUE(Dialogs.FilesAsked[0].Save);
  EXPECT_EQ(Dialogs.FilesAsked[0].Dialog.Title, "連番のどれかのファイルを指定");
  EXPECT_EQ(Dialogs.FilesAsked[0].Dialog.FileName, "scrn0000.jpg");
  EXPECT_EQ(Dialogs.FilesAsked[0].Dialog.Folder, Dir());
  EXPECT_TRUE(Dialogs.Warnings.empty()) << Dialogs.Warnings[0];
  for (const char* n : {"scrn0000.jpg", "scrn0001.jpg", "scrn0002.jpg"}) EXPECT_EQ(TestEnv::ReadFile(In(n)), n);

  // The picture: 3000 x 3000, and every picture of the folder shows in it.
  const auto image = QldIo::LoadPixelMapAs<TPixelMapRGB>(In("scrn0003.jpg"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Width(), 3000);
  ASSERT_EQ(image->Height(), 3000);
  for (const DemoFolder::TPicture& p : Plain) {
    SCOPED_TRACE(p.Name);
    int64_t near = 0;
    for (int32_t y = 0; y < 3000; y += 4) {
      const uint8_t* row = image->ScanLine(y);
      for (int32_t x = 0; x < 3000; x += 4) {
        const uint8_t* px = row + x * 3;
        near += std::abs(px[2] - static_cast<int>(p.Color & 0xFF)) < 12 &&
                std::abs(px[1] - static_cast<int>((p.Color >> 8) & 0xFF)) < 12 &&
                std::abs(px[0] - static_cast<int>((p.Color >> 16) & 0xFF)) < 12;
      }
    }
    EXPECT_GT(near, 1000);
  }

  // A name without a number to count on: told, and nothing is written.
  for (const char* bad : {"screen.jpg", "scrn.jpg", "0000x.jpg"}) {
    SCOPED_TRACE(bad);
    Dialogs.Warnings.clear();
    Dialogs.Files = {In(bad)};
    const size_t before = std::distance(fs::directory_iterator(Dir()), fs::directory_iterator());
    Trigger("N50");
    ASSERT_EQ(Dialogs.Warnings.size(), 1u);
    EXPECT_TRUE(Has(Dialogs.Warnings[0], "連番")) << Dialogs.Warnings[0];
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), fs::directory_iterator()), before);
  }
  // Cancelled: nothing.
  Dialogs.Warnings.clear();
  Trigger("N50");
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_FALSE(fs::exists(In("scrn0004.jpg")));
}

TEST_F(CommandsTest, DeletingSelectedPicturesTrashesThemAndTheirRecordsAndNamesWhatStayed) {
  Start(4);
  TestEnv::WriteFile(In("p00.txt"), "record of p00");
  TestEnv::WriteFile(In("p01.txt"), "record of p01");
  Select({"p00.jpg", "p01.png", "p02.bmp"});

  // Cancelled: the form was asked, nothing went.
  Trigger("D1");
  ASSERT_EQ(Dialogs.Forms.size(), 1u);
  const Dialogs::TForm& asked = Dialogs.Forms[0];
  EXPECT_EQ(asked.Name, "TConfirmDlg");
  EXPECT_EQ(asked.Caption, "画像の削除");
  ASSERT_EQ(asked.CheckBoxes.size(), 2u);
  EXPECT_EQ(asked.CheckBoxes[0].Caption, "同名のデータレコードファイルも削除");
  EXPECT_TRUE(asked.CheckBoxes[0].Enabled);
  EXPECT_FALSE(asked.CheckBoxes[0].Checked);
  EXPECT_EQ(asked.CheckBoxes[1].Caption, "sondalデータも削除");
  EXPECT_FALSE(asked.CheckBoxes[1].Enabled);  // no picture has a board folder
  EXPECT_EQ(Scene().size(), 4u);

  Dialogs.AnswerForm = [](Dialogs::TForm& F) {
    F.CheckBoxes[0].Checked = true;
    return true;
  };
  Trigger("D1");
  EXPECT_TRUE(Dialogs.Warnings.empty()) << Dialogs.Warnings[0];
  EXPECT_EQ(Scene(), TTexts{"p03.jpg"});
  for (const char* n : {"p00.jpg", "p01.png", "p02.bmp", "p00.txt", "p01.txt"}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(fs::exists(In(n)));
    EXPECT_FALSE(TestEnv::TrashedFrom(In(n)).empty());
  }
  EXPECT_EQ(TestEnv::ReadFile(TestEnv::TrashedFrom(In("p01.txt")).string()), "record of p01");

  // A trash that fails: the picture, its item and its file stay, and are named.
  Select({"p03.jpg"});
  {
    TestEnv::TBrokenTrash broken;
    Trigger("D1");
  }
  EXPECT_EQ(Scene(), TTexts{"p03.jpg"});
  EXPECT_TRUE(fs::exists(In("p03.jpg")));
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_TRUE(Has(Dialogs.Warnings[0], "p03.jpg (ごみ箱に移せませんでした)")) << Dialogs.Warnings[0];
}

TEST_F(CommandsTest, TurningAsksFirstAndNamesThePicturesThatCannotTurn) {
  Start(3);
  // A PNG cut short: its chunks do not end, it cannot turn.
  const std::string png = TestEnv::ReadFile(In("p01.png"));
  TestEnv::WriteFile(In("p01.png"), png.substr(0, png.size() - 20));
  TFakeCursors cursors;
  Select({"p00.jpg", "p01.png"});
  // No: nothing turns.
  Dialogs.Answers = {false};
  Trigger("N903");
  EXPECT_EQ(Dialogs.Confirms, TTexts{"画像を回転します"});
  EXPECT_EQ(Size(In("p00.jpg")), "64x48");

  struct Case {
    const char* Item;
    const char* Jpeg;
  };
  for (const Case& c : {Case{"N903", "48x64"}, Case{"N1803", "48x64"}, Case{"N902", "64x48"}}) {
    SCOPED_TRACE(c.Item);
    Dialogs.Answers = {true};
    Dialogs.Warnings.clear();
    cursors.Sets.clear();
    Trigger(c.Item);
    EXPECT_EQ(Size(In("p00.jpg")), c.Jpeg);
    EXPECT_EQ(Size(In("p01.png")), "64x48");
    ASSERT_EQ(Dialogs.Warnings.size(), 1u);
    EXPECT_TRUE(Has(Dialogs.Warnings[0], "p01.png (回転できない画像です)")) << Dialogs.Warnings[0];
    EXPECT_FALSE(Has(Dialogs.Warnings[0], "p00.jpg"));
    EXPECT_EQ(cursors.Sets, (std::vector<Cursors::TCursor>{Cursors::crHourGlass, Cursors::crDefault}));
  }
}

TEST_F(CommandsTest, CopyAndMoveNameTheFilesWhoseNamesAreTaken) {
  Start(3);
  TestEnv::TempDir dest;
  TestEnv::WriteFile(dest / "p01.png", "taken");
  TestEnv::WriteFile(In("p00.txt"), "record of p00");
  Dialogs.Folder = dest.Str();
  Select({"p00.jpg", "p01.png"});
  Trigger("copy1");
  EXPECT_EQ(Dialogs.Browsed, TTexts{"画像のコピー|" + Dir()});
  EXPECT_EQ(Size(dest / "p00.jpg"), "64x48");
  EXPECT_EQ(TestEnv::ReadFile(dest / "p00.txt"), "record of p00");
  EXPECT_EQ(TestEnv::ReadFile(dest / "p01.png"), "taken");
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_TRUE(Has(Dialogs.Warnings[0], "p01.png (同じ名前のファイルがあります)")) << Dialogs.Warnings[0];
  EXPECT_EQ(Scene().size(), 3u);

  // A move takes the picture out of the folder and the scene; the taken
  // name stays, with its picture.
  Dialogs.Warnings.clear();
  Select({"p01.png", "p02.bmp"});
  Trigger("move2");
  EXPECT_EQ(Dialogs.Browsed.back(), "画像の移動|" + Dir());
  EXPECT_FALSE(fs::exists(In("p02.bmp")));
  EXPECT_EQ(Size(dest / "p02.bmp"), "64x48");
  EXPECT_TRUE(fs::exists(In("p01.png")));
  EXPECT_EQ(Scene(), (TTexts{"p00.jpg", "p01.png"}));
  for (TQuelda* q = Canvas().Root.get(); q; q = Canvas().Root->NextInTree(q)) EXPECT_FALSE(q->Selected);
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_TRUE(Has(Dialogs.Warnings[0], "p01.png")) << Dialogs.Warnings[0];
}

TEST_F(CommandsTest, LayoutsSaveWhereChosenAskBeforeTheFoldersOwnAndOpenAgain) {
  Start(3);
  TQuelda* p0 = Form->View()->FindById("p00.jpg");
  ASSERT_NE(p0, nullptr);
  p0->SetPosF(1234.0, 567.0);
  const std::string own = In("quelda01.qld2");
  const bool ownExisted = fs::exists(own);
  const std::string ownBefore = ownExisted ? TestEnv::ReadFile(own) : std::string();

  // The folder's own file: asked, and No writes nothing.
  Dialogs.Files = {own};
  Dialogs.Answers = {false, false};
  Trigger("S1");
  ASSERT_EQ(Dialogs.FilesAsked.size(), 1u);
  EXPECT_TRUE(Dialogs.FilesAsked[0].Dialog.OverwritePrompt);
  EXPECT_EQ(Dialogs.FilesAsked[0].Dialog.FileName, "layout.qld");
  EXPECT_TRUE(Has(Dialogs.Confirms.back(), "フォルダの固有レイアウトファイルを書き換えようとしています"));
  EXPECT_EQ(fs::exists(own), ownExisted);
  if (ownExisted) {
    EXPECT_EQ(TestEnv::ReadFile(own), ownBefore);
  }

  // Another name: written at once.
  Dialogs.Confirms.clear();
  Dialogs.Files = {In("mine.qld")};
  Trigger("S1");
  EXPECT_TRUE(Dialogs.Confirms.empty());
  ASSERT_TRUE(fs::exists(In("mine.qld")));
  EXPECT_TRUE(Has(TestEnv::ReadFile(In("mine.qld")), "<queldatree"));

  // Opened again: the picture is back where it was saved.
  p0->SetPosF(0.0, 0.0);
  Dialogs.Files = {In("mine.qld")};
  Trigger("L1");
  EXPECT_FALSE(Dialogs.FilesAsked.back().Save);
  EXPECT_TRUE(Dialogs.Warnings.empty());
  TQuelda* again = Form->View()->FindById("p00.jpg");
  ASSERT_NE(again, nullptr);
  EXPECT_DOUBLE_EQ(again->GetPosF().X, 1234.0);
  EXPECT_DOUBLE_EQ(again->GetPosF().Y, 567.0);
}

TEST_F(CommandsTest, BackgroundTreeWindowAndGraphFiles) {
  Start(2);
  // The colour chooser starts at the screen's colour; Cancel keeps it.
  Dialogs.Colors = {std::nullopt, 0x123456u};
  Trigger("N37");
  EXPECT_EQ(Canvas().Screen->BackColor, 0xFFFFFFu);
  Trigger("N37");
  EXPECT_EQ(Dialogs.ColorPresets, (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF}));
  EXPECT_EQ(Canvas().Screen->BackColor, 0x123456u);

  Trigger("obujekuto1");
  ASSERT_TRUE(Form->DebugForm);
  EXPECT_TRUE(Form->DebugForm->isVisible());
  const std::string tree = Form->DebugForm->Memo1->toPlainText().toStdString();
  EXPECT_TRUE(Has(tree, "floatingmat"));
  EXPECT_TRUE(Has(tree, "p01.png"));

  Trigger("VindleGraphXML1");
  Trigger("VindleCSV1");
  EXPECT_TRUE(Has(TestEnv::ReadFile(In("vindlegraph.xml")), "VindleGraph"));
  EXPECT_TRUE(Has(TestEnv::ReadFile(In("vindle.csv")), "p00.jpg"));
}

} // namespace
