/*
 * Turns presses, drags and releases into selection, clicks, pop-up menus, panning, zooming and
 * button states. Each derived BeginOp runs the inherited one first, which sets Active and the
 * Screen handle for the later steps. The inherited EndOp clears both, so the menu, pan and zoom
 * tools do their own work before calling it. Handles are tested again after calls during which the
 * item or screen may go.
 */
#include "items/SimpleQueldeOps.h"

#include <algorithm>
#include <cmath>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"

// ---- TPointingOpEx -----------------------------------------------------------------------

void TPointingOpEx::BeginOp(TPoint, TPointF) {
  // Cleared before the checks, so that a refused press cannot leave the tool active from an
  // earlier one.
  Active = false;
  if (!Target || !Msg || !Msg->Screen) return;
  Screen = Msg->Screen;
  ScreenStart = TPoint{Msg->ScreenX, Msg->ScreenY};
  // The current cursor has to be saved before the tool's own replaces it, as EndOp puts the saved
  // one back.
  SavedCursor = Cursors::Current();
  Cursors::Set(Cursor);
  Active = true;
  Moved = false;
}

void TPointingOpEx::DragOp(TPoint, TPointF) {}
void TPointingOpEx::EnterOp() {}
void TPointingOpEx::LeaveOp() {}

void TPointingOpEx::EndOp(TPoint, TPointF) {
  Cursors::Set(SavedCursor);
  Active = false;
  Screen = nullptr;
}

// ---- TSelectOp, TClickOp ---------------------------------------------------------------------

void TSelectOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  const TQueldaRef target(Target);
  if (!target) return;
  target->SetSelected(!target->Selected);
  if (target) target->RefreshWithLinks();
}

void TClickOp::EndOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::EndOp(Pt, PtF);
  TQuelda* target = Target;
  // The release point is tested against the local bounds, so Pt has to be in the item's own
  // coordinates.
  if (target && OnClick && QueldeLow::PointInRectF(QueldeLow::PointToPointF(Pt), target->GetLocalBoundsF()))
    OnClick(target);
}

// ---- Pop-up menus --------------------------------------------------------------------------

TItemMenu::TItemMenu(std::unique_ptr<PopupMenu::TMenu> Menu)
    : FMenu(Menu ? std::move(Menu) : PopupMenu::NewMenu()) {}

void TItemMenu::Add(const std::string& Caption, std::function<void(TQuelda* Item)> OnClick) {
  PopupMenu::TItem item;
  item.Caption = Caption;
  AddItem(std::move(item), std::move(OnClick));
}

void TItemMenu::AddItem(PopupMenu::TItem Item, std::function<void(TQuelda* Item)> OnClick) {
  // Any handler the caller put in the item is dropped, so a separator, whose caption is empty,
  // ends up with none.
  Item.OnClick = nullptr;
  if (!Item.Caption.empty()) {
    // The command runs later, from the event loop: it reads the item
    // through the handle, and finds nil when the item went meanwhile. It
    // holds this menu's Tag, which lives as long as the platform menu it
    // belongs to.
    Item.OnClick = [this, caption = Item.Caption, run = std::move(OnClick)] {
      TQuelda* item = Tag;
      if (!item || !run) return;
      // An exception ends here as a log line instead of passing into the event loop that runs the
      // command.
      try {
        run(item);
      } catch (...) {
        QldIo::LogLine("menu command \"" + caption + "\" failed: " + Quelda::ExceptionText());
      }
    };
  }
  FMenu->AddItem(std::move(Item));
}

void TItemMenu::SetOnPopup(std::function<void(TQuelda* Item)> OnPopup) {
  // An empty function clears the hook; wrapped in the lambda below, it would throw at every
  // showing.
  if (!OnPopup) {
    FMenu->SetOnPopup(nullptr);
    return;
  }
  FMenu->SetOnPopup([this, run = std::move(OnPopup)] {
    TQuelda* item = Tag;
    if (!item) return;
    try {
      run(item);
    } catch (...) {
      QldIo::LogLine("pop-up menu state failed: " + Quelda::ExceptionText());
    }
  });
}

bool TItemMenu::Popup(int32_t X, int32_t Y) {
  if (FMenu->Popup(X, Y)) return true;
  QldIo::LogLine("pop-up menu could not be shown");
  return false;
}

