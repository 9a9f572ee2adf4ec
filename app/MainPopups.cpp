// TAppForm: the canvas's four pop-up menus (picture, group, link and anchor).
// Each command acts on the item the menu was opened on, and only on an
// item of its class; a command chosen after its item went does nothing
// (TItemMenu). The states shown (marks, captions, enabled items) are set from
// the item just before the menu opens.
//
// Commands that touch the picture's file never lose it: turning rewrites
// the file in place and swaps the box only when the file turned; deleting
// moves the file to the trash, and when the trash will not take it the
// scene stays as it was and the user is told.

#include <filesystem>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <functional>
#include <string>

#include "app/ConfirmDlg.h"
#include "app/HrefTarget.h"
#include "app/Main.h"
#include "board/SondalLibFolder.h"
#include "canvas/PictureFiles.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoPictures.h"
#include "foundation/nodesys.h"
#include "items/ImageCash.h"
#include "items/QldLink.h"
#include "items/QldVirtualImg.h"
#include "items/QldVirtualImgPack.h"
#include "items/SimpleQueldeOps.h"
#include "platform/Cursors.h"
#include "platform/Dialogs.h"

namespace {

// Gives null both for a null item and for an item of another class, so callers need one test for
// both cases.
TQldViPack* AsPicture(TQuelda* Item) { return dynamic_cast<TQldViPack*>(Item); }
TQldVirtualImg* AsVirtual(TQuelda* Item) { return dynamic_cast<TQldVirtualImg*>(Item); }

PopupMenu::TItem MenuItem(const char* Name, const char* Caption, const char* SubMenu = "", bool Checkable = false) {
  PopupMenu::TItem item;
  item.Name = Name;
  item.Caption = Caption;
  item.SubMenu = SubMenu;
  item.Checkable = Checkable;
  return item;
}

// The picture's text file: its file with the extension ".txt".
std::string TextFileOf(const TQldViPack& Picture) { return QldIo::ChangeFileExt(Picture.GetFileName(), ".txt"); }

} // namespace

