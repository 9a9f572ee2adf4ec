#pragma once
// TOpening2 (unit OpenForm2): the splash shown while the program starts: a
// small black borderless window, centred and on top, with the program's
// icon, the product label "QUELDA" and the version label.

#include <QWidget>

class QLabel;

class TOpening2 : public QWidget {
public:
  TOpening2();

  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;

protected:
  // The version label reads "version 1.00".
  void showEvent(QShowEvent* Event) override;
};
