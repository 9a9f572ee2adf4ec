#include "platform/PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <vector>

namespace PopupMenu {

namespace {

class TQtMenu : public TMenu {
public:
  ~TQtMenu() override { delete FMenu.data(); }

  void Add(std::string Caption, std::function<void()> OnClick) override {
    if (Caption.empty()) {
      FItems.push_back(TItem{std::string(), nullptr});
      return;
    }
    FItems.push_back(TItem{std::move(Caption), std::move(OnClick)});
  }

  void Clear() override { FItems.clear(); }

  bool Popup(int32_t X, int32_t Y) override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // A menu still up from before goes first (later: this may run inside
    // one of its own commands).
    if (FMenu) {
      FMenu->close();
      FMenu->deleteLater();
    }
    FMenu = new QMenu();
    for (const TItem& item : FItems) {
      if (item.Caption.empty()) {
        FMenu->addSeparator();
        continue;
      }
      QAction* action = FMenu->addAction(QString::fromStdString(item.Caption));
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
  struct TItem {
    std::string Caption;
    std::function<void()> OnClick;
  };
  std::vector<TItem> FItems;
  QPointer<QMenu> FMenu;
};

} // namespace

std::unique_ptr<TMenu> NewMenu() { return std::make_unique<TQtMenu>(); }

} // namespace PopupMenu
