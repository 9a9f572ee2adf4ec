// TFolderView2: how a press on the canvas becomes a command word and an
// operation. The scene holds status items (toggle buttons) whose group says
// which button they govern; the first one down gives, through the "parser"
// and "command" values of its description's "context" section, what the
// button does; without one the button's default word applies. The command
// word then decides which items may take the press (PickFilter) and which
// operation the taking item gets (ChooseOperation).

#include "board/PalettePad.h"
#include "canvas/FolderKinds.h"
#include "canvas/FolderView2.h"
#include "foundation/QueldeText.h"
#include "items/QldVirtualImgView.h"
#include "items/OnScreen.h"

using namespace FolderKinds;

namespace {

bool ButtonDown(const TPointingMsg* Msg) { return Msg && (Msg->PrimaryDown || Msg->SecondaryDown); }

bool IsPress(const TPointingMsg* Msg) { return Msg->Kind == 0 || Msg->Kind == 3; }

bool IsFloatingCommand(const std::string& Word) {
  return Word == "SlideZoomFloatingQld" || Word == "SlideFloatingQld" || Word == "ZoomFloatingQld";
}

} // namespace

// ---- The press ---------------------------------------------------------------------------------

void TFolderView2::ButtonDownCommand(TOnScreen* Sender, TPointingMsg* Msg) {
  if (!Msg) return;
  // A press acts on the whole scene.
  FinishLayoutRead();
  TQuelda* guikey = Root->FindFirstInGroup("guikey");
  GuiKeyDown = guikey && guikey->Down;
  if (Sender) Sender->ForcedTarget = nullptr;
  if (!PalettePad) HookPalettePad();

  TFolderView2* host = HostView.Get();
  TQuelda* status = nullptr;
  const std::string* defaultWord = nullptr;
  if (Msg->PrimaryDown) {
    status = Root->FindDownInGroup("OwnLBtn");
    if (!status && host) status = host->Root->FindDownInGroup("LBtnStat");
    defaultWord = &DefaultLeftCommand;
  } else if (Msg->SecondaryDown) {
    status = Root->FindDownInGroup("OwnRBtn");
    if (!status && host) status = host->Root->FindDownInGroup("RBtnStat");
    defaultWord = &DefaultRightCommand;
  } else {
    status = guikey;
  }

  if (status) {
    Msg->ContextText = status->GetDescriptionTag("context");
    Msg->ParserWord = QueldeLow::ValueOf(Msg->ContextText, "parser");
    Msg->CommandWord = QueldeLow::ValueOf(Msg->ContextText, "command");
    Msg->CommandItem = status;
    if (Msg->ParserWord == "sondal2")
      if (IScenePainter* painter = ScenePainter()) painter->SelectTool(Sender, Msg);
  } else if (defaultWord && !defaultWord->empty()) {
    Msg->ParserWord = "FView2";
    Msg->CommandWord = *defaultWord;
    Msg->CommandItem = nullptr;
  }
}

// ---- Which items take it -------------------------------------------------------------------------

void TFolderView2::PickFilter(TQuelda* Item, TPointF, bool& Accept, TPointingMsg* Msg) {
  if (!ButtonDown(Msg) || !Item) return;
  // A status item of the interface key takes the press, and the rules below
  // still apply to it.
  if (Item->Group == "guikey") Accept = true;
  if (Item == FloatingMat()) {
    Accept = true;
    return;
  }
  if (GuiKeyDown && IsGuiObject(Item)) {
    Accept = true;
    return;
  }
  const std::string& parser = Msg->ParserWord;
  if (parser == "sondal2") return;
  if (parser == "FView2") {
    const std::string& word = Msg->CommandWord;
    if (IsFloatingCommand(word))
      // Other items let the press through to the floating mat.
      Accept = Accept && !Item->Atrb.GetValue("OnClick").empty();
    else if (Item->Name == "link" && word != "LinkMenu" && word != "ZoomInQld")
      Accept = false;
  }
  if (IsFace(Item)) Accept = false;
}

// ---- What the taking item does ---------------------------------------------------------------------

TPointingOp* TFolderView2::OperationForCommand(const std::string& Word, TQuelda* Item) {
  TQuelda* mat = FloatingMat();
  const bool pictureLike = IsPictureLike(Item);
  auto forPictures = [pictureLike](TPointingOp* Op) { return pictureLike ? Op : nullptr; };
  if (Word == "SlideFloatingQld" || Word == "ZoomFloatingQld") {
    if (Item == mat) return Word == "SlideFloatingQld" ? static_cast<TPointingOp*>(SlideOp.get()) : ZoomOp.get();
    return Item->Name == "imgfile" ? ClickOp.get() : nullptr;
  }
  if (Word == "ZoomInQld" || Word == "EditMode") return nullptr;
  if (Word == "ZoomSlideQld" || Word == "SlideQld") return forPictures(SlideVImgOp.get());
  if (Word == "ZoomQld") return forPictures(ZoomVImgOp.get());
  if (Word == "PopupMenu") return forPictures(PictureMenuOp.get());
  if (Word == "SelectQld") return forPictures(SelectOp.get());
  if (Word == "PainterCmd") return forPictures(PainterCommandOp.get());
  if (Word == "FolderViewCmd") return forPictures(FvCommandOp.get());
  if (Word == "SlideQldSentence") return forPictures(SlideGroupOp.get());
  if (Word == "ZoomQldSentence") return forPictures(ZoomGroupOp.get());
  if (Word == "SelectQldSentence") return forPictures(SelectGroupOp.get());
  if (Word == "PopupMenuSentence") return forPictures(GroupMenuOp.get());
  if (Word == "LinkQlds") return forPictures(LinkOp.get());
  if (Word == "LinkMenu") {
    if (pictureLike) return AnchorMenuOp.get();
    return Item->Name == "link" ? LinkMenuOp.get() : nullptr;
  }
  return forPictures(FvCommandOp.get());
}

