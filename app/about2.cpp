/*
 * Builds the box as a TAboutBox under its own object name.
 */
#include "app/about2.h"

TAboutBox1::TAboutBox1(QWidget* Parent) : TAboutBox(Parent) { setObjectName("AboutBox1"); }
