#include "items/OnScreen.h"

#include "items/QueldaTree.h"

TOnScreen::~TOnScreen() {
  if (HoverItem && HoverItem->HoverScreen == this) HoverItem->HoverScreen = nullptr;
  if (Root && Root->Screen == this) Root->Screen = nullptr;
}

void TOnScreen::SetRoot(TQuelda* Item) {
  if (Item == Root) return;
  if (Root) {
    Root->DetachScreen();
    ClearRoot();
  }
  Root = Item;
  if (Item) Item->Screen = this;
}

void TOnScreen::ClearRoot() {
  if (HoverItem == Root) HoverItem = nullptr;
  Root = nullptr;
}
