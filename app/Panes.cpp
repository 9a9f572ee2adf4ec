/*
 * Builds colour-filled panes and reads a splitter's second size; the column pane is the plain pane
 * plus a bare layout.
 */
#include "app/Panes.h"

#include <QColor>
#include <QPalette>
#include <QSplitter>
#include <QVBoxLayout>

namespace Panes {

QWidget* NewPane(QWidget* Parent, const char* Name, uint32_t Color) {
  auto* w = new QWidget(Parent);
  w->setObjectName(QLatin1String(Name));
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  // Bits above the lowest 24 are dropped: 0x0000FF gives QColor(255, 0, 0), pure red.
  pal.setColor(QPalette::Window, QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF));
  w->setPalette(pal);
  return w;
}

QWidget* NewColumnPane(QWidget* Parent, const char* Name, uint32_t Color) {
  QWidget* w = NewPane(Parent, Name, Color);
  BareLayout<QVBoxLayout>(w);
  return w;
}

int SecondSize(const QSplitter* Splitter) {
  const QList<int> sizes = Splitter->sizes();
  return sizes.size() == 2 ? sizes[1] : 0;
}

} // namespace Panes
