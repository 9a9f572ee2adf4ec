#include "platform/TextRaster.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdlib>

#include "platform/LeakCheck.h"

namespace TextRaster {

namespace {

// The application object made here, when the program has none. It is kept
// for the life of the process and never destroyed: at exit, Qt's own globals
// may already be gone, and destroying it then would crash. Its arguments
// must outlive it.
int AppArgc = 1;
char AppName[] = "quelda";
char* AppArgv[] = {AppName, nullptr};
QGuiApplication* OwnApp = nullptr;

constexpr int64_t MaxMaskPixels = int64_t{1} << 26;  // 64 Mi pixels of text is far beyond any label

} // namespace

bool EnsureGuiApplication() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    OwnApp = new QGuiApplication(AppArgc, AppArgv);
    app = OwnApp;
    // Qt fills its font database from fontconfig on first use, and
    // fontconfig loses a few bytes of its configuration on the way, which
    // the leak check would lay at the door of this application (it is never
    // destroyed). The database is filled now, with the check looking away
    // for that call only.
    const LeakCheck::TLookAway lookAway;
    QFontDatabase::families();
  }
  return qobject_cast<QGuiApplication*>(app) != nullptr;
}

TMask DrawText(int32_t W, int32_t H, int32_t X, int32_t Y, std::string_view Text, int32_t PixelHeight) {
  TMask mask;
  if (W <= 0 || H <= 0 || int64_t{W} * H > MaxMaskPixels) return mask;
  mask.Width = W;
  mask.Height = H;
  mask.Coverage.assign(static_cast<size_t>(W) * H, 0);
  if (PixelHeight < 1 || Text.empty() || !EnsureGuiApplication()) return mask;

  // Drawn in opaque black on a transparent image: the alpha channel is the
  // coverage. (No sub-pixel anti-aliasing happens on a transparent target.)
  QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return mask;
  image.fill(Qt::transparent);
  {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(PixelHeight);
    font.setStyleStrategy(QFont::PreferAntialias);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    const QFontMetrics metrics(font);
    painter.drawText(X, Y + metrics.ascent(),
                     QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
  }
  for (int32_t y = 0; y < H; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uint8_t* out = mask.Coverage.data() + static_cast<size_t>(y) * W;
    for (int32_t x = 0; x < W; ++x) out[x] = static_cast<uint8_t>(qAlpha(row[x]));
  }
  return mask;
}

} // namespace TextRaster
