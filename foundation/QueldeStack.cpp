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
  while (n->Prev_) n = n->Prev_;
  return n;
}

TStack* TStack::Last() {
  TStack* n = this;
  while (n->Next_) n = n->Next_;
  return n;
}

TStack* TStack::GetTop() { return First()->Top_; }
void TStack::SetTop(TStack* Node) { First()->Top_ = Node; }

void TStack::InsertAfter(std::unique_ptr<TStack> Node) {
  if (!Node) return;
  TStack* n = Node.release();
  n->Prev_ = this;
  n->Next_ = Next_;
  if (Next_) Next_->Prev_ = n;
  Next_ = n;
}

std::unique_ptr<TStack> TStack::Unlink() {
  if (IsRoot()) return nullptr;
  TStack* root = First();
  if (root->Top_ == this) root->Top_ = Prev_;
  Prev_->Next_ = Next_;
  if (Next_) Next_->Prev_ = Prev_;
  Prev_ = nullptr;
  Next_ = nullptr;
  Top_ = this;
  return std::unique_ptr<TStack>(this);
}

void TStack::FreeAfter() {
  TStack* n = Next_;
  if (!n) return;
  TStack* root = First();
  // Cut the tail off first, then free it node by node with its links cleared,
  // so that no destructor walks the chain.
  Next_ = nullptr;
  bool topInTail = false;
  while (n) {
    if (root->Top_ == n) topInTail = true;
    TStack* next = n->Next_;
    n->Prev_ = nullptr;
    n->Next_ = nullptr;
    delete n;
    n = next;
  }
  if (topInTail) root->Top_ = this;
}

void TStack::Push(std::unique_ptr<TStack> Node) {
  if (!Node) return;
  TStack* n = Node.get();
  Last()->InsertAfter(std::move(Node));
  SetTop(n);
}

TStack* TStack::Back() {
  TStack* root = First();
  TStack* top = root->Top_;
  if (top == root) return nullptr;
  root->Top_ = top->Prev_;
  return top;
}

void TStack::PushNew(std::unique_ptr<TStack> Node) {
  if (!IsRoot()) return;
  Top_->FreeAfter();
  Push(std::move(Node));
}

TStack* TStack::Undo() {
  if (!IsRoot()) return nullptr;
  return Back();
}

TStack* TStack::Redo() {
  if (!IsRoot()) return nullptr;
  if (!Top_->Next_) return nullptr;
  Top_ = Top_->Next_;
  return Top_;
}

void TStack::Clear() {
  if (!IsRoot()) return;
  FreeAfter();
  Top_ = this;
}
