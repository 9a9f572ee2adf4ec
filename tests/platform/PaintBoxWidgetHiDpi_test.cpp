// The paint box window on a screen of two device pixels per logical pixel:
// sizes, pointer points, the screen origin of tablet packets and the shown
// frame are all in device pixels, so a frame the size the box reports fills
// the window pixel for pixel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/PaintBoxWidget.h"
#include "tests/support/WidgetApp.h"

namespace {

// Before the application is made (the test environment makes it).
const bool ScaleSet = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

struct TRecorder : IPaintBoxListener {
  void PointerEvent(const TPointerEvent& E) override { Events.push_back(E); }
  void PointerEnter() override {}
  void PointerLeave() override {}
  void Resized(int32_t W, int32_t H) override { Size = {W, H}; }
  void Shown() override {}
  void RepeatTick() override {}
  void Fault(std::string_view, std::string_view) noexcept override {}
  std::vector<TPointerEvent> Events;
  std::pair<int32_t, int32_t> Size;
};

} // namespace

TEST(PaintBoxWidgetHiDpi, WorksInDevicePixels) {
  ASSERT_TRUE(ScaleSet);
  QWidget parent;
  parent.resize(50, 40);
  parent.move(30, 20);
  auto host = PaintBoxWidget::MakePaintBox(&parent);
  QWidget* box = parent.findChild<QWidget*>(PaintBoxWidget::ObjectName);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->devicePixelRatioF(), 2.0);
  TRecorder rec;
  host->SetListener(&rec);
  host->AlignToClient();
  parent.show();
  EXPECT_EQ(host->Width(), 100);
  EXPECT_EQ(host->Height(), 80);
  EXPECT_EQ(rec.Size, std::make_pair(100, 80));

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10.5, 5), box->mapToGlobal(QPointF(10.5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
  ASSERT_EQ(rec.Events.size(), 1u);
  EXPECT_EQ(rec.Events[0].X, 21);
  EXPECT_EQ(rec.Events[0].Y, 10);

  double x = 0, y = 0;
  ASSERT_TRUE(host->ScreenOrigin(x, y));
  EXPECT_EQ(x, box->mapToGlobal(QPointF(0, 0)).x() * 2);
  // Menus are placed in logical pixels: device (20, 10) is logical (10, 5).
  double dx = 0, dy = 0;
  ASSERT_TRUE(host->ClientToDesktop(20, 10, dx, dy));
  EXPECT_EQ(dx, box->mapToGlobal(QPointF(10, 5)).x());
  EXPECT_EQ(dy, box->mapToGlobal(QPointF(10, 5)).y());

  // A frame of 100 x 80 device pixels, each column its own colour.
  std::vector<uint8_t> bits(100 * 80 * 3);
  for (int32_t py = 0; py < 80; ++py)
    for (int32_t px = 0; px < 100; ++px) {
      uint8_t* p = &bits[(static_cast<size_t>(py) * 100 + px) * 3];
      p[0] = static_cast<uint8_t>(px * 2);
      p[1] = static_cast<uint8_t>(py * 3);
      p[2] = 7;
    }
  host->SetFrame(TFrameView{bits.data(), 100, 80, 300});
  const QImage shown = box->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(100, 80));
  for (int py = 0; py < 80; ++py)
    for (int px = 0; px < 100; ++px) {
      const QRgb c = shown.pixel(px, py);
      ASSERT_EQ(qBlue(c), px * 2) << px << "," << py;
      ASSERT_EQ(qGreen(c), py * 3) << px << "," << py;
    }
  host.reset();
}
