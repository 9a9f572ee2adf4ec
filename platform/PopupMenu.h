#pragma once
// Pop-up menus at a point of the desktop. Popup returns at once: the menu
// stays up while the event loop runs on (no nested loop inside pointer
// handling, so timers and painting go on), and the command the user
// chooses runs later, from the event loop, as an event of its own. Callers
// that refer to things which may be gone by then hold handles that read nil
// (the items do, items/SimpleQueldeOps.h).
//
// A menu keeps its items (TItem: caption, name, sub-menu, check mark and
// enabled state); the on-opening hook runs right before every showing and
// may change captions and states through Find, so they tell the state of
// what the menu is opened on. A menu shows its items as they are at that
// moment: changing them while it is up changes nothing of the menu shown.
//
// The Qt menu needs the widget application (QApplication); without one
// Popup shows nothing and answers false. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace PopupMenu {

struct TItem {
  // What Find knows it by; may be empty.
  std::string Name;
  // Empty: a separator.
  std::string Caption;
  // The caption of the sub-menu it sits in (made at its first item); empty:
  // the menu itself.
  std::string SubMenu;
  bool Checkable = false;
  bool Checked = false;
  // A disabled item is shown but cannot be chosen.
  bool Enabled = true;
  // A command that raises is caught (and dropped) before it reaches the
  // event loop: wrap it to report its faults.
  std::function<void()> OnClick;
};

class TMenu {
public:
  virtual ~TMenu() = default;
  // Appends a plain command; an empty caption appends a separator.
  void Add(std::string Caption, std::function<void()> OnClick);
  void AddItem(TItem Item);
  // The first item named Name (not empty), valid until the next Add,
  // AddItem or Clear; nil when there is none.
  TItem* Find(std::string_view Name);
  const std::vector<TItem>& Items() const { return FItems; }
  void Clear() { FItems.clear(); }
  // Runs right before every showing (replaces the one before; empty: none).
  void SetOnPopup(std::function<void()> OnPopup) { FOnPopup = std::move(OnPopup); }
  // The on-opening hook, then the menu with its top-left corner at the
  // desktop point (X, Y); false when it cannot be shown.
  bool Popup(int32_t X, int32_t Y);

protected:
  // Shows Items() as they are now.
  virtual bool Show(int32_t X, int32_t Y) = 0;

private:
  std::vector<TItem> FItems;
  std::function<void()> FOnPopup;
};

// What hosts a screen (a paint box): maps a point of its client area to
// the desktop.
class TControl {
public:
  virtual ~TControl() = default;
  virtual void ClientToScreen(int32_t& X, int32_t& Y) const = 0;
};

// A new Qt pop-up menu.
std::unique_ptr<TMenu> NewMenu();

} // namespace PopupMenu
