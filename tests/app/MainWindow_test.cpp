// The main window with its own canvas, offscreen, on folders of pictures
// made by the test: what the window shows, what closing writes, what the
// next start restores, and broken, unreadable pictures and folders.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "app/DemoFolder.h"
#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/Program.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIoFiles.h"
#include "items/ImageCash.h"
#include "items/QldVirtualImgPack.h"
#include "platform/EventPump.h"
#include "platform/QuitSignals.h"
#include "platform/WorkFolders.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

class WindowTest : public AppTestEnv::WindowFixture {
protected:
  // A shown window started on Args, ticked until it shows its folder.
  void Start(const std::vector<std::string>& Args) {
    Open({}, Args);
    Settle();
  }
  // The camera brought to the whole folder (as the user would), then ticks
  // until it has arrived and every picture is in and painted.
  void Settle() {
    if (!Form->Folder.empty()) Form->View()->ZoomToAll();
    TickUntilSettled();
  }
  // Pixels of the canvas's control near each colour.
  std::map<TColor, int> Count(const std::vector<TColor>& Colors) const {
    const QImage shot = Form->Panel5->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<TColor, int> n;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        for (TColor c : Colors)
          if (std::abs(qRed(p) - static_cast<int>(c & 0xFF)) <= 8 &&
              std::abs(qGreen(p) - static_cast<int>((c >> 8) & 0xFF)) <= 8 &&
              std::abs(qBlue(p) - static_cast<int>((c >> 16) & 0xFF)) <= 8)
            ++n[c];
      }
    return n;
  }
  // Every entry below Folder, with the size and a hash of each file's bytes.
  static std::map<std::string, std::string> Snapshot(const std::string& Folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(Folder)) {
      const std::string rel = fs::relative(e.path(), Folder).string();
      if (!e.is_regular_file()) {
        files[rel] = "(folder)";
        continue;
      }
      const std::string bytes = TestEnv::ReadFile(e.path().string());
      files[rel] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
  }
};

TEST_F(WindowTest, TheWindowOpensAFolderAndItsPixelsShowThePictures) {
  const auto pictures = DemoFolder::PlainPictures(6, 64, 48);
  ASSERT_TRUE(DemoFolder::Make(Pictures / "colours", pictures, true));
  Start({Pictures / "colours"});
  EXPECT_EQ(Form->Folder, Pictures / "colours");
  EXPECT_EQ(Form->windowTitle().toStdString(), "QUELDA - " + Pictures / "colours");
  EXPECT_TRUE(Form->Timer1->isActive());
  std::vector<TColor> colours;
  for (const auto& p : pictures) colours.push_back(p.Color);
  const auto n = Count(colours);
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.Name);
    // Each picture covers a box of the grid, well over a thousand pixels.
    EXPECT_GT(n.count(p.Color) ? n.at(p.Color) : 0, 1000);
  }
  EXPECT_TRUE(Dialogs.Warnings.empty());
  EXPECT_EQ(Form->Memo1->toPlainText().toStdString(), "");
}

// The start-up measurement's cheap question agrees with the full count on
// every tick while a folder's pictures come in, also after the view moved.
TEST_F(WindowTest, TheFirstFrameQuestionAgreesWithTheFullCount) {
  ASSERT_TRUE(DemoFolder::Make(Pictures / "many", DemoFolder::PlainPictures(40, 64, 48), false));
  Open({}, {Pictures / "many"});
  bool sawPending = false;
  for (int i = 0; i < 3000; ++i) {
    if (i == 5) Form->View()->ZoomToAll();
    const int32_t n = Form->View()->PendingPictures();
    ASSERT_EQ(Form->View()->FirstFramePending(), n > 0) << "tick " << i;
    sawPending = sawPending || n > 0;
    if (n == 0 && !Form->View()->CameraMoving() && i > 5) break;
    if (n > 0 && i % 3 == 0) ImageCash::Bank().WaitForWork(5000);
    Form->Timer1Timer();
  }
  EXPECT_TRUE(sawPending);
  EXPECT_FALSE(Form->View()->FirstFramePending());
}

