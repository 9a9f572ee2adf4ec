// The on-screen viewport on a real window under the offscreen platform: Qt
// events synthesized with QTest and constructed by hand (a tablet event, enter
// and leave) reach the items as pointer messages, and the window shows what
// the items painted, also after the control was resized; a whole repaint,
// painted straight into the box's frame, shows what a paint in a buffer of
// the viewport's own, copied in, shows; and the item view on a real
// control, panned, zoomed and switched between modes; and a scene repainted
// after each change of its world-pass items shows what a whole paint of the
// same scene made anew shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "items/Quelda.h"
#include "items/SimpleQueldePbox.h"
#include "items/SimpleQueldeView.h"
#include "items/SimpleQueldeFrame.h"
#include "platform/PaintBoxWidget.h"
#include "tests/items/ScreenKit.h"
#include "tests/support/WidgetApp.h"

using namespace PointerInput;

namespace {

struct TGot {
  uint8_t Kind;
  bool Secondary, Primary;
  double X, Y;
  float Pressure;
  uint8_t Shift;
};

// A panel with a viewport (blue background) of a grey root and a red item at
// (20, 10), 30 x 20.
struct TWindowScene {
  TWindowScene() {
    Panel = std::make_unique<QWidget>();
    Panel->resize(160, 120);
    Control = PaintBoxWidget::MakeControlHost(Panel.get());
    Screen = std::make_unique<TPboxEx>(*Control);
    Screen->PaintBox->AlignToClient();
    Screen->FitMode = 0;
    Screen->SetBackColor(0xFF0000);  // blue
    Root = TQuelda::New();
    Root->SetSize(400, 300);
    Root->SetColor(0x808080);
    Root->SetOpacity(1);
    Item = Root->NewChild<TQuelda>("");
    Item->SetPosF(20, 10);
    Item->SetSizeF(30, 20);
    Item->SetColor(0x0000FF);  // red
    Item->SetOpacity(1);
    Item->GrabsPointer = true;
    Item->OnPointing = [this](TQuelda*, TPoint, TPointF PtF, TPointingMsg* M) {
      Got.push_back(TGot{M->Kind, M->SecondaryDown, M->PrimaryDown, PtF.X, PtF.Y, M->Pressure, M->Shift});
    };
    Item->OnEnter = [this](TQuelda*) { Log.push_back("item enter"); };
    Item->OnLeave = [this](TQuelda*) { Log.push_back("item leave"); };
    Screen->OnMouseEnter = [this](TPboxEx*) { Log.push_back("enter"); };
    Screen->OnMouseLeave = [this](TPboxEx*) { Log.push_back("leave"); };
    Screen->SetRoot(Root.get());
    Panel->show();
    Box = Panel->findChild<QWidget*>(PaintBoxWidget::ObjectName);
  }
  ~TWindowScene() {
    Screen.reset();
    Root.reset();
    Control.reset();
    Panel.reset();
  }
  QImage Shown() const { return Box->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<QWidget> Panel;
  std::unique_ptr<IControlHost> Control;
  std::unique_ptr<TPboxEx> Screen;
  TQueldaPtr Root;
  TQuelda* Item = nullptr;
  QWidget* Box = nullptr;
  std::vector<TGot> Got;
  std::vector<std::string> Log;
};

// A viewport that paints in a buffer of its own, one pixel beyond the box
// on every side, and copies what it painted into a frame of the box's
// size: the way the window's viewport painted before it painted in its
// frame, and still paints a part of the box.
class TCopyingScreen : public TOnScreen {
public:
  TCopyingScreen() { FitMode = 0; }
  void SetSize(int32_t W, int32_t H) override {
    TOnScreen::SetSize(W, H);
    Frame.SetSize(Width, Height);
  }
  TRect GetClientRect() const override { return TRect{-1, -1, Width + 1, Height + 1}; }
  void Present(TPixelMapRGB& Buffer, const TRect& R) override {
    TRect written;
    SimpleQuelde::CopyPresented(Frame, Buffer, R, written);
  }
  TPixelMapRGB Frame;
};

// A root of 400 x 300 with what shows a misplaced or mis-sampled pixel: a
// pattern, boxes at fractions of a unit (one half opaque), screen-pass dots
// and a view target at a fraction.
// Target is the view target.
TQueldaPtr MakeBusyRoot(TQuelda*& Target) {
  TQueldaPtr root = TQuelda::New();
  root->SetSize(400, 300);
  root->SetColor(0x808080);
  root->SetOpacity(1);
  AddBox<TPatternItem>(root, 3.25, 4.5, 190.5, 130.75)->SetOpacity(1);
  AddBox(root, 60.4, 90.7, 77.3, 41.9, 0x2040E0)->SetOpacity(0.5f);
  AddBox(root, 150.6, 20.2, 13.1, 170.8, 0x10C030)->SetOpacity(1);
  AddBox<TScreenPassItem>(root, 17.3, 150.9, 4, 4, 0x0000FF)->SetOpacity(1);
  Target = AddBox<TScreenPassItem>(root, 140.5, 101.2, 4, 4, 0xFFFF00);
  Target->SetOpacity(1);
  return root;
}

void Move(QWidget* W, QPointF Pos, Qt::MouseButtons Buttons) {
  QMouseEvent e(QEvent::MouseMove, Pos, W->mapToGlobal(Pos), Qt::NoButton, Buttons, Qt::NoModifier);
  QApplication::sendEvent(W, &e);
}

} // namespace

TEST(PaintBoxWindow, QtEventsReachTheItemsAndTheWindowShowsWhatTheyPainted) {
  TWindowScene s;
  ASSERT_NE(s.Box, nullptr);
  EXPECT_EQ(s.Screen->Width, 160);
  EXPECT_EQ(s.Screen->Height, 120);

  // Shown: the root's grey, the red item where it lies.
  QImage shown = s.Shown();
  ASSERT_EQ(shown.size(), QSize(160, 120));
  EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(shown.pixel(20, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(49, 29) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(50, 30) & 0xFFFFFF, 0x808080u);

  // Enter, a press on the item with Ctrl, a drag out of it (it keeps the
  // mouse), the release, leave.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), s.Box->mapToGlobal(QPointF(1, 1)));
  QApplication::sendEvent(s.Box, &enter);
  Move(s.Box, QPointF(25, 15), Qt::NoButton);
  QTest::mousePress(s.Box, Qt::LeftButton, Qt::ControlModifier, QPoint(26, 16));
  Move(s.Box, QPointF(90, 70), Qt::LeftButton);
  QTest::mouseRelease(s.Box, Qt::LeftButton, Qt::NoModifier, QPoint(91, 71));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(s.Box, &leave);

  ASSERT_EQ(s.Got.size(), 4u);
  const TGot expect[] = {{1, false, false, 5, 5, 1.0f, 0},
                         {0, false, true, 6, 6, 1.0f, ssLeft | ssCtrl},
                         {1, false, true, 70, 60, 1.0f, ssLeft},
                         {2, false, true, 71, 61, 1.0f, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.Got[i].Kind, expect[i].Kind) << i;
    EXPECT_EQ(s.Got[i].Primary, expect[i].Primary) << i;
    EXPECT_EQ(s.Got[i].Secondary, expect[i].Secondary) << i;
    EXPECT_EQ(s.Got[i].X, expect[i].X) << i;  // item coordinates
    EXPECT_EQ(s.Got[i].Y, expect[i].Y) << i;
    EXPECT_EQ(s.Got[i].Pressure, expect[i].Pressure) << i;
    EXPECT_EQ(s.Got[i].Shift, expect[i].Shift) << i;
  }
  EXPECT_EQ(s.Log, (std::vector<std::string>{"enter", "item enter", "item leave", "leave"}));
  EXPECT_EQ(s.Screen->HoverItem, nullptr);

  // A double click is a press with the double mark; its release closes it.
  s.Got.clear();
  QTest::mouseDClick(s.Box, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  ASSERT_GE(s.Got.size(), 1u);
  bool doubled = false;
  for (const TGot& g : s.Got) doubled |= g.Kind == 0 && (g.Shift & ssDouble) != 0;
  EXPECT_TRUE(doubled);
  EXPECT_EQ(s.Screen->Msg->ButtonState, 1);
  QTest::mouseRelease(s.Box, Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  EXPECT_EQ(s.Screen->Msg->ButtonState, 0);
}

TEST(PaintBoxWindow, ThePensPointAndPressureComeFromTheTabletEventBeforeTheMouseEvent) {
  TWindowScene s;
  const QPointingDevice pen("pen", 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  const QPointF at(40.5, 25.25);
  QTabletEvent tablet(QEvent::TabletPress, &pen, at, s.Box->mapToGlobal(at), 0.625, 0, 0, 0, 0, 0, Qt::NoModifier,
                      Qt::LeftButton, Qt::LeftButton);
  QApplication::sendEvent(s.Box, &tablet);
  EXPECT_FALSE(tablet.isAccepted());
  // What Qt sends next: the mouse event at the whole pixel.
  QTest::mousePress(s.Box, Qt::LeftButton, Qt::NoModifier, QPoint(40, 25));
  ASSERT_EQ(s.Got.size(), 1u);
  EXPECT_EQ(s.Got[0].Kind, 0);
  EXPECT_EQ(s.Got[0].X, 20.5);
  EXPECT_EQ(s.Got[0].Y, 15.25);
  EXPECT_FLOAT_EQ(s.Got[0].Pressure, 0.625f);
  // The mouse alone again.
  QTest::mouseRelease(s.Box, Qt::LeftButton, Qt::NoModifier, QPoint(41, 26));
  ASSERT_EQ(s.Got.size(), 2u);
  EXPECT_EQ(s.Got[1].X, 21);
  EXPECT_EQ(s.Got[1].Pressure, 1.0f);
}

TEST(PaintBoxWindow, AResizedControlIsShownWhole) {
  TWindowScene s;
  s.Panel->resize(300, 200);
  EXPECT_EQ(s.Screen->Width, 300);
  EXPECT_EQ(s.Screen->Height, 200);
  const QImage shown = s.Shown();
  ASSERT_EQ(shown.size(), QSize(300, 200));
  EXPECT_EQ(shown.pixel(299, 199) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(shown.pixel(25, 15) & 0xFFFFFF, 0xFF0000u);

  // Beyond the root, the background colour.
  s.Root->SetSize(250, 150);
  s.Panel->resize(320, 210);
  const QImage wider = s.Shown();
  EXPECT_EQ(wider.pixel(310, 205) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(wider.pixel(100, 100) & 0xFFFFFF, 0x808080u);
}

TEST(PaintBoxWindow, AWholeRepaintInTheFrameShowsWhatABandCopiedInShows) {
  TWindowScene s;
  ASSERT_NE(s.Box, nullptr);
  TQuelda *target = nullptr, *sameTarget = nullptr;
  TQueldaPtr root = MakeBusyRoot(target), same = MakeBusyRoot(sameTarget);
  s.Screen->SetRoot(root.get());
  TCopyingScreen copying;
  copying.SetRoot(same.get());
  copying.SetSize(160, 120);
  copying.SetBackColor(0xFF0000);
  s.Screen->SetViewTarget(target);
  copying.SetViewTarget(sameTarget);
  const TPixelMapRGB& frame = s.Screen->PaintBox->Frame();
  ASSERT_EQ(frame.Width(), 160);
  ASSERT_EQ(frame.Height(), 120);
  // A colour (red in the low byte) as the window shows it.
  const auto Rgb = [](TColor C) { return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF); };
  struct Case {
    double Zoom;
    bool Draft;
  };
  for (const Case c : {Case{1, false}, Case{0.37, false}, Case{0.37, true}, Case{2.5, false}, Case{2.5, true},
                       Case{0.8, false}})
    for (const TPointF at : {TPointF{140.5, 101.2}, TPointF{140.93, 101.07}, TPointF{140.01, 101.99}}) {
      SCOPED_TRACE(testing::Message() << "zoom " << c.Zoom << (c.Draft ? " draft" : "") << ", target at " << at.X
                                      << ", " << at.Y);
      for (TOnScreen* screen : {static_cast<TOnScreen*>(s.Screen.get()), static_cast<TOnScreen*>(&copying)}) {
        screen->SetZoom(c.Zoom);
        screen->SetDraftMode(c.Draft);
        screen->ViewTarget()->SetPosF(at.X, at.Y);
      }
      // Whatever either frame held before must not show through.
      for (TPixelMapRGB* f : {&s.Screen->PaintBox->Frame(), &copying.Frame}) {
        f->SetColorRGB(0x123456);
        f->Clear();
      }
      s.Screen->Paint(s.Screen->GetClientRect());
      copying.Paint(copying.GetClientRect());
      ASSERT_EQ(std::memcmp(frame.Bits(), copying.Frame.Bits(), static_cast<size_t>(frame.Size())), 0);
      const QImage shown = s.Shown();
      ASSERT_EQ(shown.size(), QSize(160, 120));
      for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
          ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, Rgb(copying.Frame.GetPixelRGB(x, y))) << x << ", " << y;
    }
  s.Screen->SetRoot(nullptr);
}

TEST(PaintBoxWindow, TheItemViewPansZoomsAndSwitchesModesOnARealControl) {
  auto panel = std::make_unique<QWidget>();
  panel->resize(320, 240);
  auto view = std::make_unique<TQueldaView>(PaintBoxWidget::MakeControlHost(panel.get()), 2);
  panel->show();
  view->Reset();
  QWidget* box = panel->findChild<QWidget*>(PaintBoxWidget::ObjectName);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size(), QSize(320, 240));
  TQuelda* mat = view->FloatingMat();
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->GetPosF(), (TPointF{160, 120}));
  TQuelda* spot = mat->NewChild<TQuelda>("");
  spot->SetPosF(10, 10);
  spot->SetSizeF(20, 20);
  spot->SetColor(0x00FF00);
  spot->SetOpacity(1);
  spot->Refresh();
  auto shownAt = [&](int X, int Y) { return box->grab().toImage().pixel(X, Y) & 0xFFFFFF; };
  EXPECT_EQ(shownAt(175, 135), 0x00FF00u);
  EXPECT_EQ(shownAt(150, 110), 0xFFFFFFu);

  // A primary drag pans the mat and what is shown.
  QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  Move(box, QPointF(60, 80), Qt::LeftButton);
  QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(60, 80));
  EXPECT_EQ(mat->GetPosF(), (TPointF{120, 100}));
  EXPECT_EQ(shownAt(135, 115), 0x00FF00u);
  EXPECT_EQ(shownAt(175, 135), 0xFFFFFFu);

  // A secondary drag of 64 pixels up doubles the zoom.
  QTest::mousePress(box, Qt::RightButton, Qt::NoModifier, QPoint(140, 120));
  Move(box, QPointF(140, 56), Qt::RightButton);
  QTest::mouseRelease(box, Qt::RightButton, Qt::NoModifier, QPoint(140, 56));
  EXPECT_DOUBLE_EQ(view->Screen->Zoom, 2.0);

  // Fixed mode: the mat at the origin at zoom 1.
  view->SetMode(0);
  EXPECT_EQ(view->Screen->Zoom, 1.0);
  EXPECT_EQ(shownAt(15, 15), 0x00FF00u);
  EXPECT_EQ(shownAt(35, 35), 0xFFFFFFu);

  // The control's resize reaches the view.
  panel->resize(400, 300);
  EXPECT_EQ(view->Screen->Width, 400);
  EXPECT_EQ(box->size(), QSize(400, 300));

  // The control may go before the view.
  panel.reset();
  view->Reset();
  view.reset();
}

// The world-scale pass keeps the walk of a ring between repaints while the
// scene stands: after every kind of change of the items it walks (moved,
// resized, hidden, shown, z changed, added, removed, one covering all and
// gone again), among screen-pass dots that stay, a repaint in the window
// shows what a whole paint of the same scene built anew shows, at zoom 1
// and in the sampled pass below it.
TEST(PaintBoxWindow, ARepaintAfterTheWorldItemsChangeShowsWhatAWholePaintOfTheSceneAnewShows) {
  TWindowScene s;
  ASSERT_NE(s.Box, nullptr);
  // The busy scene (its view target left unused) with more screen-pass
  // dots.
  const auto build = [] {
    TQuelda* target = nullptr;
    TQueldaPtr root = MakeBusyRoot(target);
    for (int32_t i = 0; i < 40; ++i)
      AddBox<TScreenPassItem>(root, 4.0 + (i % 10) * 15.5, 6.0 + (i / 10) * 27.25, 4, 4, 0x00FFFF)->SetOpacity(1);
    return root;
  };
  // The world-pass items in the order build made them.
  const auto world = [](TQuelda* Root) {
    std::vector<TQuelda*> items;
    for (TQuelda* q = Root->FirstChild(); q; q = q->NextSibling())
      if (!q->ScreenPass) items.push_back(q);
    return items;
  };
  using TChange = std::function<void(TQuelda*)>;
  const std::vector<std::pair<const char*, TChange>> changes = {
      {"moved", [&](TQuelda* R) { world(R)[1]->SetPosF(20.3, 70.6); }},
      {"resized", [&](TQuelda* R) { world(R)[2]->SetSizeF(40.2, 30.9); }},
      {"hidden", [&](TQuelda* R) { world(R)[0]->SetVisible(false); }},
      {"shown", [&](TQuelda* R) { world(R)[0]->SetVisible(true); }},
      {"z raised", [&](TQuelda* R) { world(R)[0]->SetZOrder(5); }},
      {"added", [](TQuelda* R) { AddBox(R, 30.5, 10.25, 50, 40, 0xE02040)->SetOpacity(1); }},
      {"removed", [&](TQuelda* R) { TQuelda::DeleteItem(world(R)[1]); }},
      {"covering all", [](TQuelda* R) { AddBox(R, -10, -10, 500, 400, 0x3060A0)->SetOpacity(1); }},
      {"covering gone", [&](TQuelda* R) { TQuelda::DeleteItem(world(R).back()); }},
      {"moved again", [&](TQuelda* R) { world(R)[0]->SetPosF(50.75, 30.5); }},
  };
  for (const double zoom : {1.0, 0.37}) {
    TQueldaPtr root = build();
    s.Screen->SetRoot(root.get());
    s.Screen->SetZoom(zoom);
    s.Screen->Paint(s.Screen->GetClientRect());
    for (size_t k = 0; k < changes.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", " << changes[k].first);
      changes[k].second(root.get());
      // All the window shows (the covering item passes the root's edges).
      s.Screen->InvalidateRect(TRect{-100, -100, 1000, 1000});
      s.Screen->Update();
      // The same scene built anew, every change so far made on it, painted
      // whole in a buffer of its own.
      TQueldaPtr fresh = build();
      for (size_t j = 0; j <= k; ++j) changes[j].second(fresh.get());
      TCopyingScreen whole;
      whole.SetRoot(fresh.get());
      whole.SetSize(160, 120);
      whole.SetBackColor(0xFF0000);
      whole.SetZoom(zoom);
      whole.Paint(whole.GetClientRect());
      ASSERT_TRUE(SamePixels(s.Screen->PaintBox->Frame(), whole.Frame));
    }
    s.Screen->SetRoot(nullptr);
  }
}
