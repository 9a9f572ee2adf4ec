/*
 * Shows the program's dialogs with Qt widgets, parented to the active window, and turns the
 * answers into plain strings, colours and flags. A call reaches TQtDialogs through Host unless
 * SetHost put another host in its place. Each request checks HaveWidgets before it builds
 * anything, since Qt ends a program that creates a widget without a QApplication. Text goes in and
 * out as UTF-8, and file filters pass through QtFilter first.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace Dialogs {

namespace {

QString Q(std::string_view S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// The cast also fails for a QCoreApplication or QGuiApplication, neither of which can carry
// widgets.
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
    // No is the default button, so pressing Enter at once does not confirm.
    return QMessageBox::question(QApplication::activeWindow(), Title(), Q(Text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  }

  void Warning(std::string_view Text) override {
    if (!HaveWidgets()) {
      // The precision bounds the output because a string_view need not end in a null character.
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
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(Caption), QString::fromStdString(Start),
                                        Q(QtFilter(Filter)))
        .toStdString();
  }

  std::string OpenFile(const TFileDialog& Dialog) override { return RunFileDialog(Dialog, false); }
  std::string SaveFile(const TFileDialog& Dialog) override { return RunFileDialog(Dialog, true); }

  bool InputQuery(std::string_view Caption, std::string_view Prompt, std::string& Value) override {
    if (!HaveWidgets()) return false;
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), Q(Caption), Q(Prompt), QLineEdit::Normal,
                                               QString::fromStdString(Value), &ok);
    if (ok) Value = text.toStdString();
    return ok;
  }

  bool ChooseColor(uint32_t& Color) override {
    if (!HaveWidgets()) return false;
    // Red is the lowest byte: 0x00FF8000 opens as red 0, green 128, blue 255, and is packed the
    // same way afterwards. Bits above the lowest 24 are ignored here and come back as zero.
    const QColor chosen =
        QColorDialog::getColor(QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF), QApplication::activeWindow());
    // Cancel gives an invalid colour; returning here leaves Color as it was.
    if (!chosen.isValid()) return false;
    Color = static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
            static_cast<uint32_t>(chosen.blue()) << 16;
    return true;
  }

  bool ShowForm(TForm& Form) override {
    if (!HaveWidgets()) return false;
    // The dialog lives on the stack and owns the layout and the widgets made below, so the plain
    // pointers in edits and boxes stay valid until this method returns and need no delete.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QString::fromStdString(Form.Name));
    dialog.setWindowTitle(Q(Form.Caption));
    auto* layout = new QFormLayout(&dialog);
    std::vector<QLineEdit*> edits;
    for (const TEdit& e : Form.Edits) {
      auto* edit = new QLineEdit(QString::fromStdString(e.Text), &dialog);
      layout->addRow(Q(e.Label), edit);
      edits.push_back(edit);
    }
    std::vector<QCheckBox*> boxes;
    for (const TCheckBox& c : Form.CheckBoxes) {
      auto* box = new QCheckBox(Q(c.Caption), &dialog);
      box->setChecked(c.Checked);
      box->setEnabled(c.Enabled);
      layout->addRow(box);
      boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Widgets were added in the order of Form's vectors, so index i names the same field in both.
    // Copying only after OK keeps Form unchanged on Cancel.
    for (size_t i = 0; i < edits.size(); ++i) Form.Edits[i].Text = edits[i]->text().toStdString();
    for (size_t i = 0; i < boxes.size(); ++i) Form.CheckBoxes[i].Checked = boxes[i]->isChecked();
    return true;
  }

private:
  static std::string RunFileDialog(const TFileDialog& Dialog, bool Save) {
    if (!HaveWidgets()) return std::string();
    QFileDialog dialog(QApplication::activeWindow(), Q(Dialog.Title), QString::fromStdString(Dialog.Folder),
                       Q(QtFilter(Dialog.Filter)));
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // When saving, Qt asks about an existing file by default, so only the case without a prompt
    // needs an option.
    if (Save && !Dialog.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!Dialog.FileName.empty()) dialog.selectFile(QString::fromStdString(Dialog.FileName));
    if (dialog.exec() != QDialog::Accepted) return std::string();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
  }
};

// Holds no state and touches Qt only inside its methods, so it can be constructed before the
// application object exists.
TQtDialogs QtDialogs;
THost* Installed = nullptr;

} // namespace

std::string QtFilter(std::string_view Filter) {
  const QStringList parts = Q(Filter).split('|');
  if (parts.size() < 2) return std::string(Filter);
  QStringList out;
  // Parts are taken in pairs of label and patterns: "Layouts|*.qld|All|*" gives four parts and
  // becomes "Layouts (*.qld);;All (*)". A last label without patterns is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // A copy, because replace changes the string in place and parts is const.
    QString patterns = parts[i + 1];
    out.push_back(parts[i] + " (" + patterns.replace(';', ' ') + ")");
  }
  return out.join(";;").toStdString();
}

THost& Host() { return Installed ? *Installed : QtDialogs; }

void SetHost(THost* AHost) { Installed = AHost; }

} // namespace Dialogs
