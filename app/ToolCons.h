#pragma once
// TToolView (unit ToolCons): the tool console. It shows a tools folder (the
// folders "tools", "tools2" and "tools3" beside the program) on a canvas of
// its own, on black, paired with the main window's canvas, so that the
// status items and tool pads kept there act on the folder the main window
// shows. The form itself is never shown: its ToolPanel is docked into the
// main window or into the full-screen host, and the console owns that pane
// wherever it is docked.
//
// The tools folder may lie where the program is installed, read-only: the
// console then shows it all the same, and the layout it saves when it goes
// is not written (a line in the daily log). Paths are kept absolute; the
// process's current folder is never changed.
//
// Its canvas opens the link, anchor and picture pop-ups on its items; each
// command acts on the item the pop-up was opened on, and does nothing for
// an item of another kind or one that went while the menu was up.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/PopupMenu.h"

class TFolderCanvasView;
class TFolderView2;
class TQldViPack;
class TQuelda;
class TItemMenu;

// What the console is made with; tests hand in their menus.
struct TToolViewParts {
  // Makes each of the console's three pop-up menus; empty: Qt menus.
  std::function<std::unique_ptr<PopupMenu::TMenu>()> MakeMenu;
};

class TToolView : public QWidget {
public:
  explicit TToolView(TToolViewParts Parts = {});
  // SaveToolLayout, then the canvas, then the pane wherever it is docked.
  ~TToolView() override;

  // Opens Path when it is an existing folder (ChangeToolFolder); anything
  // else is ignored.
  void OpenToolFolder(const std::string& Path);
  // SetToolFolder with Path made absolute and normal.
  void ChangeToolFolder(const std::string& Path);
  // When Path differs from the tools folder shown: the canvas opens it
  // with its own layout file, and the screen is drawn again.
  void SetToolFolder(const std::string& Path);
  // The canvas's layout written into the tools folder; false, with a line
  // in the daily log, when it could not be (never raises). Nothing to do
  // (true) before a folder was opened.
  bool SaveToolLayout() noexcept;

  // The console's canvas and the folder it shows.
  TFolderCanvasView& View() const { return *FView; }
  TFolderView2& Canvas() const;
  const std::string& ToolFolder() const { return FToolFolder; }

  // The delete-one-picture command of the main window, which it gives when
  // the console is docked (and takes back when it goes). Unset: the console
  // moves the picture's file to the trash itself after a confirmation, and
  // keeps it (with a message) when the trash fails.
  std::function<void(TQldViPack& Picture)> OnDeletePicture;

  QWidget* ToolSite = nullptr;    // the pane's own place on this form
  QPointer<QWidget> ToolPanel;    // docked into the main window or the host
  QWidget* Panel8 = nullptr;      // the canvas's control
  // The pop-ups (picture, link and anchor), as the canvas opens them.
  TItemMenu* PopupMenu3 = nullptr;
  TItemMenu* PopupMenu4 = nullptr;
  TItemMenu* PopupMenu5 = nullptr;

  // The pop-up commands, on the item given.
  void LinkRemoveClick(TQuelda* Item);
  void LinkReverseClick(TQuelda* Item);
  void AnchorClick(TQuelda* Item);
  void TextFileClick(TQuelda* Item);
  void RemoveFromLayoutClick(TQuelda* Item);
  void DeleteFileClick(TQuelda* Item);
  void DuplicateClick(TQuelda* Item);
  void ToFrontClick(TQuelda* Item);
  void ToBackClick(TQuelda* Item);
  void UiIconClick(TQuelda* Item);
  void ReloadParamTextClick(TQuelda* Item);

private:
  void FormCreate(TToolViewParts& Parts);
  void FillPictureMenu(TQuelda* Item);
  void FillLinkMenu();
  void FillAnchorMenu(TQuelda* Item);

  std::unique_ptr<TItemMenu> FPictureMenu;
  std::unique_ptr<TItemMenu> FLinkMenu;
  std::unique_ptr<TItemMenu> FAnchorMenu;
  std::unique_ptr<TFolderCanvasView> FView;
  std::string FToolFolder;
};
