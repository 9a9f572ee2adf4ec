// Pop-up menus of the platform layer.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <stdexcept>

#include "platform/PopupMenu.h"
#include "tests/support/WidgetApp.h"

namespace {

QMenu* ShownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

} // namespace

// Popup returns at once with the menu up; a command runs when it is chosen,
// from the event loop, and one that raises goes no further.
TEST(PopupMenu, ShowsWithoutWaitingAndRunsTheChosenCommand) {
  auto menu = PopupMenu::NewMenu();
  int first = 0;
  menu->Add("最初", [&] { ++first; });
  menu->Add("", nullptr);
  menu->Add("raises", [] { throw std::runtime_error("command failed"); });
  ASSERT_TRUE(menu->Popup(40, 30));
  QMenu* shown = ShownMenu();
  ASSERT_NE(shown, nullptr);
  const QList<QAction*> actions = shown->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QString::fromUtf8("最初"));
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(first, 0);

  // Refilling the menu while it is up leaves the shown commands alone.
  menu->Clear();
  menu->Add("other", [&] { first += 100; });
  actions[0]->trigger();
  EXPECT_EQ(first, 1);
  actions[2]->trigger();  // caught inside

  // Showing it again takes the old one down.
  ASSERT_TRUE(menu->Popup(0, 0));
  QMenu* again = ShownMenu();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, shown);
  ASSERT_EQ(again->actions().size(), 1);
  again->actions()[0]->trigger();
  EXPECT_EQ(first, 101);
  QCoreApplication::processEvents();
  menu.reset();
  EXPECT_EQ(ShownMenu(), nullptr);
}
