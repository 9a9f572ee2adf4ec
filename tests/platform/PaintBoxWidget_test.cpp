// The Qt paint box window under the offscreen platform: what it makes of Qt's
// mouse, wheel, tablet, enter, leave, show and resize events, the frame it
// shows, faults of its listener, the control host, and the lifetimes of
// windows, hosts and parents.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PaintBoxWidget.h"
#include "tests/support/WidgetApp.h"

using namespace PointerInput;

namespace {

// Records every call; Hook runs inside each pointer event.
struct TRecorder : IPaintBoxListener {
  void PointerEvent(const TPointerEvent& E) override {
    Events.push_back(E);
    Calls.push_back("pointer");
    if (Hook) Hook();
  }
  void PointerEnter() override { Calls.push_back("enter"); }
  void PointerLeave() override { Calls.push_back("leave"); }
  void Resized(int32_t W, int32_t H) override {
    Calls.push_back("resize " + std::to_string(W) + "x" + std::to_string(H));
  }
  void Shown() override { Calls.push_back("show"); }
  void RepeatTick() override { Calls.push_back("tick"); }
  void Fault(std::string_view Where, std::string_view What) noexcept override {
    Faults.push_back(std::string(Where) + ": " + std::string(What));
  }
  std::vector<TPointerEvent> Events;
  std::vector<std::string> Calls;
  std::vector<std::string> Faults;
  std::function<void()> Hook;
};

QWidget* BoxWindowOf(QWidget* Parent) { return Parent->findChild<QWidget*>(PaintBoxWidget::ObjectName); }

// A shown parent with one box window on it, listened to by a recorder.
struct TBoxOnParent {
  explicit TBoxOnParent(int W = 120, int H = 80) {
    Parent = std::make_unique<QWidget>();
    Parent->resize(W, H);
    Host = PaintBoxWidget::MakePaintBox(Parent.get());
    Box = BoxWindowOf(Parent.get());
    Box->setGeometry(0, 0, W, H);
    Host->SetListener(&Rec);
    Parent->show();
    Rec.Calls.clear();
  }
  ~TBoxOnParent() {
    Host.reset();
    Parent.reset();
  }
  std::unique_ptr<QWidget> Parent;
  std::unique_ptr<IPaintBoxHost> Host;
  QWidget* Box = nullptr;
  TRecorder Rec;
};

void Send(QWidget* W, QEvent::Type Type, QPointF Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons,
          Qt::KeyboardModifiers Keys) {
  QMouseEvent e(Type, Pos, W->mapToGlobal(Pos), Button, Buttons, Keys);
  QApplication::sendEvent(W, &e);
}

// A frame (blue, green, red) whose every pixel tells where it is.
std::vector<uint8_t> PatternFrame(int32_t W, int32_t H, size_t RowBytes) {
  std::vector<uint8_t> bits(RowBytes * static_cast<size_t>(H), 0xEE);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* p = bits.data() + static_cast<size_t>(y) * RowBytes + static_cast<size_t>(x) * 3;
      p[0] = static_cast<uint8_t>(x * 5);        // blue
      p[1] = static_cast<uint8_t>(y * 7);        // green
      p[2] = static_cast<uint8_t>(100 + x + y);  // red
    }
  return bits;
}

// The pattern, W x H pixels in rows of Pad bytes more than they need, shown
// by Host (the memory moves out with the vector).
std::vector<uint8_t> ShowPattern(IPaintBoxHost& Host, int32_t W, int32_t H, size_t Pad) {
  const size_t rowBytes = static_cast<size_t>(W) * 3 + Pad;
  std::vector<uint8_t> bits = PatternFrame(W, H, rowBytes);
  Host.SetFrame(TFrameView{bits.data(), W, H, rowBytes});
  return bits;
}

} // namespace

