// The application cursor of the platform layer.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <vector>

#include "platform/Cursors.h"
#include "tests/support/WidgetApp.h"

namespace {

int OverrideDepth() {
  // How many override cursors are up: take them down, then put them back.
  std::vector<QCursor> taken;
  while (const QCursor* c = QGuiApplication::overrideCursor()) {
    taken.push_back(*c);
    QGuiApplication::restoreOverrideCursor();
  }
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) QGuiApplication::setOverrideCursor(*it);
  return static_cast<int>(taken.size());
}

class TRecordingHost : public Cursors::THost {
public:
  Cursors::TCursor Current() const override { return Now; }
  void Set(Cursors::TCursor C) override {
    Now = C;
    Sets.push_back(C);
  }
  bool Register(Cursors::TCursor, std::string_view, int32_t, int32_t) override { return true; }
  Cursors::TCursor Now = 0;
  std::vector<Cursors::TCursor> Sets;
};

} // namespace

// One override cursor at most, whatever the sets: the default takes it
// down, another cursor changes it.
TEST(Cursors, OneCurrentCursorNeverAStack) {
  ASSERT_TRUE(Cursors::Register(Cursors::crZooming, "ZOOMING", 12, 12));
  ASSERT_TRUE(Cursors::Register(Cursors::crHand2, "HAND2", 16, 16));
  EXPECT_FALSE(Cursors::Register(30, "NO-SUCH-CURSOR", 0, 0));

  Cursors::Set(Cursors::crZooming);
  EXPECT_EQ(Cursors::Current(), Cursors::crZooming);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  const QCursor zoom = *QGuiApplication::overrideCursor();
  EXPECT_EQ(zoom.hotSpot(), QPoint(12, 12));
  const QImage picture = zoom.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(picture.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);       // clear around the glass
  EXPECT_EQ(picture.pixel(12, 12), 0xFF000000u);  // the cross in the middle

  for (Cursors::TCursor c : {Cursors::crHand2, Cursors::crCross, Cursors::crZooming, Cursors::crHand2}) {
    Cursors::Set(c);
    EXPECT_EQ(OverrideDepth(), 1);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(16, 16));
  Cursors::Set(Cursors::crCross);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  Cursors::Set(Cursors::crDefault);
  EXPECT_EQ(OverrideDepth(), 0);
  Cursors::Set(Cursors::crDefault);
  EXPECT_EQ(OverrideDepth(), 0);
  EXPECT_EQ(Cursors::Current(), Cursors::crDefault);

  // An installed host takes every set; the application is left alone.
  TRecordingHost fake;
  Cursors::SetHost(&fake);
  Cursors::Set(Cursors::crHand2);
  EXPECT_EQ(Cursors::Current(), Cursors::crHand2);
  EXPECT_EQ(OverrideDepth(), 0);
  Cursors::SetHost(nullptr);
  EXPECT_EQ(Cursors::Current(), Cursors::crDefault);
  EXPECT_EQ(fake.Sets, std::vector<Cursors::TCursor>{Cursors::crHand2});
}
