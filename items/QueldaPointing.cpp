// Pointer input: the message, the item's pointer slots (acceptance, hover,
// handling and the operations), and the screen's dispatch and hover item.
// The hit test is in items/QueldaHitTest.cpp.
//
// Handlers run at every step (press, operation steps, enter and leave, the
// screen's events) and may free the item they run for, or the screen: each
// step holds a TQueldaRef (a TWeakRef of the screen) and touches nothing
// once it reads nil.

#include "items/QueldaPointing.h"

#include <cmath>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "items/OnScreen.h"
#include "items/QueldaTree.h"

void TPointingMsg::SetPoint(int32_t AX, int32_t AY, bool ASecondaryDown, bool APrimaryDown) {
  ScreenX = X = AX;
  ScreenY = Y = AY;
  XF = AX;
  YF = AY;
  SecondaryDown = ASecondaryDown;
  PrimaryDown = APrimaryDown;
}

void TPointingMsg::SetPointF(bool ASecondaryDown, bool APrimaryDown, double AX, double AY) {
  XF = AX;
  YF = AY;
  ScreenX = X = Low::Round32(AX);
  ScreenY = Y = Low::Round32(AY);
  SecondaryDown = ASecondaryDown;
  PrimaryDown = APrimaryDown;
}

void TPointingMsg::DivideBy(double Zoom) {
  if (std::fabs(Zoom) < 1e-12) return;
  XF /= Zoom;
  YF /= Zoom;
  X = Low::Round32(XF);
  Y = Low::Round32(YF);
}

void TPointingMsg::Reset() {
  if (Captured) {
    Captured->CaptureMsg = nullptr;
    Captured = nullptr;
  }
  Pressure = -1.0f;
  ContextText.clear();
  ParserWord.clear();
  ButtonState = 0;
}

// ---- The item side ----------------------------------------------------------------------

void TQuelda::SetPrimaryOp(TPointingOp* Op) {
  if (PrimaryOp) PrimaryOp->Target = nullptr;
  PrimaryOp = Op;
}

void TQuelda::SetSecondaryOp(TPointingOp* Op) {
  if (SecondaryOp) SecondaryOp->Target = nullptr;
  SecondaryOp = Op;
}

void TQuelda::SetOps(TPointingOp* Primary, TPointingOp* Secondary) {
  SetPrimaryOp(Primary);
  SetSecondaryOp(Secondary);
}

bool TQuelda::HasPointingHandlers() const {
  return PrimaryOp != nullptr || SecondaryOp != nullptr || static_cast<bool>(OnPointing);
}

bool TQuelda::AcceptAlways(TQuelda*, TPointF, TPointingMsg*) { return true; }

// The screen of the message has the last word, also over a refusal; a
// message without a screen has no such word.
bool TQuelda::AcceptsPointing(TPointF PtF, TPointingMsg* Msg) {
  const bool refused = (OnRefusePointing ? OnRefusePointing(this) : false) || RefusePointing;
  bool result = false;
  if (!refused) result = OnAcceptPointing ? OnAcceptPointing(this, PtF, Msg) : HasPointingHandlers();
  if (Msg && Msg->Screen && Msg->Screen->OnAcceptPointing) Msg->Screen->OnAcceptPointing(this, PtF, result, Msg);
  return result;
}

void TQuelda::MouseEnter() {}
void TQuelda::MouseLeave() {}

void TQuelda::SetHover(bool Enter) {
  const TQueldaRef self(this);
  TPointingOp* op = PrimaryOp ? PrimaryOp.Get() : SecondaryOp.Get();
  if (op) {
    op->Target = this;
    if (Enter)
      op->EnterOp();
    else
      op->LeaveOp();
    if (!self) return;
  }
  if (Enter) {
    if (OnEnter)
      OnEnter(this);
    else
      MouseEnter();
  } else {
    if (OnLeave)
      OnLeave(this);
    else
      MouseLeave();
  }
  if (self) Hover = Enter;
}

