// What a first user meets: the main window with the configuration the build
// puts beside the program, driven by the mouse as a user would (events sent
// to the canvas's window, offscreen), and Qt's own texts in Japanese.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QWheelEvent>
#include <cmath>

#include "app/DemoFolder.h"
#include "app/FolderCanvasView.h"
#include "app/Main.h"
#include "app/Program.h"
#include "canvas/FolderView2.h"
#include "items/ImageCash.h"
#include "platform/PaintBoxWidget.h"
#include "items/SimpleQueldeOps.h"
#include "platform/PopupMenu.h"
#include "tests/app/AppTestEnv.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/PlatformFakes.h"
#include "tests/support/WidgetApp.h"

namespace {

class FirstUseTest : public AppTestEnv::WindowFixture {
protected:
  // The window as the program makes it, reading "config.qlc" from the
  // program's build folder, on a folder of four plain pictures.
  void Start() {
    ASSERT_TRUE(DemoFolder::Make(Pictures / "pool", Colours, true));
    TAppFormParts parts;
    parts.ProgramFolder = QUELDA_PROGRAM_DIR;
    Open(std::move(parts), {Pictures / "pool"});
    Form->View()->ZoomToAll();
    TickUntilSettled();
    Box = Form->Panel5->findChild<QWidget*>(PaintBoxWidget::ObjectName);
    ASSERT_NE(Box, nullptr);
  }
  TFolderView2& Canvas() const { return dynamic_cast<TFolderCanvasView&>(*Form->View()).Canvas(); }
  TQuelda* Picture(size_t Index) const {
    TQuelda* q = Canvas().FloatingMat()->FirstChild();
    for (size_t i = 0; q && i < Index; ++i) q = q->NextSibling();
    return q;
  }
  // The middle of a picture in the box's pixels.
  QPoint Middle(TQuelda* Item) const {
    TOnScreen& screen = *Canvas().Screen;
    const TRectF b = Item->BoundsInF(Canvas().FloatingMat());
    const TRectF v = screen.GetViewRectF();
    return QPoint(static_cast<int>(std::lround(((b.Left + b.Right) / 2 - v.Left) * screen.Zoom)),
                  static_cast<int>(std::lround(((b.Top + b.Bottom) / 2 - v.Top) * screen.Zoom)));
  }
  TColor ColourAt(QPoint P) const {
    const QImage shot = Box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb c = shot.pixel(P);
    return static_cast<TColor>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
  }
  void Send(QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Held) {
    QMouseEvent e(Type, QPointF(At), QPointF(Box->mapToGlobal(At)), Button, Held, Qt::NoModifier);
    QApplication::sendEvent(Box, &e);
  }
  // A press at From, moves in four steps to To, the release there; then the
  // screen settles.
  void Drag(Qt::MouseButton Button, QPoint From, QPoint To) {
    Send(QEvent::MouseButtonPress, From, Button, Button);
    for (int i = 1; i <= 4; ++i) Send(QEvent::MouseMove, From + (To - From) * i / 4, Qt::NoButton, Button);
    Send(QEvent::MouseButtonRelease, To, Button, Qt::NoButton);
    TickUntilSettled();
  }
  void Turn(QPoint At, int Delta) {
    QWheelEvent e(QPointF(At), QPointF(Box->mapToGlobal(At)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Box, &e);
    TickUntilSettled();
  }

  const std::vector<DemoFolder::TPicture> Colours = {
      {"a.png", 0x2020E0, 96, 96, ""}, {"b.png", 0x20E020, 96, 96, ""},
      {"c.png", 0xE02020, 96, 96, ""}, {"d.png", 0x20E0E0, 96, 96, ""}};
  QWidget* Box = nullptr;
};

bool Near(TColor A, TColor B) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > 8) return false;
  return true;
}

} // namespace

