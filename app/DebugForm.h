#pragma once
// TDebugForm: a plain window with one memo, where the main window shows the
// item-tree text of its scene for the developer's eye.

#include <QWidget>
#include <string>

class QPlainTextEdit;

class TDebugForm : public QWidget {
public:
  explicit TDebugForm(QWidget* Parent = nullptr);
  // The memo's text := Text; the window shown and raised.
  void ShowText(const std::string& Text);
  QPlainTextEdit* Memo1 = nullptr;
};