TEST(PaintBoxWidget, MouseEventsBecomePointerEventsWithButtonsKeysAndTheDoubleMark) {
  TBoxOnParent t;
  struct Case {
    QEvent::Type Type;
    Qt::MouseButton Button;
    Qt::MouseButtons Buttons;  // as Qt has them after the event
    Qt::KeyboardModifiers Keys;
    QPointF Pos;
    TPointerKind Kind;
    TMouseButton Expect;
    uint8_t Shift;
  } cases[] = {
      {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier, {10, 20}, TPointerKind::Press,
       TMouseButton::Left, ssLeft | ssCtrl},
      {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::NoModifier, {11.5, 22}, TPointerKind::Move,
       TMouseButton::None, ssLeft},
      {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::NoModifier, {12, 23}, TPointerKind::Release,
       TMouseButton::Left, 0},
      {QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, {12, 23}, TPointerKind::Press,
       TMouseButton::Left, ssLeft | ssDouble},
      {QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier,
       {3, 4}, TPointerKind::Press, TMouseButton::Right, ssLeft | ssRight | ssShift | ssAlt},
      {QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier, {0, 0}, TPointerKind::Press,
       TMouseButton::Middle, ssMiddle},
      {QEvent::MouseButtonRelease, Qt::BackButton, Qt::NoButton, Qt::NoModifier, {119, 79}, TPointerKind::Release,
       TMouseButton::Other, 0},
      {QEvent::MouseMove, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier, {-5, 90}, TPointerKind::Move,
       TMouseButton::None, ssShift},
  };
  for (const Case& c : cases) {
    t.Rec.Events.clear();
    Send(t.Box, c.Type, c.Pos, c.Button, c.Buttons, c.Keys);
    ASSERT_EQ(t.Rec.Events.size(), 1u) << int(c.Type);
    const TPointerEvent& e = t.Rec.Events[0];
    EXPECT_EQ(e.Kind, c.Kind) << int(c.Type);
    EXPECT_EQ(e.Button, c.Expect) << int(c.Type);
    EXPECT_EQ(e.Shift, c.Shift) << int(c.Type);
    EXPECT_DOUBLE_EQ(e.X, c.Pos.x());
    EXPECT_DOUBLE_EQ(e.Y, c.Pos.y());
    EXPECT_EQ(e.Pressure, -1.0f);
  }

  // QTest's presses go the same way, with Qt's time stamps.
  t.Rec.Events.clear();
  QTest::mousePress(t.Box, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  QTest::mouseRelease(t.Box, Qt::LeftButton, Qt::NoModifier, QPoint(31, 41));
  ASSERT_EQ(t.Rec.Events.size(), 2u);
  EXPECT_EQ(t.Rec.Events[0].Shift, ssLeft);
  EXPECT_EQ(t.Rec.Events[1].Kind, TPointerKind::Release);
  EXPECT_EQ(t.Rec.Events[1].X, 31);
  EXPECT_GT(t.Rec.Events[1].Time, t.Rec.Events[0].Time);

  // The wheel is carried, with its turn.
  t.Rec.Events.clear();
  QWheelEvent wheel(QPointF(7, 8), t.Box->mapToGlobal(QPointF(7, 8)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(t.Box, &wheel);
  ASSERT_EQ(t.Rec.Events.size(), 1u);
  EXPECT_EQ(t.Rec.Events[0].Kind, TPointerKind::Wheel);
  EXPECT_EQ(t.Rec.Events[0].WheelY, -120);
  EXPECT_EQ(t.Rec.Events[0].Shift, ssCtrl);
  EXPECT_EQ(t.Rec.Events[0].X, 7);
}

TEST(PaintBoxWidget, EnterLeaveShowAndResizeAreReported) {
  auto parent = std::make_unique<QWidget>();
  parent->resize(100, 60);
  parent->move(37, 21);
  TRecorder rec;
  auto host = PaintBoxWidget::MakePaintBox(parent.get());
  QWidget* box = BoxWindowOf(parent.get());
  ASSERT_NE(box, nullptr);
  box->setGeometry(0, 0, 90, 50);
  host->SetListener(&rec);
  EXPECT_TRUE(rec.Calls.empty());  // the parent is not shown yet
  parent->show();
  // Qt delivers the pending resize before the show.
  EXPECT_EQ(rec.Calls, (std::vector<std::string>{"resize 90x50", "show"}));
  EXPECT_EQ(host->Width(), 90);
  EXPECT_EQ(host->Height(), 50);

  rec.Calls.clear();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(box, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(box, &leave);
  box->resize(70, 40);
  EXPECT_EQ(rec.Calls, (std::vector<std::string>{"enter", "leave", "resize 70x40"}));

  // The box may ask for its size while it is not aligned.
  host->SetBoxSize(64, 32);
  EXPECT_EQ(box->size(), QSize(64, 32));

  // The repeat timer runs at 10 ms while asked for.
  QTimer* timer = box->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive());
  host->SetRepeatTimer(true);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 10);
  host->SetRepeatTimer(false);
  EXPECT_FALSE(timer->isActive());

  double x = 0, y = 0;
  ASSERT_TRUE(host->ScreenOrigin(x, y));
  const QPoint g = box->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(x, g.x());
  EXPECT_EQ(y, g.y());
  EXPECT_NE(g, QPoint(0, 0));
  // Where a menu goes for a point of the window.
  double dx = 0, dy = 0;
  ASSERT_TRUE(host->ClientToDesktop(10, 4, dx, dy));
  EXPECT_EQ(dx, g.x() + 10);
  EXPECT_EQ(dy, g.y() + 4);
  host.reset();
}

TEST(PaintBoxWidget, ShowsTheFrameFromTheBoxMemoryAndFillsWhatItDoesNotCover) {
  TBoxOnParent t(60, 40);
  // Rows longer than their pixels: the window follows the stride.
  const int32_t w = 41, h = 30;
  std::vector<uint8_t> bits = ShowPattern(*t.Host, w, h, 13);

  const QImage shown = t.Box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(60, 40));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = shown.pixel(x, y);
      ASSERT_EQ(qBlue(c), uint8_t(x * 5)) << x << "," << y;
      ASSERT_EQ(qGreen(c), uint8_t(y * 7)) << x << "," << y;
      ASSERT_EQ(qRed(c), uint8_t(100 + x + y)) << x << "," << y;
    }
  const QColor fill = t.Box->palette().window().color();
  EXPECT_EQ(QColor(shown.pixel(50, 5)), fill);
  EXPECT_EQ(QColor(shown.pixel(5, 35)), fill);

  // The window reads the memory as it is when it paints: no copy was kept.
  bits[0] = 1;
  bits[1] = 2;
  bits[2] = 3;  // pixel (0, 0)
  const QImage again = t.Box->grab().toImage();
  EXPECT_EQ(again.pixel(0, 0) & 0xFFFFFF, 0x030201u);

  // An update asks for a paint of that rectangle only.
  struct TPaints : QObject {
    bool eventFilter(QObject*, QEvent* E) override {
      if (E->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(E)->rect());
      return false;
    }
    std::vector<QRect> Rects;
  } paints;
  QApplication::processEvents();
  t.Box->installEventFilter(&paints);
  t.Host->UpdateRect(10, 5, 19, 14);
  QApplication::processEvents();
  t.Box->removeEventFilter(&paints);
  ASSERT_FALSE(paints.Rects.empty());
  EXPECT_EQ(paints.Rects.back(), QRect(10, 5, 10, 10));

  // Without a frame the window is all fill.
  t.Host->SetFrame(TFrameView{});
  EXPECT_EQ(QColor(t.Box->grab().toImage().pixel(3, 3)), fill);
}

