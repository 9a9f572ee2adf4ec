#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <cstdio>

namespace Dialogs {

namespace {

QString Q(std::string_view S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The boxes take the application's name as their title ("QUELDA").
QString Title() {
  const QString name = QApplication::applicationDisplayName();
  return name.isEmpty() ? QStringLiteral("QUELDA") : name;
}

class TQtDialogs final : public THost {
public:
  bool Confirm(std::string_view Text) override {
    if (!HaveWidgets()) return false;
    return QMessageBox::question(QApplication::activeWindow(), Title(), Q(Text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  }

  void Warning(std::string_view Text) override {
    if (!HaveWidgets()) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(Text.size()), Text.data());
      return;
    }
    QMessageBox::warning(QApplication::activeWindow(), Title(), Q(Text));
  }

  std::string BrowseFolder(std::string_view Caption, const std::string& Start) override {
    if (!HaveWidgets()) return std::string();
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(Caption), QString::fromStdString(Start))
        .toStdString();
  }

  std::string ChooseFile(std::string_view Caption, std::string_view Filter, const std::string& Start) override {
    if (!HaveWidgets()) return std::string();
    // "Label|*.a;*.b" as Qt writes it: "Label (*.a *.b)".
    QString filter = Q(Filter);
    const qsizetype bar = filter.indexOf('|');
    if (bar >= 0) filter = filter.left(bar) + " (" + filter.mid(bar + 1).replace(';', ' ') + ")";
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(Caption), QString::fromStdString(Start), filter)
        .toStdString();
  }
};

TQtDialogs QtDialogs;
THost* Installed = nullptr;

} // namespace

THost& Host() { return Installed ? *Installed : QtDialogs; }

void SetHost(THost* AHost) { Installed = AHost; }

} // namespace Dialogs