// Fills the four menus with their commands and hangs a handler on three of them that sets the
// states before the menu opens. The names given to MenuItem are the keys the handlers look up with
// Find, whose result is used unchecked, so renaming an entry means changing both places. The
// commands capture this, so the form has to outlive them.
void TAppForm::MakePopupMenus() {
  using TRun = std::function<void(TQuelda*)>;
  // A command on a picture item; on any other item it does nothing.
  auto onPicture = [](std::function<void(TQldViPack&)> Run) -> TRun {
    // Run is captured by value: the stored command is called long after this method has returned
    // and needs its own copy.
    return [Run](TQuelda* Item) {
      if (TQldViPack* p = AsPicture(Item)) Run(*p);
    };
  };
  // The same filter for the commands that need no more than a TQldVirtualImg, such as opacity and
  // stacking order.
  auto onVirtual = [](std::function<void(TQldVirtualImg&)> Run) -> TRun {
    return [Run](TQuelda* Item) {
      if (TQldVirtualImg* v = AsVirtual(Item)) Run(*v);
    };
  };

  // ---- The picture menu ----
  TItemMenu& pic = *PopupMenu3;
  // Added without the class filter, so ShowKeys receives whatever item the menu was opened on.
  pic.AddItem(MenuItem("pxmkeys1", "qldkeys"), [this](TQuelda* Item) { ShowKeys(Item); });
  pic.AddItem(MenuItem("extFile1", "TextFile"),
              onPicture([this](TQldViPack& P) {
                // Made when missing, then handed to the desktop: a file that
                // could not be made or that nothing opens is told here.
                const std::string file = TextFileOf(P);
                if (!HrefTarget::OpenTextFile(file)) ConsoleLine("テキストファイルを開けません: " + file);
              }));
  pic.AddItem(MenuItem("test1", "filename"),
              onPicture([this](TQldViPack& P) { HrefTarget::Open(Folder, P.Atrb.GetValue("HrefStr")); }));
  pic.AddItem(MenuItem("href1", "href定義"), onPicture([](TQldViPack& P) {
                std::string value = P.Atrb.GetValue("HrefStr");
                // With no HrefStr yet, the file name without its folder is proposed. It is only a
                // proposal: the attribute is written when the query returns true, so cancelling
                // leaves it empty.
                if (value.empty()) value = QldIo::ExtractFileName(P.GetFileName());
                if (Dialogs::InputQuery("ハイパーリンク", "HRef", value)) P.Atrb.SetValue("HrefStr", value);
              }));
  pic.AddItem(MenuItem("Caption1", "キャプション定義"), onPicture([this](TQldViPack& P) {
                std::string value = P.Caption.str();
                // Cancelling leaves the caption alone, while an empty answer that is confirmed is
                // stored, as the prompt tells the user that an empty caption shows the file name.
                if (!Dialogs::InputQuery("画像のキャプション", "（空欄の場合はファイル名を表示）", value)) return;
                P.Caption = value;
                FView->RefreshRoot();
              }));
  pic.AddItem(MenuItem("CapSwitch", "キャプション表示on/off"), onPicture([this](TQldViPack& P) {
                P.CaptionShown = !P.CaptionShown;
                FView->RefreshRoot();
              }));
  pic.AddItem(MenuItem("Alt1", "Alt定義"), onPicture([](TQldViPack& P) {
                std::string value = P.Atrb.GetValue("AltStr");
                // The caption serves as the proposal for a missing AltStr and, as with the href,
                // is stored only on confirmation.
                if (value.empty()) value = P.Caption;
                if (Dialogs::InputQuery("代替テキスト", "Alt", value)) P.Atrb.SetValue("AltStr", value);
              }));
  pic.AddItem(MenuItem("", ""), nullptr);
  struct TClickAction {
    const char* Name;
    const char* Caption;
    const char* Value;
  };
  // Value is what goes into OnClick, and the handler below compares the same strings to set the
  // marks. "non" stores the empty string, which is also what that handler takes for no action. A
  // new action needs an entry here and a comparison there.
  for (const TClickAction& a : {TClickAction{"non1", "non", ""}, TClickAction{"href2", "href", "href"},
                                TClickAction{"zoomin2", "zoomin", "zoomin"}, TClickAction{"active1", "active", "active"}})
    pic.AddItem(MenuItem(a.Name, a.Caption, "", true),
                onPicture([value = std::string(a.Value)](TQldViPack& P) { P.Atrb.SetValue("OnClick", value); }));
  pic.AddItem(MenuItem("zoomin1", "zoom in"), onPicture([this](TQldViPack& P) {
                // While SpeedButton9 is checked, each work pass of the timer calls AutoZoomToAll,
                // which would pull the view away from the picture again; so it is released before
                // the zoom.
                SpeedButton9->setChecked(false);
                FView->SetEase(0.2);
                FView->ZoomToItem(&P);
              }));
  struct TOpacity {
    const char* Name;
    const char* Caption;
    int32_t Tag;
  };
  // Tag is the opacity in hundredths: 20 becomes 20 / 100.0f = 0.2, and 100 becomes 1.0, fully
  // opaque.
  for (const TOpacity& o : {TOpacity{"N201", "0.2", 20}, TOpacity{"N401", "0.4", 40}, TOpacity{"N601", "0.6", 60},
                            TOpacity{"N801", "0.8", 80}, TOpacity{"N1001", "1.0", 100}})
    pic.AddItem(MenuItem(o.Name, o.Caption, "不透明度"), onVirtual([this, tag = o.Tag](TQldVirtualImg& V) {
                  V.SetOpacity(static_cast<float>(tag) / 100.0f);
                  FView->RefreshRoot();
                }));
  pic.AddItem(MenuItem("N49", "バイリニア拡大", "", true), onPicture([this](TQldViPack& P) {
                P.SmoothEnlarging = !P.SmoothEnlarging;
                FView->RefreshRoot();
              }));
  struct TTurn {
    const char* Name;
    const char* Caption;
    int32_t Tag;
  };
  // Tag counts quarter turns to the right, so the left turn by 90 degrees is 3 of them (270
  // degrees) and the half turn is 2. TurnPicture relies on the odd values being the ones that
  // exchange width and height.
  for (const TTurn& t : {TTurn{"N901", "右90度", 1}, TTurn{"N1801", "左90度", 3}, TTurn{"N1802", "180度", 2}})
    pic.AddItem(MenuItem(t.Name, t.Caption, "画像回転"),
                onPicture([this, tag = t.Tag](TQldViPack& P) { TurnPicture(P, tag); }));
  pic.AddItem(MenuItem("normalize1", "サムネイル更新"), onPicture([this](TQldViPack& P) {
                P.RebuildCache();
                FView->RefreshRoot();
              }));
  pic.AddItem(MenuItem("", ""), nullptr);
  pic.AddItem(MenuItem("N9", "レイアウトから消す"), onVirtual([this](TQldVirtualImg& V) {
                // Takes the item out of the scene and makes no call on its file, unlike the delete
                // command below. The links are purged after the item has gone and before the
                // repaint, so that none is drawn to a missing end. V is not used after this line.
                TQuelda::DeleteItem(&V);
                FView->PurgeDanglingLinks();
                FView->RefreshRoot();
              }));
  pic.AddItem(MenuItem("N25", "削除"), onPicture([this](TQldViPack& P) { DeletePicture(P); }));
  pic.AddItem(MenuItem("N13", "複製"), onPicture([this](TQldViPack& P) {
                ReportFailures(FView->DuplicateFile(P.GetFileName(), true));
              }));
  pic.AddItem(MenuItem("N51", "最前面へ"), onVirtual([this](TQldVirtualImg& V) {
                // The last sibling is the front one. An item that is last already is not moved,
                // since it would have to be placed after itself.
                if (TQuelda* last = V.LastSibling(); last != &V) V.MoveAfter(last);
                FView->RefreshRoot();
              }));
  pic.AddItem(MenuItem("N52", "最後面へ"), onVirtual([this](TQldVirtualImg& V) {
                // First among its siblings: after the first one, which then
                // moves after it.
                if (TQuelda* first = V.FirstSibling(); first != &V) {
                  // With siblings A, B, V the first is A: this line gives A, V, B and the next one
                  // V, A, B. Without this first step, moving A after V would give B, V, A and
                  // leave B at the back.
                  V.MoveAfter(first);
                  first->MoveAfter(&V);
                }
                FView->RefreshRoot();
              }));
  pic.AddItem(MenuItem("N76", "ＵＩアイコンへ"), onPicture([this](TQldViPack& P) {
                FView->MakeUiIcon(&P);
                // AutoWebCountdown saves the layout after a web run only while Resume is 1.
                OptFolder.Resume = 1;
              }));
  pic.AddItem(MenuItem("PramText1", "PramText再読み込み"), onPicture([](TQldViPack& P) { P.LoadDescriptionBeside(); }));
  pic.AddItem(MenuItem("N60", "ブランチ選択"), onPicture([this](TQldViPack& P) {
                FView->SelectBranch(&P);
                FView->RefreshScreen();
              }));
  // One menu serves all the items, so each state below is written on every opening, also when it
  // is off or empty; otherwise the state of the previous item would stay. Item is dereferenced at
  // once and must not be null.
  pic.SetOnPopup([this](TQuelda* Item) {
    PopupMenu::TMenu& m = PopupMenu3->Menu();
    const std::string href = Item->Atrb.GetValue("HrefStr");
    // An item keeps its design caption while there is nothing to show.
    m.Find("test1")->Caption = href.empty() ? "filename" : href;
    std::string text = href;
    // Without an href, a picture "cat.jpg" gives the caption "cat.txt". An item that is no picture
    // leaves the text empty and so gets the design caption.
    if (text.empty())
      if (TQldViPack* p = AsPicture(Item)) text = QldIo::ExtractFileName(TextFileOf(*p));
    m.Find("extFile1")->Caption = text.empty() ? "TextFile" : text;
    const TQldVirtualImg* v = AsVirtual(Item);
    m.Find("N49")->Checked = v && v->SmoothEnlarging;
    if (StatusBar) {
      // The alternative text goes to the third label. Only direct children are listed, so a label
      // nested in another widget cannot shift the index, and the size test covers a bar with fewer
      // labels.
      const QList<QLabel*> panels = StatusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
      if (panels.size() >= 3) panels[2]->setText(QString::fromStdString(Item->Atrb.GetValue("AltStr")));
    }
    // At most one of the four marks is set; an OnClick value other than the listed ones leaves
    // them all off.
    const std::string action = Item->Atrb.GetValue("OnClick");
    m.Find("non1")->Checked = action.empty();
    m.Find("href2")->Checked = action == "href";
    m.Find("zoomin2")->Checked = action == "zoomin";
    m.Find("active1")->Checked = action == "active";
  });

  // ---- The group menu: the scene painter's item commands ----
  struct TWord {
    const char* Name;
    const char* Caption;
    const char* Word;
    bool Enabled;
  };
  // Word is the command text handed to the painter together with the picture, and Enabled is the
  // state the entry starts with; the handler below sets it anew for some of the entries.
  for (const TWord& w : {TWord{"Paradigma1", "入れ替えを作る", "ParadigmaG", true},
                         TWord{"AddGroup1", "グループに追加", "addgroup", true},
                         TWord{"StemMaker1", "入れ子のベースにする", "setstemmakerg", true},
                         TWord{"ResetStem1", "ベースを解除", "resetstemmaker", true},
                         TWord{"LockStem1", "このグループをロックする", "lockstem", false},
                         TWord{"ChangeStem1", "グループの切り替え", "changestem", true}}) {
    PopupMenu::TItem item = MenuItem(w.Name, w.Caption);
    item.Enabled = w.Enabled;
    PopupMenu1->AddItem(std::move(item), onPicture([this, word = std::string(w.Word)](TQldViPack& P) {
                          FView->PainterItemCommand(word, &P);
                        }));
  }
  PopupMenu1->SetOnPopup([this](TQuelda* Item) {
    PopupMenu::TMenu& m = PopupMenu1->Menu();
    // Making a base or a paradigma entry takes an image that is also selected; opening the menu on
    // an unselected one greys both commands.
    const bool selectedPicture = AsVirtual(Item) && Item->Selected;
    m.Find("StemMaker1")->Enabled = selectedPicture;
    m.Find("Paradigma1")->Enabled = selectedPicture;
    m.Find("ResetStem1")->Enabled = true;
  });

  // ---- The link menu ----
  PopupMenu4->AddItem(MenuItem("UnLink1", "リンクを外す"), [this](TQuelda* Item) {
    // The class test comes before the deletion, so an item that is no link stays.
    if (!dynamic_cast<TQldLink*>(Item)) return;
    TQuelda::DeleteItem(Item);
    FView->RefreshRoot();
  });
  PopupMenu4->AddItem(MenuItem("Reverse1", "矢印の方向を逆にする"), [](TQuelda* Item) {
    auto* link = dynamic_cast<TQldLink*>(Item);
    // A link without a connector has no direction to reverse.
    if (!link || !link->Connector) return;
    link->Connector->Reverse();
    link->Refresh();
  });

  // ---- The anchor menu ----
  PopupMenu5->AddItem(MenuItem("Anchor1", "アンカー", "", true),
                      onVirtual([](TQldVirtualImg& V) { V.Anchored = !V.Anchored; }));
  PopupMenu5->SetOnPopup([this](TQuelda* Item) {
    const TQldVirtualImg* v = AsVirtual(Item);
    // An item that is no TQldVirtualImg shows the entry unmarked.
    PopupMenu5->Menu().Find("Anchor1")->Checked = v && v->Anchored;
  });
}

