#pragma once
// TFolderViewSite (unit VDock): the full-screen host. A borderless window
// that stays on top and is shown maximised; the main window moves three of
// its panes into it and back (the canvas pane into ViewDock, the tool
// console's pane into ToolDock, the console's text pane into textdock), so
// the canvas and the console keep everything they hold while they move.
// Besides, its bottom pane holds the memo the console writes into while the
// canvas is here.
//
// The host only holds the panes; which pane goes where, and when, is the
// main window's (app/MainFullScreen.cpp). The host sees every key pressed
// in its window first: Escape asks to leave the full screen, "!" to leave
// it and then to quit, through the two handlers its owner sets.

#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QSplitter;

class TFolderViewSite : public QWidget {
public:
  TFolderViewSite();
  ~TFolderViewSite() override;

  // Escape: OnLeave. "!": OnLeave, then OnQuit. Whether the key was one of
  // the two.
  bool FormKeyDown(int Key);
  bool FormKeyPress(const QString& Text);

  // The width of the tool dock (the right pane); 0 when it is collapsed.
  int ToolDockWidth() const;
  // The right pane takes Width (0 collapses it), the canvas's dock the rest.
  void SetToolDockWidth(int Width);

  std::function<void()> OnLeave;
  std::function<void()> OnQuit;

  QWidget* ViewDock = nullptr;     // white; the canvas pane docks here
  QSplitter* Splitter1 = nullptr;  // between ViewDock and Panel1
  QWidget* Panel1 = nullptr;       // the right pane
  QSplitter* Splitter2 = nullptr;  // between ToolDock and textdock
  QWidget* ToolDock = nullptr;     // black; the tool console's pane
  QWidget* textdock = nullptr;     // the console's text pane
  QWidget* Panel2 = nullptr;       // the bottom pane
  QPlainTextEdit* Memo1 = nullptr; // the console while the canvas is here

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  // The width asked for last; applied again when the window changes size.
  int FToolDockWidth = 185;
};