bool TFolderView2::FloaterUnlocked() {
  if (TQuelda* own = Root->FindFirstInGroup("OwnFloaterUnlocked")) return own->Down;
  TFolderView2* host = HostView.Get();
  if (!host) return false;
  TQuelda* shared = host->Root->FindFirstInGroup("FloaterUnlocked");
  return shared && shared->Down;
}

void TFolderView2::ChooseOperation(TOnScreen*, TQuelda* Item, TPointingMsg* Msg) {
  if (!ButtonDown(Msg) || !Item) return;
  TickCount = 0;
  TQuelda* mat = FloatingMat();
  if (Item == mat) Item->SetOps(nullptr, nullptr);
  auto* view = dynamic_cast<TQldVView*>(Item);
  if (view) view->ForwardPointing = false;
  bool decided = false;
  if (Item->Group == "guikey") {
    Item->SetOps(GuiOp.get(), SlideVImgOp.get());
    decided = true;
  } else if (view && GuiKeyDown) {
    // Under the interface key an embedded view takes the pointer into its
    // own scene.
    view->ForwardPointing = true;
    decided = true;
  } else if (GuiKeyDown && IsGuiObject(Item)) {
    Item->SetOps(GuiOp.get(), GuiOp.get());
    decided = true;
  }
  if (!decided) {
    const bool left = Msg->PrimaryDown;
    TPointingOp* op = nullptr;
    bool give = false;
    if (Msg->ParserWord == "FView2") {
      if (Msg->CommandWord == "ZoomInQld" && IsPress(Msg)) {
        // The camera's moves report to the owner, which may change the scene.
        const TQueldaRef item(Item);
        ZoomInPress(Item);
        if (!item) return;
      }
      op = OperationForCommand(Msg->CommandWord, Item);
      give = true;
    } else if (Msg->ParserWord == "PainterCmd") {
      op = PainterCommandOp.get();
      give = true;
    }
    if (give) {
      if (left)
        Item->SetPrimaryOp(op);
      else
        Item->SetSecondaryOp(op);
    }
  }
  if (Item == mat && FloaterUnlocked()) mat->SetOps(SlideOp.get(), ZoomOp.get());
}

void TFolderView2::ZoomInPress(TQuelda* Item) {
  // Every console message goes to the owner, which may replace the scene:
  // after one, the item is reached only through this reference.
  const TQueldaRef item(Item);
  TQuelda* mat = FloatingMat();
  const bool again = LastZoomTarget.Get() == Item;
  auto clearConsole = [this, &item] {
    if (OnMessage) OnMessage("cls", "", FolderTitle);
    return static_cast<bool>(item);
  };
  if (Item == mat) {
    if (!clearConsole()) return;
    if (!again) {
      Ease = 0.1;
      ZoomHalfway();
    } else {
      Ease = 0.2;
      ZoomToAll();
    }
    LastZoomTarget = item;
  } else if (Item->Name == "imgfile") {
    Ease = 0.2;
    if (!again) {
      ZoomToNeighbourhood(Item);
      ShowItemInfo(Item);
      LastZoomTarget = item;
    } else {
      ZoomToItem(Item);
      ShowItemInfo(Item);
      LastZoomTarget = nullptr;
    }
  } else if (Item->Name == "link") {
    if (!clearConsole()) return;
    Ease = 0.3;
    ZoomToLink(Item);
    LastZoomTarget = item;
  }
}

// ---- The palette pad ----------------------------------------------------------------------------

void TFolderView2::HookPalettePad() {
  PalettePad = nullptr;
  const TWeakRef<TFolderView2> self(this);
  for (TQuelda* q = Root.get(); q; q = Root->NextInTree(q)) {
    if (!IsKind(q, PalettePadKind)) continue;
    IPalettePad* pad = dynamic_cast<IPalettePad*>(q);
    if (!pad) continue;
    pad->SetOnColorChange([self](TQuelda* Pad) {
      if (TFolderView2* view = self.Get()) view->PaletteChanged(Pad);
    });
    PalettePad = q;
  }
}

void TFolderView2::PaletteChanged(TQuelda* Pad) {
  const IPalettePad* pad = dynamic_cast<const IPalettePad*>(Pad);
  if (!pad) return;
  TQuelda* status = Root->FindDownInGroup("LBtnStat");
  if (!status) return;
  status->SetColor(pad->GetColor());
  status->SetInkDensity(pad->GetDensity());
  status->Refresh();
}