TEST_F(FirstUseTest, LeftDragMovesAPictureMiddleDragSlidesTheViewTheWheelZoomsAboutThePointer) {
  Start();
  TQuelda* a = Picture(0);
  TQuelda* b = Picture(1);
  ASSERT_TRUE(a && b);
  const double zoom = Canvas().Screen->Zoom;
  ASSERT_GT(zoom, 0);
  const QPoint aAt = Middle(a);
  ASSERT_TRUE(Near(ColourAt(aAt), Colours[0].Color));

  // The left button moves the picture under it, and only that one.
  const TPointF aPos{a->X, a->Y}, bPos{b->X, b->Y};
  const QPoint shift(0, 40);
  Drag(Qt::LeftButton, aAt, aAt + shift);
  EXPECT_NEAR(a->X, aPos.X, 1e-9);
  EXPECT_NEAR(a->Y, aPos.Y + shift.y() / zoom, 1e-6);
  EXPECT_EQ(b->X, bPos.X);
  EXPECT_EQ(b->Y, bPos.Y);
  const QPoint aMoved = Middle(a);
  EXPECT_EQ(aMoved, aAt + shift);
  EXPECT_TRUE(Near(ColourAt(aMoved), Colours[0].Color));

  // The middle button slides the whole view: the pictures keep their places
  // on the floating mat and show where the drag took them.
  TQuelda* mat = Canvas().FloatingMat();
  const TPointF matPos{mat->X, mat->Y};
  const QPoint bAt = Middle(b);
  const QPoint slide(-30, 20);
  Drag(Qt::MiddleButton, bAt, bAt + slide);
  EXPECT_NEAR(mat->X, matPos.X + slide.x() / zoom, 1e-6);
  EXPECT_NEAR(mat->Y, matPos.Y + slide.y() / zoom, 1e-6);
  EXPECT_EQ(b->X, bPos.X);
  EXPECT_EQ(b->Y, bPos.Y);
  EXPECT_EQ(Canvas().Screen->Zoom, zoom);
  EXPECT_TRUE(Near(ColourAt(bAt + slide), Colours[1].Color));

  // A notch of the wheel magnifies by 1.25 and keeps the picture under the
  // pointer there; a notch back restores the zoom.
  const QPoint bNow = Middle(b);
  Turn(bNow + QPoint(5, 5), 120);
  EXPECT_NEAR(Canvas().Screen->Zoom, zoom * 1.25, 1e-9);
  EXPECT_TRUE(Near(ColourAt(bNow + QPoint(5, 5)), Colours[1].Color));
  EXPECT_LE(std::abs(Middle(b).x() - (bNow.x() + 5)), std::lround(48 * zoom * 1.25));
  Turn(bNow + QPoint(5, 5), -120);
  EXPECT_NEAR(Canvas().Screen->Zoom, zoom, 1e-9);
  EXPECT_TRUE(Dialogs.Warnings.empty());
}

TEST_F(FirstUseTest, RightClickOnAPictureOpensThePictureMenuAndOnTheBackgroundNothing) {
  Start();
  bool chosen = false;
  Form->PopupMenu3->Add("probe", [&chosen](TQuelda*) { chosen = true; });
  const TPointF aPos{Picture(0)->X, Picture(0)->Y};
  struct Case {
    const char* where;
    QPoint at;
    bool menu;
  };
  const Case cases[] = {{"a picture", Middle(Picture(0)), true}, {"the background", QPoint(2, 2), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(Near(ColourAt(QPoint(2, 2)), 0xFFFFFF));
    Send(QEvent::MouseButtonPress, c.at, Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseMove, c.at + QPoint(3, 3), Qt::NoButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, c.at + QPoint(3, 3), Qt::RightButton, Qt::NoButton);
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup != nullptr, c.menu);
    if (auto* menu = qobject_cast<QMenu*>(popup)) {
      ASSERT_FALSE(menu->actions().isEmpty());
      menu->actions().back()->trigger();  // the probe, after the window's own commands
      menu->close();
      QApplication::processEvents();
    }
  }
  EXPECT_TRUE(chosen);
  // A right drag moves nothing.
  EXPECT_EQ(Picture(0)->X, aPos.X);
  EXPECT_EQ(Picture(0)->Y, aPos.Y);
}

TEST(QtTranslations, StandardButtonsReadInJapanese) {
  ASSERT_TRUE(Program::LoadQtTranslations());
  EXPECT_TRUE(Program::LoadQtTranslations());  // once is enough
  QMessageBox box(QMessageBox::Question, "QUELDA", "画像を回転します",
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  struct Case {
    QMessageBox::StandardButton button;
    const char* text;
  };
  for (const Case& c : {Case{QMessageBox::Yes, "はい"}, Case{QMessageBox::No, "いいえ"}, Case{QMessageBox::Ok, "OK"},
                        Case{QMessageBox::Cancel, "キャンセル"}}) {
    QString text = box.button(c.button)->text();
    // The mnemonic ("はい(&Y)") is not read.
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    EXPECT_EQ(text.toStdString(), c.text);
  }
}

// The window system's integration appends a display name set apart from
// the name to every window title; the program's titles already carry the
// name, so only the name is set: the display name follows it.
TEST(ApplicationSetUp, TheTitleNamesTheProgramOnce) {
  const QString name = QCoreApplication::applicationName();
  Program::SetUpApplication();
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "QUELDA");
  QCoreApplication::setApplicationName(QStringLiteral("renamed"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "renamed")
      << "a display name of its own would be appended to \"QUELDA - <folder>\"";
  QCoreApplication::setApplicationName(name);
}