// Turns the file first and then brings the scene into line with it. A failed turn returns before
// the box or the cache is touched, so both still match the unchanged file.
void TAppForm::TurnPicture(TQldViPack& Picture, int32_t Turn) {
  const Cursors::THourGlass wait;
  const std::string file = Picture.GetFileName();
  if (!QldIo::RotateImageFile(file, Turn)) {
    Dialogs::Warning(QldIo::ExtractFileName(file) + "は回転できませんでした（回転できるのは壊れていないJPEG、PNG、BMPの画像だけです）");
    return;
  }
  // A quarter turn either way exchanges the sides, 640 x 480 becoming 480 x 640; a half turn (2)
  // keeps them. The cache is rebuilt in all three cases, because the cached picture still shows
  // the old direction.
  if (Turn == 1 || Turn == 3) Picture.SwapOrgBoxAxes();
  Picture.RebuildCache();
  FView->RefreshRoot();
}

void TAppForm::DeletePicture(TQldViPack& Picture) {
  // DbExt is kept without its dot, so "abc" is passed on as ".abc". An empty one stays empty
  // instead of becoming a lone dot, which tells the other overload that there are no records.
  DeletePicture(Picture, *FView, OptFolder.DbExt.empty() ? std::string() : "." + OptFolder.DbExt);
}

