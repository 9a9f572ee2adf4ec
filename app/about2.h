#pragma once
// TAboutBox1 (unit about2): the version box the program shows from its
// hidden menu item "このプログラムについて(&A)...". It looks and behaves as
// TAboutBox.

#include "app/About.h"

class TAboutBox1 : public TAboutBox {
public:
  explicit TAboutBox1(QWidget* Parent = nullptr);
};