void TPopUpMenuOp::EndOp(TPoint Pt, TPointF PtF) {
  if (Active && Menu && Control && Msg) {
    int32_t x = Msg->ScreenX, y = Msg->ScreenY;
    Control->ClientToScreen(x, y);
    // Tag has to be set before the menu shows, because the pop-up hook and the commands take their
    // item from it.
    Menu->Tag = Target;
    Menu->Popup(x, y);
  }
  TPointingOpEx::EndOp(Pt, PtF);
}

// ---- TSlideFloaterOp ------------------------------------------------------------------------

void TSlideFloaterOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  if (!Active) return;
  if (UseDraftMode) Screen->SetDraftMode(true);
  PanPixels = TPoint{0, 0};
  StartPos = TPointF{Target->X, Target->Y};
}

void TSlideFloaterOp::DragOp(TPoint, TPointF) {
  TOnScreen* screen = Screen;
  if (!Active || !screen || !Target || !Msg) return;
  const double z = screen->Zoom;
  // The position is worked out from the press, not from the last step, so rounding errors do not
  // add up. The subtraction is 64 bits wide because the difference of two int32_t values can
  // overflow. With StartPos.X 0, zoom 4 and the pointer 11 pixels to the right, px is 2.75;
  // WholeUnits puts the item at 3, and s.X becomes 12.
  const double px = StartPos.X + (int64_t{Msg->ScreenX} - ScreenStart.X) / z;
  const double py = StartPos.Y + (int64_t{Msg->ScreenY} - ScreenStart.Y) / z;
  TPoint s;
  if (WholeUnits) {
    const int32_t rx = Low::Round32(px), ry = Low::Round32(py);
    Target->SetLeft(rx);
    Target->SetTop(ry);
    s = TPoint{Low::Round32((rx - StartPos.X) * z), Low::Round32((ry - StartPos.Y) * z)};
  } else {
    Target->SetPosF(px, py);
    s = TPoint{Low::Round32((px - StartPos.X) * z), Low::Round32((py - StartPos.Y) * z)};
  }
  // s is the whole scroll since the press and PanPixels the part already applied, so only the
  // difference is scrolled: with 8 applied and 12 wanted, 4 pixels.
  const int64_t dx = int64_t{s.X} - PanPixels.X, dy = int64_t{s.Y} - PanPixels.Y;
  PanPixels = s;
  if (dx == 0 && dy == 0) return;
  Moved = true;
  screen->Scroll(Low::Round32(dx), Low::Round32(dy));
}

void TSlideFloaterOp::EndOp(TPoint Pt, TPointF PtF) {
  if (Active) {
    Cursors::Set(Cursors::crDefault);
    if (Moved && UseDraftMode) {
      const TQueldaRef target(Target);
      if (target) target->Invalidate();
      if (TOnScreen* screen = Screen) screen->SetDraftMode(false);
    }
  }
  TPointingOpEx::EndOp(Pt, PtF);
}

// ---- TZoomFloaterOp -------------------------------------------------------------------------

double SimpleQuelde::ZoomFactor(int64_t DY, int32_t PixelsPerStep, double Start, double Min, double Max) {
  // Up and down are inverse: with 64 pixels a step and Start 2, DY -64 gives t = -1 and zoom 4, DY
  // 64 gives t = 1 and zoom 1. The division is reached only with t at 0 or above, so 1 + t is
  // never 0.
  const double t = static_cast<double>(DY) / std::max(PixelsPerStep, 1);
  const double f = DY < 0 ? (1 - t) * Start : Start / (1 + t);
  return std::min(std::max(f, Min), Max);
}

void TZoomFloaterOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  if (!Active) return;
  TOnScreen* screen = Screen;
  StartZoom = screen->Zoom;
  screen->SetDraftMode(true);
  // An ordinary press stops here with StartZoom as the base for DragOp. The close-up sets
  // StartZoom to 0 instead, which makes DragOp ignore the rest of the press.
  if (!dynamic_cast<TMouseMsg*>(Msg) || !(Msg->Shift & 1)) return;
  // The close-up: the press point to the middle of the screen at CloseZoom,
  // and back. It moves the view target, so there is none without one.
  StartZoom = 0;
  const TWeakRef<TOnScreen> alive(screen);
  TQuelda* view = screen->ViewTarget();
  if (!view) return;
  if (!InCloseUp) {
    SavedPos = TPointF{view->X, view->Y};
    SavedZoom = screen->Zoom;
    // The shift is in item units, hence the division by the zoom: on a screen 800 wide at zoom 2,
    // a press at 600 moves the view by (400 - 600) / 2 = -100.
    view->SetPosF(view->X + (screen->GetWidth() / 2.0 - Msg->ScreenX) / screen->Zoom,
                  view->Y + (screen->GetHeight() / 2.0 - Msg->ScreenY) / screen->Zoom);
    if (screen->ZoomAt(StartPtF, CloseZoom)) Moved = true;
    if (alive) screen->Update();
    InCloseUp = true;
  } else {
    // The zoom in use on leaving is kept, so the next close-up opens at it.
    CloseZoom = screen->Zoom;
    screen->SetZoom(SavedZoom);
    // The view target is fetched anew after SetZoom, and only if the screen still exists, since
    // the earlier pointer may no longer hold.
    if (TQuelda* again = alive ? screen->ViewTarget() : nullptr) again->MoveToF(SavedPos.X, SavedPos.Y);
    InCloseUp = false;
  }
}

void TZoomFloaterOp::DragOp(TPoint Pt, TPointF PtF) {
  TOnScreen* screen = Screen;
  if (!Active || !screen || StartZoom == 0 || !Msg) return;
  const double dx = static_cast<double>(int64_t{Msg->ScreenX} - ScreenStart.X);
  const double dy = static_cast<double>(int64_t{Msg->ScreenY} - ScreenStart.Y);
  auto zoomTo = [&](double Z) {
    if (Z != screen->Zoom && screen->ZoomAt(StartPtF, Z)) Moved = true;
  };
  if (FlickMode) {
    // A flick has to be nearly level: less than 8 pixels up or down and more than 30 sideways. To
    // the right gives zoom 1, to the left 0.5, each limited to MinZoom..MaxZoom.
    if (std::fabs(dy) >= 8 || std::fabs(dx) <= 30) return;
    zoomTo(std::min(std::max(dx > 30 ? 1.0 : 0.5, MinZoom), MaxZoom));
    // Ending the tool here makes it inactive, so further drag steps of the same press do nothing.
    EndOp(Pt, PtF);
    return;
  }
  zoomTo(SimpleQuelde::ZoomFactor(int64_t{Msg->ScreenY} - ScreenStart.Y, PixelsPerStep, StartZoom, MinZoom, MaxZoom));
}

void TZoomFloaterOp::EndOp(TPoint Pt, TPointF PtF) {
  if (Active) {
    Cursors::Set(Cursors::crDefault);
    if (TOnScreen* screen = Screen; screen && Moved) screen->SetDraftMode(false);
  }
  TPointingOpEx::EndOp(Pt, PtF);
}

// ---- TGuiOp -----------------------------------------------------------------------------------

void TGuiOp::BeginOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::BeginOp(Pt, PtF);
  const TQueldaRef target(Target);
  if (!target || !Msg) return;
  const TWeakRef<TOnScreen> screen(Msg->Screen);
  auto draftOff = [&] {
    if (TOnScreen* s = screen) s->SetDraftMode(false);
  };
  switch (target->BtnMode) {
    case 1:
      draftOff();
      target->SetDown(!target->Down);
      break;
    case 0:
      if (target->Down) break;
      draftOff();
      target->SetDown(true);
      break;
    case 2:
      if (target->Down) break;
      draftOff();
      // The rest of the group is released before this item goes down; the other order would
      // release this one too. The handle is tested again afterwards.
      if (!target->Group.empty()) target->ReleaseGroup(target->Group);
      if (target) target->SetDown(true);
      break;
    default: break;
  }
  // The cases above leave the switch with break, not return, so a button that was already down
  // still reaches the command.
  if (!target || target->GetDescriptionValue("quelde", "action") != "sendcommand") return;
  Msg->CommandItem = target.Get();
  if (TOnScreen* s = screen) s->DoItemEvent(target);
}

void TGuiOp::EndOp(TPoint Pt, TPointF PtF) {
  TPointingOpEx::EndOp(Pt, PtF);
  const TQueldaRef target(Target);
  if (target && target->Group.empty()) target->SetDown(false);
}
