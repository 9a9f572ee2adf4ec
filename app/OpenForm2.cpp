/*
 * Builds the splash window in its constructor, leaving the version label empty until showEvent
 * fills it in, just before the window appears.
 */
#include "app/OpenForm2.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

TOpening2::TOpening2() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
  setObjectName("Opening2");
  setFixedSize(310, 53);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(QStringLiteral(":/quelda/quelda.svg")).pixmap(32, 32));
  row->addWidget(icon);
  ProductName = new QLabel(QStringLiteral("QUELDA"), this);
  QFont big = ProductName->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  ProductName->setFont(big);
  row->addWidget(ProductName, 1);
  Version = new QLabel(this);
  row->addWidget(Version);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // move() sets the top left corner, so half the window is taken off the centre of the area: for
    // 1920 x 1080 at the origin, (959, 539) - (154, 26) = (805, 513). Without a primary screen the
    // position is left to the system.
    move(area.center() - rect().center());
  }
}

void TOpening2::showEvent(QShowEvent* Event) {
  Version->setText(QStringLiteral("version 1.00"));
  QWidget::showEvent(Event);
}