// What the window's backing store holds, what the platform puts on screen:
// once the platform has exposed the window, everything pending painted.
QImage BackingStoreOf(QWidget* TopLevel) {
  for (int i = 0; i < 1000 && !(TopLevel->windowHandle() && TopLevel->windowHandle()->isExposed()); ++i)
    QApplication::processEvents();
  QApplication::processEvents();
  return QApplication::primaryScreen()->grabWindow(TopLevel->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The pattern's colour at frame pixel (X, Y).
QRgb PatternAt(int32_t X, int32_t Y) { return qRgb(uint8_t(100 + X + Y), uint8_t(Y * 7), uint8_t(X * 5)); }

TEST(PaintBoxWidget, OnTheBackingStoreOnlyTheAskedRectangleIsRepaintedAndWidgetsAboveStayWhole) {
  // The box at an offset on its parent, a sibling lying over part of it.
  QWidget parent;
  parent.resize(90, 70);
  auto host = PaintBoxWidget::MakePaintBox(&parent);
  QWidget* box = BoxWindowOf(&parent);
  box->setGeometry(7, 5, 60, 40);
  auto* above = new QWidget(&parent);
  above->setAutoFillBackground(true);
  QPalette pal = above->palette();
  pal.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
  above->setPalette(pal);
  above->setGeometry(40, 10, 20, 15);  // box pixels (33..52, 5..19)
  TRecorder rec;
  host->SetListener(&rec);
  parent.show();
  const int32_t w = 41, h = 30;
  std::vector<uint8_t> bits = ShowPattern(*host, w, h, 5);

  const QImage first = BackingStoreOf(&parent);
  const QRgb fill = box->palette().window().color().rgb();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const QRgb expect = x >= 33 && x <= 52 && y >= 5 && y <= 19 ? qRgb(0x12, 0x34, 0x56)
                          : x < w && y < h                         ? PatternAt(x, y)
                                                                   : fill;
      ASSERT_EQ(first.pixel(7 + x, 5 + y), expect) << x << "," << y;
    }

  // New pixels everywhere, one rectangle asked for: only it changes.
  for (uint8_t& b : bits) b = static_cast<uint8_t>(255 - b);
  host->UpdateRect(10, 8, 39, 12);  // partly under the sibling
  const QImage second = BackingStoreOf(&parent);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool asked = x >= 10 && x <= 39 && y >= 8 && y <= 12 && !(x >= 33 && y <= 19);
      const QRgb old = first.pixel(7 + x, 5 + y);
      const QRgb expect = asked ? qRgb(255 - qRed(old), 255 - qGreen(old), 255 - qBlue(old)) : old;
      ASSERT_EQ(second.pixel(7 + x, 5 + y), expect) << x << "," << y;
    }
  host.reset();
}