void TQuelda::HandlePointing(TPointingMsg* Msg) {
  if (!Msg) return;
  const TPointF ptf = MapPointF(TPointF{Msg->XF, Msg->YF}, Msg->Root);
  const TPoint pt{Low::Round32(ptf.X), Low::Round32(ptf.Y)};
  const TQueldaRef self(this);
  if (Msg->Kind == 0 || Msg->Kind == 3) {
    DoPress();
    if (!self) return;
    PressPoint = pt;
    PressPointF = ptf;
  }
  DispatchToOps(pt, ptf, Msg);
  if (self && OnPointing) OnPointing(this, pt, ptf, Msg);
}

void TQuelda::DispatchToOps(TPoint Pt, TPointF PtF, TPointingMsg* Msg) {
  if (!Msg) return;
  const TQueldaRef self(this);
  auto begin = [&](TPointingOp* Op) {
    Op->StartPt = Pt;
    Op->StartPtF = PtF;
    Op->BeginOp(Pt, PtF);
  };
  if (TPointingOp* op = SecondaryOp) {
    op->Msg = Msg;
    op->Target = this;
    switch (Msg->Kind) {
      case 3: begin(op); return;
      case 1:
        if (!Msg->SecondaryDown) break;
        op->DragOp(Pt, PtF);
        return;
      case 4: op->EndOp(Pt, PtF); return;
      default: break;
    }
  }
  if (!self) return;
  if (TPointingOp* op = PrimaryOp) {
    op->Msg = Msg;
    op->Target = this;
    if (Msg->SecondaryDown) return;
    switch (Msg->Kind) {
      case 0: begin(op); break;
      case 1:
        if (Msg->PrimaryDown) op->DragOp(Pt, PtF);
        break;
      case 2: op->EndOp(Pt, PtF); break;
      default: break;
    }
  }
}

// ---- The screen side -----------------------------------------------------------------------

void TOnScreen::SetHoverItem(TQuelda* Item) {
  if (Item == HoverItem) return;
  const TWeakRef<TOnScreen> self(this);
  const TQueldaRef item(Item);
  if (Item && Item != Root) {
    // An item hovers on one screen at a time.
    TOnScreen* other = Item->HoverScreen;
    if (other && other != this && other->HoverItem == Item) other->ClearHoverItem();
    Item->SetHover(true);
    if (!self) return;
    if (item) Item->HoverScreen = this;
  }
  // Read again: the item that entered may have freed the old one, which
  // then left on its way out.
  if (TQuelda* old = HoverItem; old && old != item.Get()) {
    const TQueldaRef oldRef(old);
    if (old != Root) {
      try {
        old->SetHover(false);
      } catch (...) {
        QldIo::LogLine("hover: the item left behind failed while leaving: " + Quelda::ExceptionText());
      }
      if (!self) return;
    }
    if (oldRef && old->HoverScreen == this) old->HoverScreen = nullptr;
  }
  HoverItem = item;
}

void TOnScreen::DispatchPointing(TPointingMsg* Msg) {
  if (!Msg || !Root) return;
  Msg->Root = Root;
  Msg->DivideBy(Zoom);
  if (TQuelda* captured = Msg->Captured) {
    if (Msg->PrimaryDown || Msg->SecondaryDown || Msg->Kind == 2 || Msg->Kind == 4) {
      captured->HandlePointing(Msg);
      return;
    }
    captured->CaptureMsg = nullptr;
    Msg->Captured = nullptr;
  }
  const TWeakRef<TOnScreen> self(this);
  ForcedTarget = nullptr;
  if ((Msg->Kind == 0 || Msg->Kind == 3) && OnPressed) {
    OnPressed(this, Msg);
    if (!self) return;
  }
  TQuelda* target = ForcedTarget;
  if (!target) {
    if (!Root) return;
    target = Root->HitTest(TPointF{Msg->XF, Msg->YF}, Msg);
    if (!self) return;
  }
  const TQueldaRef ref(target);
  SetHoverItem(target);
  if (!self || !ref) return;
  if ((Msg->PrimaryDown || Msg->SecondaryDown) && target->GrabsPointer) {
    // One message captures an item at a time.
    if (TPointingMsg* other = target->CaptureMsg; other && other != Msg && other->Captured == target)
      other->Captured = nullptr;
    Msg->Captured = target;
    target->CaptureMsg = Msg;
  }
  if (OnTarget) {
    OnTarget(this, target, Msg);
    if (!self || !ref) return;
  }
  target->HandlePointing(Msg);
}
