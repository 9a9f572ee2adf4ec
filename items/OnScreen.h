#pragma once
// TOnScreen: a viewport that shows one root item. This is the part the item
// tree relies on (root, hover item, the visibility hook); painting, zoom and
// dispatch are built on top of it.

#include <functional>

class TQuelda;

class TOnScreen {
public:
  TOnScreen() = default;
  // Forgets its root and hover item, so that neither keeps a reference to a
  // screen that is gone.
  virtual ~TOnScreen();
  TOnScreen(const TOnScreen&) = delete;
  TOnScreen& operator=(const TOnScreen&) = delete;

  // When Item is not the root: the old root's DetachScreen and ClearRoot;
  // Root := Item; Item's Screen := this.
  virtual void SetRoot(TQuelda* Item);
  // Root := nil (and the hover item when it was the root).
  virtual void ClearRoot();
  void ClearHoverItem() { HoverItem = nullptr; }

  TQuelda* Root = nullptr;
  TQuelda* HoverItem = nullptr;
  // Consulted by the root's IsVisible.
  std::function<void(TQuelda* Item, bool& Visible)> OnQueryVisible;
};
