// A new user's tour of the demo folder that "./run.sh" opens, on the main
// window as the program makes it (offscreen), driven by pointer and key
// events: a drag on the demo's drawing board under its interface key paints
// a stroke, the leaf is back after the folder was closed and opened again,
// "ページ作成" with the demo's own templates makes pages whose every link and
// picture is a file of the output, and the button strip asked for by "GP=1"
// or "-BTN1" shows each button at its caption's width.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <set>

#include "app/DemoFolder.h"
#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/weblink.h"
#include "board/SondalLibBoard.h"
#include "canvas/FolderView2.h"
#include "platform/PaintBoxWidget.h"
#include "platform/WorkFolders.h"
#include "tests/app/ModalDriver.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/HtmlTree.h"
#include "tests/support/WidgetApp.h"

namespace fs = std::filesystem;

namespace {

class DemoTour : public AppTestEnv::WindowFixture {
protected:
  void TearDown() override {
    if (Form) Form->SetWebRunner(nullptr);
    Form.reset();
    Web.reset();
    AppTestEnv::WindowFixture::TearDown();
  }
  // The window on the demo folder, as "./run.sh" starts it, showing the
  // whole scene.
  void OpenDemo() {
    TAppFormParts parts;
    parts.ProgramFolder = QUELDA_PROGRAM_DIR;
    Open(std::move(parts), {Demo});
    Web = std::make_unique<TWebDlg>();
    Form->SetWebRunner(Web.get());
    Form->View()->ZoomToAll();
    TickUntilSettled();
  }
  TFolderView2& Canvas() const { return dynamic_cast<TFolderCanvasView&>(*Form->View()).Canvas(); }
  QWidget* Box() const { return Form->Panel5->findChild<QWidget*>(PaintBoxWidget::ObjectName); }
  TQldSondal* Board() const {
    return dynamic_cast<TQldSondal*>(Canvas().FloatingMat()->FindById(DemoFolder::BoardItemFile));
  }
  // The point at (FX, FY) of Item's box (fractions of its width and height),
  // in the box window's pixels.
  QPoint At(TQuelda* Item, double FX, double FY) const {
    TOnScreen& screen = *Canvas().Screen;
    const TRectF b = Item->BoundsInF(Canvas().FloatingMat());
    const TRectF v = screen.GetViewRectF();
    const double dpr = Box()->devicePixelRatioF();
    return QPoint(static_cast<int>(std::lround((b.Left + (b.Right - b.Left) * FX - v.Left) * screen.Zoom / dpr)),
                  static_cast<int>(std::lround((b.Top + (b.Bottom - b.Top) * FY - v.Top) * screen.Zoom / dpr)));
  }
  void Drag(QPoint From, QPoint To) {
    QTest::mousePress(Box(), Qt::LeftButton, Qt::NoModifier, From);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(Box(), From + (To - From) * i / 10);
    QTest::mouseRelease(Box(), Qt::LeftButton, Qt::NoModifier, To);
  }

