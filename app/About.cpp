/*
 * Builds a small modal dialog in its constructor, icon and two text lines above a button row, and
 * fills in the version text when the box is shown. The widgets and layouts belong to the dialog
 * through Qt's parent links, so nothing is deleted by hand.
 */
#include "app/About.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AboutBox");
  setWindowTitle(QStringLiteral("バージョン情報"));
  setModal(true);
  auto* col = new QVBoxLayout(this);
  // No parent is given here; col->addLayout below makes the dialog's layout own this one.
  auto* row = new QHBoxLayout;
  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setPixmap(QIcon(QStringLiteral(":/quelda/quelda.svg")).pixmap(32, 32));
  row->addWidget(ProgramIcon);
  auto* texts = new QVBoxLayout;
  ProductName = new QLabel(QStringLiteral("QUELDA"), this);
  ProductName->setObjectName("ProductName");
  QFont big = ProductName->font();
  big.setBold(true);
  ProductName->setFont(big);
  Version = new QLabel(this);
  Version->setObjectName("Version");
  texts->addWidget(ProductName);
  texts->addWidget(Version);
  row->addLayout(texts, 1);
  col->addLayout(row);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(this);
  Button1->setObjectName("Button1");
  Button1->setFixedSize(8, 8);
  Button1->hide();
  buttons->addWidget(Button1);
  // The stretch takes the spare width and so pushes OK to the right edge.
  buttons->addStretch(1);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  buttons->addWidget(OKButton);
  col->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* Event) {
  Version->setText(QStringLiteral("ver.1.00"));
  QDialog::showEvent(Event);
}
