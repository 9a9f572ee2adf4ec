/*
 * Makes a read-only text window whose content is replaced on each ShowText call.
 */
#include "app/DebugForm.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TDebugForm::TDebugForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("DebugForm");
  setWindowTitle(QStringLiteral("DebugForm"));
  resize(480, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  column->addWidget(Memo1);
}

void TDebugForm::ShowText(const std::string& Text) {
  Memo1->setPlainText(QString::fromStdString(Text));
  show();
  // A window that is already open may lie behind others, where show() alone would leave it.
  raise();
}