TEST(PaintBoxWidget, EveryTargetShowsTheSamePixels) {
  // The window widens its rows straight onto 32-bit images it maps onto
  // one to one, and draws through Qt everywhere else: each way, the same
  // frame at the same place.
  TBoxOnParent t(60, 40);
  const int32_t w = 41, h = 30;
  const std::vector<uint8_t> bits = ShowPattern(*t.Host, w, h, 7);
  const QRgb fill = t.Box->palette().window().color().rgb();
  const QRgb marker = qRgb(1, 2, 3);
  struct Case {
    QImage::Format Format;
    QPoint Offset;
    int Scale;
  } cases[] = {
      {QImage::Format_RGB32, {5, 7}, 1},
      {QImage::Format_ARGB32_Premultiplied, {0, 0}, 1},
      {QImage::Format_ARGB32, {-3, 2}, 1},
      {QImage::Format_RGB888, {3, 2}, 1},
      {QImage::Format_RGB32, {0, 0}, 2},
  };
  for (const Case& c : cases) {
    QImage target(90 * c.Scale, 60 * c.Scale, c.Format);
    target.fill(marker);
    {
      QPainter p(&target);
      p.scale(c.Scale, c.Scale);
      t.Box->render(&p, c.Offset);
    }
    const QImage got = target.convertToFormat(QImage::Format_RGB32);
    for (int y = -10; y < 50; ++y)
      for (int x = -10; x < 70; ++x) {
        const int tx = (c.Offset.x() + x) * c.Scale + c.Scale - 1, ty = (c.Offset.y() + y) * c.Scale + c.Scale - 1;
        if (!got.rect().contains(tx, ty)) continue;
        const bool inBox = x >= 0 && x < 60 && y >= 0 && y < 40;
        const QRgb expect = !inBox ? marker : x < w && y < h ? PatternAt(x, y) : fill;
        ASSERT_EQ(got.pixel(tx, ty), expect) << c.Format << " " << x << "," << y;
      }
  }
}

TEST(PaintBoxWidget, TabletEventsAreQueuedWhileEnabledAndLeftUnaccepted) {
  TBoxOnParent t;
  ITabletSource* source = t.Host->TabletSource();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->Available());
  const QPointingDevice pen("pen", 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  auto sendTablet = [&](QPointF Pos, QPointF Global, double Pressure) {
    QTabletEvent e(QEvent::TabletMove, &pen, Pos, Global, Pressure, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::NoButton,
                   Qt::LeftButton);
    QApplication::sendEvent(t.Box, &e);
    return e.isAccepted();
  };

  TTabletPacket p;
  EXPECT_FALSE(sendTablet({1, 2}, {301.25, 402.5}, 0.5));  // never accepted: Qt follows with the mouse event
  EXPECT_FALSE(source->TakePacket(p));                       // not enabled: nothing kept
  source->SetEnabled(true);
  EXPECT_FALSE(sendTablet({1, 2}, {301.25, 402.5}, 0.5));
  EXPECT_FALSE(sendTablet({3, 4}, {303, 404}, 0.75));
  ASSERT_TRUE(source->TakePacket(p));
  EXPECT_EQ(p.X, 301.25);
  EXPECT_EQ(p.Y, 402.5);
  EXPECT_DOUBLE_EQ(p.Pressure, 0.5);
  EXPECT_EQ(p.PressureMin, 0);
  EXPECT_EQ(p.PressureMax, 1);
  ASSERT_TRUE(source->TakePacket(p));
  EXPECT_DOUBLE_EQ(p.Pressure, 0.75);
  EXPECT_FALSE(source->TakePacket(p));
  // Disabling drops what waits.
  sendTablet({1, 1}, {1, 1}, 0.1);
  source->SetEnabled(false);
  source->SetEnabled(true);
  EXPECT_FALSE(source->TakePacket(p));
  // A queue nobody drains keeps the newest packets only.
  for (int i = 0; i < 3000; ++i) sendTablet({0, 0}, {double(i), 0}, 0.2);
  int n = 0;
  double first = -1;
  while (source->TakePacket(p)) {
    if (n++ == 0) first = p.X;
  }
  EXPECT_LE(n, 1024);
  EXPECT_GT(n, 0);
  EXPECT_EQ(first, 3000 - n);
  EXPECT_TRUE(t.Rec.Events.empty());  // tablet events make no pointer events by themselves
}

