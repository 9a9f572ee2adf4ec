#pragma once
// The thumbnail view a Qt programmer writes, the peer of the benchmarks of
// opening folders: a QListView in icon mode (a 1280 x 800 window, a grid of
// 270, icons of 256) over a model of the folder's pictures, whose 256-pixel
// thumbnails QImageReader reads with setScaledSize on a thread pool of
// every core, each handed to the view as it comes.

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QThreadPool>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace QtThumbnailView {

// View shown over Model, laid out: the rows its first screen shows.
inline std::vector<int> Show(QListView& View, QStandardItemModel& Model) {
  View.setViewMode(QListView::IconMode);
  View.setGridSize(QSize(270, 270));
  View.setIconSize(QSize(256, 256));
  View.setUniformItemSizes(true);
  View.setModel(&Model);
  View.resize(1280, 800);
  View.show();
  QCoreApplication::processEvents();
  std::vector<int> first;
  const QRect port = View.viewport()->rect();
  for (int i = 0; i < Model.rowCount(); ++i) {
    const QRect r = View.visualRect(Model.index(i, 0));
    if (r.top() > port.bottom()) break;  // the rows run down the view
    if (r.intersects(port)) first.push_back(i);
  }
  return first;
}

// A pool of every core.
inline void UseEveryCore(QThreadPool& Pool) {
  Pool.setMaxThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

// Reads the thumbnail of Path for row Row on Pool; the view sets it as the
// row's icon and calls Came (null image: it did not read) on its own thread.
inline void ReadThumbnail(QThreadPool& Pool, QListView& View, QStandardItemModel& Model, int Row, const QString& Path,
                          const std::function<void(int Row, bool Read)>& Came) {
  Pool.start([&View, &Model, Row, Path, Came] {
    QImageReader reader(Path);
    QSize size = reader.size();
    size.scale(256, 256, Qt::KeepAspectRatio);
    reader.setScaledSize(size);
    const QImage image = reader.read();
    QMetaObject::invokeMethod(
        &View,
        [&Model, Row, image, Came] {
          Model.item(Row)->setIcon(QIcon(QPixmap::fromImage(image)));
          Came(Row, !image.isNull());
        },
        Qt::QueuedConnection);
  });
}

} // namespace QtThumbnailView
