#pragma once
// A real top-level window for tests of layers that may not name Qt
// themselves (their tests include this header instead): its control host,
// clicks and drags sent to the paint box window on it as Qt mouse events,
// and a grab of what the box shows. Include tests/support/WidgetApp.h too,
// so that the application exists before the first window.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/PaintBoxHost.h"
#include "platform/PaintBoxWidget.h"

namespace TestWindow {

class TWindow {
public:
  TWindow(int32_t W, int32_t H) : FWidget(std::make_unique<QWidget>()) {
    FWidget->resize(W, H);
    FWidget->show();
  }
  // A control host over the window (the view made on it owns the host).
  std::unique_ptr<IControlHost> Host() { return PaintBoxWidget::MakeControlHost(FWidget.get()); }
  // The paint box window a view made on it; nil before.
  QWidget* Box() const { return FWidget->findChild<QWidget*>(PaintBoxWidget::ObjectName); }
  // A press and release of the left or right button at (X, Y) of the box.
  void Click(int32_t X, int32_t Y, bool Left = true) {
    QTest::mouseClick(Box(), Left ? Qt::LeftButton : Qt::RightButton, Qt::NoModifier, QPoint(X, Y));
  }
  // A left-button drag from (X0, Y0) to (X1, Y1) of the box: a press, Steps
  // moves along the straight line and a release.
  void Drag(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t Steps = 10) {
    QTest::mousePress(Box(), Qt::LeftButton, Qt::NoModifier, QPoint(X0, Y0));
    for (int32_t i = 1; i <= Steps; ++i)
      QTest::mouseMove(Box(), QPoint(X0 + (X1 - X0) * i / Steps, Y0 + (Y1 - Y0) * i / Steps));
    QTest::mouseRelease(Box(), Qt::LeftButton, Qt::NoModifier, QPoint(X1, Y1));
  }
  // The window resized as a user or a window manager would, its events
  // handled.
  void Resize(int32_t W, int32_t H) {
    FWidget->resize(W, H);
    QApplication::processEvents();
  }
  // The colour (red in the lowest byte) the box shows at (X, Y).
  uint32_t ShownAt(int32_t X, int32_t Y) const {
    const QRgb c = Box()->grab().toImage().pixel(X, Y);
    return static_cast<uint32_t>(qRed(c)) | (static_cast<uint32_t>(qGreen(c)) << 8) |
           (static_cast<uint32_t>(qBlue(c)) << 16);
  }

private:
  std::unique_ptr<QWidget> FWidget;
};

} // namespace TestWindow
