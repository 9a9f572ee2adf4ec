/*
 * Maps cursor numbers to Qt cursors and shows them as the application's override cursor. Set
 * stores the number, then Make looks for a picture registered under it and falls back to the
 * standard shape from ShapeOf. Register fills that picture map from decoded resources, so it has
 * to run before the Set that should show the picture.
 */
#include "platform/Cursors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <map>
#include <string>

#include "platform/Resources.h"

namespace Cursors {

namespace {

Qt::CursorShape ShapeOf(TCursor C) {
  switch (C) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

class TQtHost : public THost {
public:
  TCursor Current() const override { return FCurrent; }

  void Set(TCursor Cursor) override {
    FCurrent = Cursor;
    // The number is stored before this check, so saving and restoring through Current still works
    // without a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (Cursor == crDefault) {
      if (FOverride) QGuiApplication::restoreOverrideCursor();
      FOverride = false;
      return;
    }
    const QCursor cursor = Make(Cursor);
    // Qt keeps override cursors on a stack. Changing the top one keeps our single entry, so one
    // restore takes it down; if the stack was emptied elsewhere, a new entry is pushed.
    if (FOverride && QGuiApplication::overrideCursor()) {
      QGuiApplication::changeOverrideCursor(cursor);
    } else {
      QGuiApplication::setOverrideCursor(cursor);
      FOverride = true;
    }
  }

  bool Register(TCursor Id, std::string_view ResourceName, int32_t HotX, int32_t HotY) override {
    std::string bytes;
    if (!Resources::Find(ResourceName, bytes)) return false;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<qsizetype>(bytes.size())))
      return false;
    FPictures[Id] = TPicture{std::move(image), HotX, HotY};
    return true;
  }

private:
  struct TPicture {
    QImage Image;
    int32_t HotX = 0;
    int32_t HotY = 0;
  };

  QCursor Make(TCursor C) const {
    const auto it = FPictures.find(C);
    // A registered picture wins over the standard shape, even for a negative number. A positive
    // number without a picture, such as 20, gets the arrow.
    if (it == FPictures.end()) return QCursor(ShapeOf(C));
    return QCursor(QPixmap::fromImage(it->second.Image), it->second.HotX, it->second.HotY);
  }

  TCursor FCurrent = crDefault;
  bool FOverride = false;  // our one override cursor is up
  std::map<TCursor, TPicture> FPictures;
};

TQtHost& QtHost() {
  static TQtHost host;
  return host;
}

THost* g_host = nullptr;

} // namespace

THost& Host() { return g_host ? *g_host : QtHost(); }

void SetHost(THost* AHost) { g_host = AHost; }

} // namespace Cursors
