#pragma once
// TAboutBox (unit About): the version box "バージョン情報": the program's
// icon, the product label, the version label and OK. The version label
// reads "ver.1.00" whenever the box is shown. A small button kept hidden
// does nothing.

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
public:
  explicit TAboutBox(QWidget* Parent = nullptr);

  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* Button1 = nullptr;  // hidden, no action

protected:
  void showEvent(QShowEvent* Event) override;
};