// The tick on which the last picture in view comes in paints the complete
// frame though it runs no pass: once the screen has asked for its pictures,
// ticks without a pass bring them in and show them.
TEST_F(WindowTest, TheTickThatCompletesTheViewPaintsItWithoutAPass) {
  const auto pictures = DemoFolder::PlainPictures(40, 64, 48);
  ASSERT_TRUE(DemoFolder::Make(Pictures / "many", pictures, true));
  // Their levels made, as for a folder opened before.
  Open({}, {Pictures / "many"});
  TickUntilSettled();
  Form.reset();
  TCashBank& bank = ImageCash::Bank();
  struct TRestore {
    TCashBank& Bank;
    int32_t AtOnce = Bank.OpenAtOnce, Look = Bank.FirstLookBudgetMs;
    ~TRestore() {
      Bank.OpenAtOnce = AtOnce;
      Bank.FirstLookBudgetMs = Look;
    }
  } restore{bank};
  bank.OpenAtOnce = 0;         // every picture opens on the ticks
  bank.FirstLookBudgetMs = 0;  // with the look the workers read
  Open({}, {Pictures / "many"});
  auto& view = dynamic_cast<TFolderCanvasView&>(*Form->View());
  TFolderView2& canvas = view.Canvas();
  const auto waitInView = [&canvas] {
    TQuelda* mat = canvas.FloatingMat();
    const TRectF shown = canvas.Screen->GetViewRectF();
    int n = 0;
    for (TQuelda* q = mat->FirstChild(); q; q = mat->NextInTree(q)) {
      const TRectF b = q->BoundsInF(mat);
      const auto* p = dynamic_cast<const TQldViPack*>(q);
      n += p && p->IsVisible() && p->AwaitsPixels() && b.Left < shown.Right && shown.Left < b.Right &&
           b.Top < shown.Bottom && shown.Top < b.Bottom;
    }
    return n;
  };
  // Passes until one painted the screen while its pictures wait.
  int i = 0;
  for (; i < 100; ++i) {
    Form->Timer1Timer();
    if (!canvas.LayoutReading() && QueldeLow::IsRectFEmpty(canvas.Screen->DirtyRect) && waitInView() > 0) break;
  }
  ASSERT_LT(i, 100) << "the screen never asked for its pictures";
  // From here on no pass runs.
  for (i = 0; i < 3000 && Form->View()->FirstFramePending(); ++i) {
    bank.WaitForWork(5000);
    Form->OddTick = true;
    Form->Timer1Timer();
  }
  EXPECT_FALSE(Form->View()->FirstFramePending()) << i;
  EXPECT_EQ(waitInView(), 0);
  // What shows is what a paint of the whole screen shows.
  const QImage shown = Form->Panel5->grab().toImage();
  canvas.Screen->Redraw();
  EXPECT_TRUE(shown == Form->Panel5->grab().toImage());
}

TEST_F(WindowTest, ClosingWritesTheSettingsAndTheNextStartRestoresWindowAndFolder) {
  ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", DemoFolder::PlainPictures(3, 40, 40), true));
  Start({Pictures / "pool"});
  Form->resize(900, 700);
  Form->move(30, 40);
  Form->close();
  const std::string settings = TestEnv::ReadFile(AppSettings::SettingsFileName());
  for (const std::string& line : std::vector<std::string>{"ResumeWidth=900", "ResumeHeight=700", "ResumeLeft=30", "ResumeTop=40",
                                  "StartingFolderMode=1", "StartingFolder=" + Pictures / "pool"})
    EXPECT_NE(settings.find(line + "\r\n"), std::string::npos) << line;
  Form.reset();

  Start({});
  EXPECT_EQ(Form->Folder, Pictures / "pool");
  EXPECT_EQ(Form->width(), 900);
  EXPECT_EQ(Form->height(), 700);
  EXPECT_EQ(Form->View()->PendingPictures(), 0);
}

