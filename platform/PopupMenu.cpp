#include "platform/PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <map>

namespace PopupMenu {

void TMenu::Add(std::string Caption, std::function<void()> OnClick) {
  TItem item;
  item.Caption = std::move(Caption);
  if (!item.Caption.empty()) item.OnClick = std::move(OnClick);
  FItems.push_back(std::move(item));
}

void TMenu::AddItem(TItem Item) { FItems.push_back(std::move(Item)); }

TItem* TMenu::Find(std::string_view Name) {
  if (Name.empty()) return nullptr;
  for (TItem& item : FItems)
    if (item.Name == Name) return &item;
  return nullptr;
}

bool TMenu::Popup(int32_t X, int32_t Y) {
  if (FOnPopup) FOnPopup();
  return Show(X, Y);
}

namespace {

class TQtMenu : public TMenu {
public:
  ~TQtMenu() override { delete FMenu.data(); }

protected:
  bool Show(int32_t X, int32_t Y) override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // A menu still up from before goes first (later: this may run inside
    // one of its own commands).
    if (FMenu) {
      FMenu->close();
      FMenu->deleteLater();
    }
    FMenu = new QMenu();
    std::map<std::string, QMenu*> subMenus;
    for (const TItem& item : Items()) {
      QMenu* into = FMenu;
      if (!item.SubMenu.empty()) {
        QMenu*& sub = subMenus[item.SubMenu];
        if (!sub) sub = FMenu->addMenu(QString::fromStdString(item.SubMenu));
        into = sub;
      }
      if (item.Caption.empty()) {
        into->addSeparator();
        continue;
      }
      QAction* action = into->addAction(QString::fromStdString(item.Caption));
      action->setObjectName(QString::fromStdString(item.Name));
      action->setCheckable(item.Checkable);
      action->setChecked(item.Checked);
      action->setEnabled(item.Enabled);
      // The command is copied into the connection: clearing or refilling
      // this menu while it is up changes nothing of the menu shown.
      QObject::connect(action, &QAction::triggered, action, [run = item.OnClick] {
        if (!run) return;
        try {
          run();
        } catch (...) {
        }
      });
    }
    FMenu->popup(QPoint(X, Y));
    return true;
  }

private:
  QPointer<QMenu> FMenu;
};

} // namespace

std::unique_ptr<TMenu> NewMenu() { return std::make_unique<TQtMenu>(); }

} // namespace PopupMenu
