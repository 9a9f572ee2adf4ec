#include "foundation/QueldeStack.h"

TStack::~TStack() {
  if (IsRoot()) {
    FreeAfter();
  } else {
    // Taken out of its chain before it goes, so no neighbour keeps a
    // pointer to it. The chain owned this node, so the handle is released.
    Unlink().release();
  }
}

TStack* TStack::First() {
  TStack* n = this;
  while (n->FPrev) n = n->FPrev;
  return n;
}

TStack* TStack::Last() {
  TStack* n = this;
  while (n->FNext) n = n->FNext;
  return n;
}

TStack* TStack::GetTop() { return First()->FTop; }
void TStack::SetTop(TStack* Node) { First()->FTop = Node; }

void TStack::InsertAfter(std::unique_ptr<TStack> Node) {
  if (!Node) return;
  TStack* n = Node.release();
  n->FPrev = this;
  n->FNext = FNext;
  if (FNext) FNext->FPrev = n;
  FNext = n;
}

std::unique_ptr<TStack> TStack::Unlink() {
  if (IsRoot()) return nullptr;
  TStack* root = First();
  if (root->FTop == this) root->FTop = FPrev;
  FPrev->FNext = FNext;
  if (FNext) FNext->FPrev = FPrev;
  FPrev = nullptr;
  FNext = nullptr;
  FTop = this;
  return std::unique_ptr<TStack>(this);
}

void TStack::FreeAfter() {
  TStack* n = FNext;
  if (!n) return;
  TStack* root = First();
  // Cut the tail off first, then free it node by node with its links cleared,
  // so that no destructor walks the chain.
  FNext = nullptr;
  bool topInTail = false;
  while (n) {
    if (root->FTop == n) topInTail = true;
    TStack* next = n->FNext;
    n->FPrev = nullptr;
    n->FNext = nullptr;
    delete n;
    n = next;
  }
  if (topInTail) root->FTop = this;
}

void TStack::Push(std::unique_ptr<TStack> Node) {
  if (!Node) return;
  TStack* n = Node.get();
  Last()->InsertAfter(std::move(Node));
  SetTop(n);
}

TStack* TStack::Back() {
  TStack* root = First();
  TStack* top = root->FTop;
  if (top == root) return nullptr;
  root->FTop = top->FPrev;
  return top;
}

void TStack::PushNew(std::unique_ptr<TStack> Node) {
  if (!IsRoot()) return;
  FTop->FreeAfter();
  Push(std::move(Node));
}

TStack* TStack::Undo() {
  if (!IsRoot()) return nullptr;
  return Back();
}

TStack* TStack::Redo() {
  if (!IsRoot()) return nullptr;
  if (!FTop->FNext) return nullptr;
  FTop = FTop->FNext;
  return FTop;
}

void TStack::Clear() {
  if (!IsRoot()) return;
  FreeAfter();
  FTop = this;
}
