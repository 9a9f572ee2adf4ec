// TFolderView2: construction and destruction, and the canvas's own pointing
// operations (link, group command, painter command).

#include "canvas/FolderView2.h"
#include "canvas/FolderView2LayoutRead.h"

#include <chrono>

#include "canvas/FolderKinds.h"
#include "platform/WorkFolders.h"

namespace {

// A steady clock never runs backwards, so the difference of two readings is an elapsed time; a
// single reading is no time of day.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Gives nil for a nil menu, so the menu operation fields can stay empty and code that hands them
// out has to allow for that.
std::unique_ptr<TPopUpMenuOp> MenuOp(PopupMenu::TControl* Control, TItemMenu* Menu) {
  return Menu ? std::make_unique<TPopUpMenuOp>(Control, Menu) : nullptr;
}

} // namespace

// ---- TFolderView2 -------------------------------------------------------------------------

TFolderView2::TFolderView2(std::unique_ptr<IControlHost> AHost, TItemMenu* GroupMenu, TQldNotifyEvent OnClick,
                           TItemMenu* LinkMenu, TItemMenu* AnchorMenu, TItemMenu* PictureMenu)
    : TQueldaView(std::move(AHost), 2) {
  // The fields start from their initialisers in the class.
  Reset();
  Screen->SetFitSubMode(2);

  // The pointing operations, in the order of the design.
  SlideVImgOp = std::make_unique<TSlideVImgOp>();
  SelectOp = std::make_unique<TSelectOp>();
  LinkOp = std::make_unique<TLinkOp>();
  // LinkPictures's result is dropped here: a refused pair makes no link, and the link operation
  // still ends its pick.
  LinkOp->OnLink = [this](TQuelda* From, TQuelda* To) { LinkPictures(From, To); };
  ClickOp = std::make_unique<TClickOp>();
  ClickOp->OnClick = std::move(OnClick);
  PopupMenu::TControl* control = Screen->PaintBox;
  PictureMenuOp = MenuOp(control, PictureMenu);
  LinkMenuOp = MenuOp(control, LinkMenu);
  AnchorMenuOp = MenuOp(control, AnchorMenu);
  GroupMenuOp = MenuOp(control, GroupMenu);
  ZoomVImgOp = std::make_unique<TZoomVImgOp>();
  SlideGroupOp = std::make_unique<TSlideGroupOp2>();
  ZoomGroupOp = std::make_unique<TZoomGroupOp2>();
  SelectGroupOp = std::make_unique<TSelectGroupOp>();
  PainterCommandOp = std::make_unique<TPainterCommandOp>();
  FvCommandOp = std::make_unique<TFvCommandOp>();
  FvCommandOp->OwnerView = this;
  GuiOp = std::make_unique<TGuiOp>();

  Screen->SetBackColor(0xFFFFFF);
  // The handlers set on the screen hold a bare pointer to this view, so the destructor has to
  // clear each of them; a handler added here needs its line there.
  Screen->OnPressed = [this](TOnScreen* Sender, TPointingMsg* Msg) { ButtonDownCommand(Sender, Msg); };
  Screen->OnAcceptPointing = [this](TQuelda* Item, TPointF PtF, bool& Accept, TPointingMsg* Msg) {
    PickFilter(Item, PtF, Accept, Msg);
  };
  Screen->OnTarget = [this](TOnScreen* Sender, TQuelda* Item, TPointingMsg* Msg) {
    ChooseOperation(Sender, Item, Msg);
  };
  MoviePath = WorkFolders::WorkFolder() + "/_movie/frm00000.bmp";
  if (TQuelda* mat = FloatingMat()) mat->SetOps(nullptr, nullptr);
  Screen->OnItem = [this](TQuelda* Item) { CommandEvent(Item); };
  Leaves = TQuelda::New<TQuelda>();
  ProgressClock = SteadyMs;
}

TFolderView2::~TFolderView2() {
  // A layout read still under way goes first, with the mat its items were being read into.
  FLayoutRead.reset();
  // The screen's events point here: none may fire while the scene goes.
  Screen->OnPressed = nullptr;
  Screen->OnAcceptPointing = nullptr;
  Screen->OnTarget = nullptr;
  Screen->OnItem = nullptr;
  // The scene before the operations, as the item view deletes it.
  Root->DeleteChildren();
  // The operations are members, freed only after this body, so they still exist while the scene's
  // items are deleted.
  Screen->SetViewTarget(nullptr);
  Leaves.reset();
}

// ---- TLinkOp ---------------------------------------------------------------------------------

void TLinkOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  // OnLink may free items, so the target is held by a handle and tested again after the call.
  const TQueldaRef target(Target);
  if (!target) return;
  // Pressing A, then B, stores A and then calls OnLink(A, B). If A was freed in between, the
  // handle reads nil and the press on B counts as a first one.
  if (!PickedItem) {
    PickedItem = target.Get();
    target->SetCurrentItem(target.Get());
    return;
  }
  // A copy, because the handler may change PickedItem while it runs.
  const TQueldaRef picked = PickedItem;
  if (OnLink) OnLink(picked.Get(), target.Get());
  if (picked) picked->RefreshWithLinks();
  if (target)
    ClearPick(target.Get());
  else
    PickedItem = nullptr;
}

// The current mark is reached through Item's tree; with nil only the pick is forgotten.
void TLinkOp::ClearPick(TQuelda* Item) {
  if (Item) Item->SetCurrentItem(nullptr);
  PickedItem = nullptr;
}

// ---- TFvCommandOp, TPainterCommandOp -------------------------------------------------------

void TFvCommandOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  if (OwnerView && Msg) OwnerView->GroupCommand(Msg->CommandWord, Target);
}

void TPainterCommandOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  if (!Msg || !Msg->Screen) return;
  TQuelda* mat = Msg->Screen->ViewTarget();
  if (!mat) return;
  // Looked up at each press, since AttachRootPainter replaces the painter. The name alone is not
  // enough: an item not of the registered painter kind gives nil, and the command is dropped.
  if (IScenePainter* painter = FolderKinds::AsScenePainter(mat->FindByName("sondalpainter")))
    painter->ExecItemCommand(Msg->CommandWord, Target);
}