TEST(PaintBoxWidget, AFaultOfTheListenerStopsInTheWindowAndIsReported) {
  TBoxOnParent t;
  t.Rec.Hook = [] { throw std::runtime_error("boom"); };
  EXPECT_NO_THROW(Send(t.Box, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  t.Rec.Hook = [] { throw 42; };
  EXPECT_NO_THROW(Send(t.Box, QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  EXPECT_EQ(t.Rec.Faults, (std::vector<std::string>{"mouse press: boom", "mouse release: unknown error"}));
}

TEST(PaintBoxWidget, HostsAndParentsMayGoInEitherOrder) {
  {  // The parent goes first: the host is left without a window and does nothing.
    auto parent = std::make_unique<QWidget>();
    TRecorder rec;
    auto host = PaintBoxWidget::MakePaintBox(parent.get());
    host->SetListener(&rec);
    parent->show();
    parent.reset();
    EXPECT_EQ(host->Width(), 0);
    double x = 0, y = 0;
    EXPECT_FALSE(host->ScreenOrigin(x, y));
    EXPECT_FALSE(host->ClientToDesktop(1, 1, x, y));
    uint8_t px[4] = {};
    host->SetFrame(TFrameView{px, 1, 1, 4});
    host->UpdateRect(0, 0, 0, 0);
    host->SetRepeatTimer(true);
    host->AlignToClient();
    host.reset();
  }
  {  // The host goes first: its window goes with it.
    QWidget parent;
    auto host = PaintBoxWidget::MakePaintBox(&parent);
    ASSERT_NE(BoxWindowOf(&parent), nullptr);
    host.reset();
    EXPECT_EQ(BoxWindowOf(&parent), nullptr);
  }
  {  // The host goes from inside its window's own event handler.
    TBoxOnParent t;
    t.Rec.Hook = [&t] { t.Host.reset(); };
    Send(t.Box, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(t.Host, nullptr);
    ASSERT_NE(BoxWindowOf(t.Parent.get()), nullptr);  // still inside its handler then
    EXPECT_FALSE(BoxWindowOf(t.Parent.get())->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(BoxWindowOf(t.Parent.get()), nullptr);
  }
}

TEST(PaintBoxWidget, ControlHostAlignsItsBoxesBeforeReportingTheResize) {
  auto control = std::make_unique<QWidget>();
  control->resize(200, 100);
  auto host = PaintBoxWidget::MakeControlHost(control.get());
  TRecorder rec;
  auto box = host->NewPaintBox();
  box->SetListener(&rec);
  box->AlignToClient();
  control->show();
  EXPECT_EQ(box->Width(), 200);
  EXPECT_EQ(box->Height(), 100);

  std::vector<int32_t> seen;
  host->SetOnResized([&] { seen.push_back(box->Width()); });
  rec.Calls.clear();
  control->resize(300, 120);
  EXPECT_EQ(seen, std::vector<int32_t>{300});
  EXPECT_EQ(rec.Calls, std::vector<std::string>{"resize 300x120"});
  box->SetBoxSize(10, 10);  // aligned: the control decides
  EXPECT_EQ(box->Width(), 300);

  // A handler that raises is stopped there.
  host->SetOnResized([] { throw std::runtime_error("resize fault"); });
  EXPECT_NO_THROW(control->resize(310, 120));
  host->SetOnResized(nullptr);
  control->resize(320, 120);

  // The control goes first: the host makes boxes without windows.
  box.reset();
  control.reset();
  auto orphan = host->NewPaintBox();
  EXPECT_EQ(orphan->Width(), 0);
  host->SetOnResized([] {});
  orphan.reset();
  host.reset();
}
