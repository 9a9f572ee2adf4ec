#pragma once
// A non-owning reference that reads nil once its target is freed. Items
// hold their pointing operations and the message that captures them this
// way: an operation or a message may be freed before the items that name
// it, and nothing is left dangling.
//
// Items themselves are targets too (TQueldaRef in items/QueldaTree.h): code
// that calls out to handlers which may free the item it runs for (pointer
// dispatch, operation steps, menu commands, timers) keeps a TQueldaRef and
// stops touching the item once the reference reads nil:
//
//   TQueldaRef self(this);
//   if (OnClick) OnClick(this);
//   if (!self) return;  // the handler freed the item
//
// Screens (TOnScreen) are targets as well, for the operations that run on
// one between a press and its release.
//
// The target class derives from TWeakTarget<itself>; the shared cell is made
// on the first reference, so targets nobody refers to cost one empty pointer.

#include <memory>

template <typename T>
class TWeakRef;

template <typename T>
class TWeakTarget {
public:
  TWeakTarget() = default;
  // A copy is a new target: references to the original do not follow it.
  TWeakTarget(const TWeakTarget&) {}
  TWeakTarget& operator=(const TWeakTarget&) { return *this; }

protected:
  ~TWeakTarget() { ForgetWeakRefs(); }
  // Every reference reads nil from now on (a target on its way out may say
  // so before its destructor runs).
  void ForgetWeakRefs() noexcept {
    if (FCell) *FCell = nullptr;
    FCell.reset();
  }

private:
  friend class TWeakRef<T>;
  std::shared_ptr<T*> FCell;
};

template <typename T>
class TWeakRef {
public:
  TWeakRef() = default;
  TWeakRef(std::nullptr_t) {}
  TWeakRef(T* Target) {
    if (!Target) return;
    TWeakTarget<T>* base = Target;
    if (!base->FCell) base->FCell = std::make_shared<T*>(Target);
    FCell = base->FCell;
  }

  T* Get() const { return FCell ? *FCell : nullptr; }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }

private:
  std::shared_ptr<T*> FCell;
};
