#pragma once
// Pop-up menus at a point of the desktop. Popup returns at once: the menu
// stays up while the event loop runs on (no nested loop inside pointer
// handling, so timers and painting go on), and the command the user
// chooses runs later, from the event loop, as an event of its own. Callers
// that refer to things which may be gone by then hold handles that read nil
// (the items do, items/SimpleQueldeOps.h).
//
// The Qt menu needs the widget application (QApplication); without one
// Popup shows nothing and answers false. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace PopupMenu {

class TMenu {
public:
  virtual ~TMenu() = default;
  // Appends a command; an empty caption appends a separator. A command that
  // raises is caught (and dropped) before it reaches the event loop: wrap
  // it to report its faults.
  virtual void Add(std::string Caption, std::function<void()> OnClick) = 0;
  virtual void Clear() = 0;
  // Shows the menu with its top-left corner at the desktop point (X, Y);
  // false when it cannot be shown.
  virtual bool Popup(int32_t X, int32_t Y) = 0;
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