TEST_F(WindowTest, AFolderOpenedBeforeShowsItsCachedPicturesAtTheFirstTick) {
  const auto pictures = DemoFolder::PlainPictures(30, 200, 150);
  ASSERT_TRUE(DemoFolder::Make(Pictures / "many", pictures, true));
  Start({Pictures / "many"});  // the cache makes the levels
  Form->close();
  Form.reset();

  // The first looks have time enough here, however slow the machine.
  TCashBank& bank = ImageCash::Bank();
  const int32_t budget = bank.FirstLookBudgetMs;
  bank.FirstLookBudgetMs = 10000;
  Open({}, {Pictures / "many"});
  Form->Timer1Timer();  // one pass, no waiting for the cache's workers
  bank.FirstLookBudgetMs = budget;
  EXPECT_EQ(Form->View()->PendingPictures(), 0);
  const auto n = Count({pictures[0].Color, pictures[29].Color});
  EXPECT_GT(n.count(pictures[0].Color) ? n.at(pictures[0].Color) : 0, 100);
  EXPECT_GT(n.count(pictures[29].Color) ? n.at(pictures[29].Color) : 0, 100);
}

// A refresh lets waiting events run between two files. Closing the window
// from one of them stops the refresh: the layout saved on closing is the
// scene the program ends with, and no later file comes in.
TEST_F(WindowTest, ClosingDuringARefreshStopsItBeforeTheNextFile) {
  const std::string pool = Pictures / "pool";
  ASSERT_TRUE(DemoFolder::Make(pool, DemoFolder::PlainPictures(2, 32, 32), true));
  Start({pool});
  const auto late = DemoFolder::PlainPictures(6, 24, 24);
  ASSERT_TRUE(DemoFolder::Make(Pictures / "late", late, true));
  for (size_t i = 2; i < late.size(); ++i)
    fs::copy_file(Pictures / "late" + "/" + late[i].Name, pool + "/" + late[i].Name);
  int pumps = 0;
  EventPump::SetHook([&] {
    if (++pumps == 1) Form->close();
  });
  Form->ShellChangeNotifier1Change();
  for (int i = 0; i < 100 && pumps == 0; ++i) Form->Timer1Timer();
  EventPump::SetHook(nullptr);
  EXPECT_EQ(pumps, 1);
  EXPECT_FALSE(Form->isVisible());
  int32_t pictures = 0, links = 0;
  static_cast<TFolderCanvasView*>(Form->View())->Canvas().CountPicturesAndLinks(pictures, links);
  EXPECT_EQ(pictures, 3) << "the two there and the one added before the close";
  // The layout written on closing holds the same scene.
  const std::string layout = TestEnv::ReadFile(pool + "/quelda01.qld2");
  int saved = 0;
  for (size_t i = 2; i < late.size(); ++i) saved += layout.find(late[i].Name) != std::string::npos ? 1 : 0;
  EXPECT_EQ(saved, 1);
}

TEST_F(WindowTest, ASignalClosesTheWindowAsTheUserWould) {
  ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", DemoFolder::PlainPictures(2, 32, 32), true));
  Start({Pictures / "pool"});
  TAppForm* form = Form.get();
  ASSERT_TRUE(QuitSignals::Install([form] { form->CloseQuietly(); }));
  raise(SIGTERM);
  QApplication::processEvents();
  QuitSignals::Uninstall();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->Timer1->isActive());
  EXPECT_NE(TestEnv::ReadFile(AppSettings::SettingsFileName()).find("StartingFolder=" + Pictures / "pool"),
            std::string::npos);
}