  std::string Demo = Pictures / "demo";
  std::unique_ptr<TWebDlg> Web;
};

// Every href and src of the page File that is no address of its own (a
// scheme, a fragment) names a file of Folder.
void ExpectLinksInside(const std::string& File, const std::string& Folder, size_t& Links) {
  for (const std::string& line : HtmlTree::Parse(File)) {
    for (const char* attribute : {"A href=", "A src="}) {
      if (line.rfind(attribute, 0) != 0) continue;
      const std::string link = line.substr(std::string(attribute).size());
      const QUrl url(QString::fromStdString(link));
      if (!url.scheme().isEmpty() || link.empty() || link[0] == '#') continue;
      std::string path = url.path(QUrl::FullyDecoded).toStdString();
      if (path.rfind("./", 0) == 0) path = path.substr(2);
      ++Links;
      EXPECT_TRUE(fs::is_regular_file(Folder + "/" + path)) << fs::path(File).filename() << " links " << link;
    }
  }
}

TEST_F(DemoTour, TheBoardPaintsKeepsItsLeafAndThePagesLinkOnlyWhatTheyMade) {
  std::string error;
  ASSERT_TRUE(DemoFolder::MakeDemo(Demo, &error)) << error;
  OpenDemo();
  ASSERT_EQ(Form->Folder, Demo);
  ASSERT_TRUE(Board()) << "the demo's layout has the board";
  ASSERT_TRUE(Board()->HasNoCels());

  // The interface key is down from the start: a drag across the board's
  // picture paints a stroke at once.
  Drag(At(Board(), 0.35, 0.45), At(Board(), 0.65, 0.55));
  ASSERT_FALSE(Board()->HasNoCels()) << "the drag painted nothing";

  // Closing saves the layout and, with it, the board; opened again, the
  // board has its leaf.
  Form->close();
  Form->SetWebRunner(nullptr);
  Form.reset();
  const std::string boardFolder = Demo + "/" + fs::path(DemoFolder::BoardPicture).stem().string() + ".sndl";
  EXPECT_TRUE(fs::exists(boardFolder + "/cel00001.png"));
  OpenDemo();
  ASSERT_TRUE(Board());
  EXPECT_TRUE(Board()->Scene()->FindById("cel00001")) << "the leaf came back";

  // The web dialog from the picture-graph menu; "ページ作成" after the
  // folder check box, as the output folder is not there yet; OK.
  const std::string out = WorkFolders::WorkFolder() + "/" + DemoFolder::PagesFolder;
  ModalDriver::Answer<TWebDlg>([](TWebDlg& Dialog) {
    EXPECT_FALSE(Dialog.MakeButton->isEnabled());
    EXPECT_FALSE(Dialog.MakeReasonLabel->text().isEmpty());
    QTest::mouseClick(Dialog.CreateFolderCheck, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, Dialog.CreateFolderCheck->height() / 2));
    ASSERT_TRUE(Dialog.MakeButton->isEnabled()) << Dialog.MakeReasonLabel->text().toStdString();
    QTest::mouseClick(Dialog.MakeButton, Qt::LeftButton);
    Dialog.accept();
  });
  QAction* web = Form->findChild<QAction*>("web1");
  ASSERT_TRUE(web);
  web->trigger();
  ASSERT_TRUE(fs::is_regular_file(out + "/index.htm"));
  size_t pages = 0, links = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path().extension() != ".htm") continue;
    ++pages;
    ExpectLinksInside(e.path().string(), out, links);
  }
  EXPECT_EQ(pages, 1u + 36u);  // the main page and one sub page a picture
  EXPECT_GT(links, 2u * 36u);  // the map's areas and the list at least
  const std::string index = TestEnv::ReadFile(out + "/index.htm");
  EXPECT_NE(index.find("<area "), std::string::npos);
  EXPECT_EQ(index.find("alt=\"//\""), std::string::npos);
}

// The strip the configuration or the command line asks for: shown at the
// first tick even after an activation hid it (a window manager activates
// the window before), every button as wide as its caption, and the strip
// as wide as its widest button.
TEST_F(DemoTour, TheButtonStripShowsEveryCaptionWhole) {
  ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", DemoFolder::PlainPictures(2, 40, 30), true));
  const std::string program = Pictures / "program";
  fs::create_directories(program);
  struct Case {
    const char* Config;
    std::vector<std::string> Args;
  };
  for (const Case& c : {Case{"GP=1\r\n", {Pictures / "pool"}}, Case{"", {"-BTN1", Pictures / "pool"}}}) {
    SCOPED_TRACE(c.Config);
    TestEnv::WriteFile(program + "/config.qlc", c.Config);
    TAppFormParts parts;
    parts.ProgramFolder = program;
    Open(std::move(parts), c.Args);
    Form->FormActivate();
    ASSERT_TRUE(Form->BtnPanel->isHidden());
    Form->Timer1Timer();
    ASSERT_FALSE(Form->BtnPanel->isHidden());
    QApplication::processEvents();
    int widest = 0;
    for (QToolButton* b : Form->BtnPanel->findChildren<QToolButton*>()) {
      const int caption = b->fontMetrics().horizontalAdvance(b->text());
      EXPECT_GE(b->width(), caption) << b->text().toStdString();
      widest = std::max(widest, b->width());
    }
    EXPECT_GE(widest, 22);
    EXPECT_GE(Form->BtnPanelBase->width(), widest);
    Form.reset();
  }
}

} // namespace

// The first screen of a folder with a wide and a tall picture: once the
// pictures came in, what the window shows is what a full repaint shows (the
// placeholders, drawn at their own size, reach past such pictures' boxes
// and stayed there until the next click).
TEST_F(DemoTour, TheFirstScreenKeepsNoPlaceholderOnceThePicturesCame) {
  const std::vector<DemoFolder::TPicture> pictures = {
      {"wide.jpg", 0x3366CC, 400, 60, ""}, {"tall.png", 0x33CC66, 60, 400, ""}, {"square.bmp", 0xCC6633, 200, 200, ""}};
  ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", pictures, true));
  TAppFormParts parts;
  parts.ProgramFolder = QUELDA_PROGRAM_DIR;
  Open(std::move(parts), {Pictures / "pool"});
  TickUntilSettled();
  for (int i = 0; i < 4; ++i) Form->Timer1Timer();
  const QImage shown = Box()->grab().toImage();
  Form->View()->RefreshScreen();
  Form->Timer1Timer();
  const QImage repainted = Box()->grab().toImage();
  ASSERT_EQ(shown.size(), repainted.size());
  int differ = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) differ += shown.pixel(x, y) != repainted.pixel(x, y);
  EXPECT_EQ(differ, 0) << "pixels left from before the pictures came";
}
