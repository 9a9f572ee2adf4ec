/*
 * Builds the tool console as nested black panes with a canvas in the innermost one, and runs the
 * commands of the canvas's three pop-ups. A folder passes from OpenToolFolder through
 * ChangeToolFolder to SetToolFolder, which hands it to the view. FToolFolder stays empty until
 * then, and so tells SaveToolLayout whether there is a layout to write. Each pop-up is filled when
 * it opens, and each command tests the item it is handed before it acts on it.
 */
#include "app/ToolCons.h"

#include <QVBoxLayout>
#include <filesystem>

#include "app/FolderCanvasView.h"
#include "app/HrefTarget.h"
#include "app/Panes.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "items/ImageCash.h"
#include "items/QldLink.h"
#include "items/QldVirtualImgPack.h"
#include "items/QueldaScript.h"
#include "platform/Dialogs.h"

namespace {

// The file of a folder picture; empty for any other item.
std::string PictureFile(TQuelda* Item) {
  // The kind is tested before the cast, since the cast itself checks nothing.
  return FolderKinds::IsViPack(Item) ? static_cast<TQldViPack*>(Item)->GetFileName() : std::string();
}

} // namespace

TToolView::TToolView(TToolViewParts Parts) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("ToolView");
  FormCreate(Parts);
}

// The order matters: the view is given Panel8 and the three menus as plain pointers, so panes and
// menus must exist before it is made.
void TToolView::FormCreate(TToolViewParts& Parts) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  ToolSite = Panes::NewColumnPane(this, "ToolSite", 0x000000);
  col->addWidget(ToolSite);
  ToolPanel = Panes::NewColumnPane(ToolSite, "ToolPanel", 0x000000);
  ToolSite->layout()->addWidget(ToolPanel);
  Panel8 = Panes::NewColumnPane(ToolPanel, "Panel8", 0x000000);
  ToolPanel->layout()->addWidget(Panel8);

  auto menu = [&Parts] {
    return std::make_unique<TItemMenu>(Parts.MakeMenu ? Parts.MakeMenu() : nullptr);
  };
  FPictureMenu = menu();
  FLinkMenu = menu();
  FAnchorMenu = menu();
  // These public pointers only borrow; the unique_ptr members own the menus.
  PopupMenu3 = FPictureMenu.get();
  PopupMenu4 = FLinkMenu.get();
  PopupMenu5 = FAnchorMenu.get();

  FView = std::make_unique<TFolderCanvasView>(
      TCanvasPlace{Panel8, nullptr, FLinkMenu.get(), FAnchorMenu.get(), FPictureMenu.get()});
  TFolderView2& canvas = FView->Canvas();
  canvas.Screen->SetBackColor(0);
  // The commands are made anew from the item each menu opens on.
  FPictureMenu->SetOnPopup([this](TQuelda* Item) { FillPictureMenu(Item); });
  FLinkMenu->SetOnPopup([this](TQuelda*) { FillLinkMenu(); });
  FAnchorMenu->SetOnPopup([this](TQuelda* Item) { FillAnchorMenu(Item); });
}

// The view goes while the menus and panes it was given still exist. The pane needs its own delete
// because, once docked, it is a child of another window and would not go with this one. When its
// host has already deleted it, the QPointer reads null and the delete does nothing.
TToolView::~TToolView() {
  SaveToolLayout();
  FView.reset();
  // The pane is the console's wherever it is docked.
  delete ToolPanel.data();
}

TFolderView2& TToolView::Canvas() const { return FView->Canvas(); }

// ---- Tools folders ---------------------------------------------------------------------------

void TToolView::OpenToolFolder(const std::string& Path) {
  // With an error code given, a path that cannot be examined counts as no folder instead of
  // throwing.
  std::error_code ec;
  if (Path.empty() || !std::filesystem::is_directory(Path, ec)) return;
  ChangeToolFolder(Path);
}

// SetToolFolder compares paths as plain text, so Path is normalised first; otherwise another
// spelling of the shown folder would open it again.
void TToolView::ChangeToolFolder(const std::string& Path) { SetToolFolder(QldIo::NormalFolderPath(Path)); }

void TToolView::SetToolFolder(const std::string& Path) {
  if (Path == FToolFolder) return;
  FToolFolder = Path;
  FView->SetLayoutMode(1);
  FView->SetFolder(Path);
  FView->RefreshScreen();
}

// Called from the destructor, where an escaping exception would end the program, so every
// exception becomes a log line and false.
bool TToolView::SaveToolLayout() noexcept {
  if (FToolFolder.empty() || !FView) return true;
  try {
    FView->SaveLayout();
    return true;
  } catch (...) {
    QldIo::LogLine("tool console: the layout of " + FToolFolder + " was not saved: " + Quelda::ExceptionText());
    return false;
  }
}

// ---- Pop-ups -----------------------------------------------------------------------------------

void TToolView::FillPictureMenu(TQuelda* Item) {
  TItemMenu& m = *Canvas().PictureMenuOp->Menu;
  // Emptied first, or the commands would pile up with each opening.
  m.Menu().Clear();
  const std::string file = PictureFile(Item);
  // The first command bears the name of the text file beside the picture: for "/t/a.png" it reads
  // "a.txt". An item without a picture file gets the plain caption "filename", and TextFileClick
  // then does nothing.
  const std::string text = file.empty() ? std::string("filename") : QldIo::ExtractFileName(QldIo::ChangeFileExt(file, ".txt"));
  m.Add(text, [this](TQuelda* I) { TextFileClick(I); });
  m.Add("", nullptr);
  m.Add("レイアウトから消す", [this](TQuelda* I) { RemoveFromLayoutClick(I); });
  m.Add("ファイルを削除", [this](TQuelda* I) { DeleteFileClick(I); });
  m.Add("複製", [this](TQuelda* I) { DuplicateClick(I); });
  m.Add("", nullptr);
  m.Add("最前面へ", [this](TQuelda* I) { ToFrontClick(I); });
  m.Add("最後面へ", [this](TQuelda* I) { ToBackClick(I); });
  m.Add("", nullptr);
  m.Add("UIアイコンへ", [this](TQuelda* I) { UiIconClick(I); });
  m.Add("ParamText再読み込み", [this](TQuelda* I) { ReloadParamTextClick(I); });
}

