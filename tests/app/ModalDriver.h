#pragma once
// Drives a real modal dialog from a test: the next dialog of the given kind
// that the code under test shows with exec() is handed to Act once the
// dialog's own event loop runs; Act sets its controls and presses a button
// as the user would. A dialog that is still up a few seconds later is
// rejected, so a test that forgot to press a button fails instead of
// hanging.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace ModalDriver {

template <class TDlg>
struct TPoll {
  std::function<void(TDlg&)> Act;
  int Tries = 0;
};

template <class TDlg>
void Step(const std::shared_ptr<TPoll<TDlg>>& P) {
  auto* dlg = dynamic_cast<TDlg*>(QApplication::activeModalWidget());
  if (!dlg) {
    if (++P->Tries < 2000) QTimer::singleShot(1, [P] { Step<TDlg>(P); });
    else ADD_FAILURE() << "no dialog came up";
    return;
  }
  QPointer<TDlg> guard(dlg);
  QTimer::singleShot(5000, [guard] {
    if (guard && guard->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      guard->reject();
    }
  });
  P->Act(*dlg);
}

template <class TDlg>
void Answer(std::function<void(TDlg&)> Act) {
  auto p = std::make_shared<TPoll<TDlg>>();
  p->Act = std::move(Act);
  QTimer::singleShot(0, [p] { Step<TDlg>(p); });
}

} // namespace ModalDriver
