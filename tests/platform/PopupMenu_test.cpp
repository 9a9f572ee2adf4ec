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

// The on-opening hook sets captions and states just before the menu shows;
// items sit in their sub-menus, a disabled one cannot be chosen, and the
// menu shown keeps the states it opened with.
TEST(PopupMenu, OpeningHookSetsTheStatesTheMenuShowsWithItsSubMenus) {
  auto menu = PopupMenu::NewMenu();
  int chosen = 0;
  bool flag = true;
  PopupMenu::TItem mark;
  mark.Name = "mark";
  mark.Caption = "バイリニア拡大";
  mark.Checkable = true;
  mark.OnClick = [&] { chosen += 1; };
  menu->AddItem(mark);
  PopupMenu::TItem off;
  off.Name = "off";
  off.Caption = "ロック";
  off.Enabled = false;
  off.OnClick = [&] { chosen += 10; };
  menu->AddItem(off);
  for (const char* c : {"0.2", "1.0"}) {
    PopupMenu::TItem sub;
    sub.Caption = c;
    sub.SubMenu = "不透明度";
    sub.OnClick = [&] { chosen += 100; };
    menu->AddItem(sub);
  }
  menu->SetOnPopup([&] {
    menu->Find("mark")->Checked = flag;
    menu->Find("off")->Caption = flag ? "on" : "off";
  });
  EXPECT_EQ(menu->Find(""), nullptr);
  EXPECT_EQ(menu->Find("none"), nullptr);

  ASSERT_TRUE(menu->Popup(10, 10));
  QMenu* shown = ShownMenu();
  ASSERT_NE(shown, nullptr);
  const QList<QAction*> actions = shown->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[0]->isCheckable());
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_EQ(actions[1]->text(), "on");
  EXPECT_FALSE(actions[1]->isEnabled());
  ASSERT_NE(actions[2]->menu(), nullptr);
  EXPECT_EQ(actions[2]->text(), QString::fromUtf8("不透明度"));
  ASSERT_EQ(actions[2]->menu()->actions().size(), 2);

  flag = false;  // the shown menu keeps what it opened with
  EXPECT_TRUE(actions[0]->isChecked());
  actions[1]->trigger();
  actions[2]->menu()->actions()[1]->trigger();
  EXPECT_EQ(chosen, 100);

  ASSERT_TRUE(menu->Popup(10, 10));
  const QList<QAction*> again = ShownMenu()->actions();
  EXPECT_FALSE(again[0]->isChecked());
  EXPECT_EQ(again[1]->text(), "off");
  menu.reset();
  QCoreApplication::processEvents();
}