void TToolView::FillLinkMenu() {
  TItemMenu& m = *Canvas().LinkMenuOp->Menu;
  m.Menu().Clear();
  m.Add("リンクを外す", [this](TQuelda* I) { LinkRemoveClick(I); });
  m.Add("矢印の方向を逆にする", [this](TQuelda* I) { LinkReverseClick(I); });
}

// The item may be null here; the mark is then off.
void TToolView::FillAnchorMenu(TQuelda* Item) {
  TItemMenu& m = *Canvas().AnchorMenuOp->Menu;
  m.Menu().Clear();
  // The mark shows whether the item is anchored now.
  PopupMenu::TItem anchor;
  anchor.Name = "N1";
  anchor.Caption = "アンカー";
  anchor.Checkable = true;
  anchor.Checked = Item && Item->Anchored;
  m.AddItem(std::move(anchor), [this](TQuelda* I) { AnchorClick(I); });
}

void TToolView::LinkRemoveClick(TQuelda* Item) {
  if (!FolderKinds::IsLink(Item)) return;
  TQuelda::DeleteItem(Item);
  Canvas().RefreshScene();
}

void TToolView::LinkReverseClick(TQuelda* Item) {
  if (!FolderKinds::IsLink(Item)) return;
  auto* link = static_cast<TQldLink*>(Item);
  // A link without a connector has no direction to turn.
  if (!link->Connector) return;
  link->Connector->Reverse();
  link->Refresh();
}

void TToolView::AnchorClick(TQuelda* Item) {
  if (!FolderKinds::IsVirtualImg(Item)) return;
  // Flips the item's own flag, not the menu's mark; the mark is read from the flag when the menu
  // next opens.
  Item->Anchored = !Item->Anchored;
}

void TToolView::TextFileClick(TQuelda* Item) {
  const std::string file = PictureFile(Item);
  if (!file.empty()) HrefTarget::OpenTextFile(QldIo::ChangeFileExt(file, ".txt"));
}

// Takes the item off the canvas only; its file stays on disk. Links that ended at the item are
// purged after it is deleted and before the scene is drawn again.
void TToolView::RemoveFromLayoutClick(TQuelda* Item) {
  if (!FolderKinds::IsVirtualImg(Item)) return;
  TQuelda::DeleteItem(Item);
  Canvas().PurgeDanglingLinks();
  Canvas().RefreshScene();
}

// When OnDeletePicture is set it takes over the whole command, and no question is asked here.
// Otherwise the file goes to the trash first, and only then the cache files and the item, so a
// refusal or a failed move leaves the picture in the layout.
void TToolView::DeleteFileClick(TQuelda* Item) {
  if (!FolderKinds::IsViPack(Item)) return;
  auto* pack = static_cast<TQldViPack*>(Item);
  if (OnDeletePicture) {
    OnDeletePicture(*pack);
    return;
  }
  const std::string file = pack->GetFileName();
  if (!Dialogs::Confirm(QldIo::ExtractFileName(file) + "を削除します.")) return;
  // The handle reads nil when the item went while the question was up.
  TQueldaRef item(Item);
  if (!QldIo::DeleteToRecycleBin(file)) {
    QldIo::LogLine("tool console: " + file + " not moved to the trash");
    Dialogs::Warning("削除できませんでした");
    return;
  }
  if (!item) return;
  if (pack->Pack) pack->Pack->DeleteCacheFiles();
  TQuelda::DeleteItem(item);
  Canvas().PurgeDanglingLinks();
  Canvas().RefreshScene();
}

// Files that could not be duplicated are only logged; the user sees no message.
void TToolView::DuplicateClick(TQuelda* Item) {
  const std::string file = PictureFile(Item);
  if (file.empty()) return;
  const PictureFiles::TFailures failed = Canvas().DuplicateFile(file, true);
  for (const auto& f : failed) QldIo::LogLine("tool console: " + f.FileName + " not duplicated");
}

// The last sibling is the frontmost one. An item that is already last is not moved after itself.
void TToolView::ToFrontClick(TQuelda* Item) {
  if (!FolderKinds::IsVirtualImg(Item)) return;
  if (TQuelda* last = Item->LastSibling(); last && last != Item) Item->MoveAfter(last);
  Item->Refresh();
}

void TToolView::ToBackClick(TQuelda* Item) {
  if (!FolderKinds::IsVirtualImg(Item)) return;
  // Siblings are moved here only with MoveAfter, so reaching the first place takes two moves. For
  // A B C with C chosen, C goes after A (A C B), then A goes after C (C A B).
  if (TQuelda* first = Item->FirstSibling(); first && first != Item) {
    Item->MoveAfter(first);
    first->MoveAfter(Item);
  }
  Item->Refresh();
}

void TToolView::UiIconClick(TQuelda* Item) {
  if (!FolderKinds::IsPictureItem(Item)) return;
  Canvas().MakeUiIcon(Item);
  Canvas().RefreshScene();
}

// Takes an item of any kind, and only null is turned away.
void TToolView::ReloadParamTextClick(TQuelda* Item) {
  if (!Item) return;
  Item->LoadDescriptionBeside();
  Item->Refresh();
}
