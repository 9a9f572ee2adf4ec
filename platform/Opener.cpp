#include "platform/Opener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace Opener {

namespace {

class TDesktopOpener final : public THost {
public:
  bool Open(const std::string& Target) override {
    if (!QGuiApplication::instance()) return false;
    const QString t = QString::fromStdString(Target);
    // A path is a local file; anything with a scheme is an address.
    const QUrl url = t.startsWith('/') ? QUrl::fromLocalFile(t) : QUrl(t);
    return QDesktopServices::openUrl(url);
  }
};

TDesktopOpener Desktop;
THost* Installed = nullptr;

} // namespace

THost& Host() { return Installed ? *Installed : Desktop; }

void SetHost(THost* AHost) { Installed = AHost; }

} // namespace Opener