TEST_F(WindowTest, BrokenAndUnreadablePicturesAreNamedAndTheFolderStaysAsItWas) {
  const std::string folder = Pictures / "mixed";
  const auto good = DemoFolder::PlainPictures(2, 48, 48);
  ASSERT_TRUE(DemoFolder::Make(folder, good, true));
  TestEnv::WriteFile(folder + "/broken.jpg", "not a picture at all");
  TestEnv::WriteFile(folder + "/empty.jpg", "");
  const std::string png = TestEnv::ReadFile(folder + "/p01.png");
  TestEnv::WriteFile(folder + "/half.png", png.substr(0, png.size() / 2));
  ASSERT_TRUE(DemoFolder::Make(folder, {DemoFolder::TPicture{"locked.bmp", 0x00FF00, 30, 30, ""}}, true));
  const auto before = Snapshot(folder);
  ::chmod((folder + "/locked.bmp").c_str(), 0);
  {
    // The cache's workers start, with this thread's rights, once the bank
    // is made anew here.
    TestEnv::TNoPermissionOverride asUser;
    ImageCash::FreeBank();
    Start({folder});
    EXPECT_EQ(Form->Folder, folder);
    const std::string console = Form->Memo1->toPlainText().toStdString();
    for (const char* name : {"broken.jpg", "empty.jpg", "half.png", "locked.bmp"})
      EXPECT_NE(console.find("■画像を読み込めません: " + std::string(name)), std::string::npos) << console;
    EXPECT_EQ(console.find("p00.jpg"), std::string::npos);
    // The good pictures show all the same.
    const auto n = Count({good[0].Color, good[1].Color});
    EXPECT_GT(n.count(good[0].Color) ? n.at(good[0].Color) : 0, 500);
    EXPECT_GT(n.count(good[1].Color) ? n.at(good[1].Color) : 0, 500);
    Form->close();
    Form.reset();
    ImageCash::FreeBank();
  }
  ::chmod((folder + "/locked.bmp").c_str(), 0644);
  // Nothing in the folder changed but the program's own files.
  auto after = Snapshot(folder);
  for (auto it = after.begin(); it != after.end();) {
    const std::string& name = it->first;
    const bool own = name == "quelda01.qld2" || name == "vindle.qlc" || name.rfind("_qldcache", 0) == 0;
    it = own && !before.count(name) ? after.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, before);
  EXPECT_TRUE(Dialogs.Warnings.empty());
}

TEST_F(WindowTest, AFolderThatCannotBeReadOpensNothingAndSaysSo) {
  const std::string folder = Pictures / "closed";
  ASSERT_TRUE(DemoFolder::Make(folder, DemoFolder::PlainPictures(2, 20, 20), true));
  ::chmod(folder.c_str(), 0);
  {
    TestEnv::TNoPermissionOverride asUser;
    Start({folder});
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(Form->Folder, "");
  ASSERT_EQ(Dialogs.Warnings.size(), 1u);
  EXPECT_NE(Dialogs.Warnings[0].find("フォルダを読み込めません"), std::string::npos);
  EXPECT_NE(Dialogs.Warnings[0].find(folder), std::string::npos);
  EXPECT_FALSE(Form->Timer1->isActive());
  EXPECT_EQ(Snapshot(folder).size(), 2u);
}

// A read-only folder is left like any other: its layout cannot be written,
// so the scene's layout goes to the work folder, the console says where, the
// folder stays as it was and the next one opens.
TEST_F(WindowTest, LeavingAReadOnlyFolderKeepsItsSceneInTheWorkFolderAndOpensTheNext) {
  const std::string locked = Pictures / "a-locked";
  ASSERT_TRUE(DemoFolder::Make(locked, DemoFolder::PlainPictures(3, 20, 20), true));
  ASSERT_TRUE(DemoFolder::Make(Pictures / "b-next", DemoFolder::PlainPictures(2, 20, 20), true));
  Start({locked});
  ASSERT_EQ(Form->Folder, locked);
  const auto before = Snapshot(locked);
  ::chmod(locked.c_str(), 0555);
  {
    TestEnv::TNoPermissionOverride asUser;
    Form->SiblingPoolCommand(true);
  }
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(Form->Folder, Pictures / "b-next");
  EXPECT_EQ(Snapshot(locked), before);
  const std::string console = Form->Memo1->toPlainText().toStdString();
  const size_t at = console.find(WorkFolders::WorkFolder() + "/_unsaved/a-locked-");
  ASSERT_NE(at, std::string::npos) << console;
  const std::string kept = console.substr(at, console.find(" に残しました", at) - at);
  // A whole layout: dropped on the folder later, it gives the scene back.
  const std::string text = TestEnv::ReadFile(kept);
  EXPECT_EQ(text.rfind("<queldatree syntax=\"2001a\">\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("name(imgfile)"), std::string::npos);
  EXPECT_TRUE(Dialogs.Warnings.empty());
}

} // namespace
