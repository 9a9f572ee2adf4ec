#pragma once
// An undo and redo history: a doubly linked chain whose first node, the root,
// owns the chain and keeps the current node (Top). Subclasses add the saved
// state. An empty history has Top = the root itself.

#include <memory>

class TStack {
public:
  TStack() = default;
  // A root frees the rest of its chain; any other node is unlinked first.
  virtual ~TStack();
  TStack(const TStack&) = delete;
  TStack& operator=(const TStack&) = delete;

  // Appends Node at the end of the chain and makes it Top.
  virtual void Push(std::unique_ptr<TStack> Node);
  // Top moves back one node and the old Top is returned; nil at the root.
  virtual TStack* Back();
  // On the root only: drops the redo tail after Top, then pushes Node.
  // Elsewhere it does nothing (and Node is freed).
  virtual void PushNew(std::unique_ptr<TStack> Node);
  // On the root only: Back; elsewhere nil.
  virtual TStack* Undo();
  // On the root only: Top moves forward one node, which is returned; nil at
  // the end of the chain.
  virtual TStack* Redo();
  // On the root only: frees every node after the root; Top := root.
  virtual void Clear();

  // Chain primitives.
  TStack* First();
  TStack* Last();
  // Links Node (owned by the chain from now on) right after this node.
  void InsertAfter(std::unique_ptr<TStack> Node);
  // Takes a non-root node out of the chain and hands it back to the caller;
  // a root, or a node not in a chain, gives nil. When it was Top, Top moves
  // to its predecessor.
  std::unique_ptr<TStack> Unlink();
  // Frees every node after this one; a Top among them moves here.
  void FreeAfter();
  TStack* GetTop();
  void SetTop(TStack* Node);
  bool IsRoot() const { return FPrev == nullptr; }

  TStack* Prev() const { return FPrev; }
  TStack* Next() const { return FNext; }

private:
  TStack* FPrev = nullptr;
  TStack* FNext = nullptr;
  TStack* FTop = this;  // meaningful on the root only
};