// Asks first, then moves the picture to the trash, then clears cache, item and links, and last
// handles the record and the board folder the user chose. The canvas and the extension come as
// parameters, so this overload reads nothing from the form's options.
void TAppForm::DeletePicture(TQldViPack& Picture, IFolderCanvas& Canvas, const std::string& RecordExt) {
  // A copy, because the record and board steps need the name after the item has been deleted.
  const std::string file = Picture.GetFileName();
  const std::string record = QldIo::ChangeFileExt(file, RecordExt);
  std::error_code ec;
  // The length test rejects an empty extension and a lone dot before the disk is asked. With ec, a
  // file system error counts as no record instead of throwing.
  const bool haveRecord = RecordExt.size() > 1 && PictureFiles::SideExtensionUsable(RecordExt) &&
                          std::filesystem::is_regular_file(record, ec);
  ConfirmDlg::TControls dlg = ConfirmDlg::ForDelete(QldIo::ExtractFileName(file) + "を削除します.", haveRecord,
                                                    SondalLib::HasBoardFolder(file));
  if (!ConfirmDlg::Show(dlg)) return;
  const ConfirmDlg::TChoice choice = ConfirmDlg::Accept(dlg);
  if (!QldIo::DeleteToRecycleBin(file)) {
    Dialogs::Warning("削除できませんでした");
    return;
  }
  // Has to come before DeleteItem, as the pack is reached through the picture. A picture without a
  // pack has no cache files to remove here.
  if (Picture.Pack) Picture.Pack->DeleteCacheFiles();
  TQuelda::DeleteItem(&Picture);
  Canvas.PurgeDanglingLinks();
  Canvas.RefreshRoot();
  // From here a failure is only reported: the picture is already in the trash and its item gone,
  // and nothing is rolled back. haveRecord is tested again, so a choice without a record found
  // earlier does nothing.
  if (choice.Records && haveRecord && !QldIo::DeleteToRecycleBin(record))
    Dialogs::Warning(QldIo::ExtractFileName(record) + "を削除できませんでした");
  if (choice.Boards) {
    const SondalLib::TBoardDelete done = SondalLib::DeletePictureWithBoardFolder(file);
    if (done.Folder == SondalLib::TTrashState::Stayed)
      Dialogs::Warning(QldIo::ExtractFileName(SondalLib::BoardFolderOf(file)) + "を削除できませんでした");
  }
}
