#pragma once
// The class registry: item kinds registered by kind word (ClassKind) and
// created by kind word without regard to case. A word that names no
// registered kind gives TNullClass, whose lines the tree reader skips.
//
// The registry starts with TQuelda alone; TQuelda::ResetRegistry() puts it
// back so. Each item unit offers a routine that registers its classes
// (TQuelda::RegisterClass<T>()), and start-up calls them in unit order; when
// two classes share a kind word, the one registered first wins.

#include <string>
#include <vector>

#include "items/QueldaTree.h"

// The placeholder kind for a word that names no registered class; the tree
// reader skips its lines.
class TNullClass : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "Null"; }
  std::string_view ClassKind() const override { return StaticKind(); }
};

// Lines of an item-tree text whose kind word names no registered class (a
// later kind, or one of a unit this build lacks), with the block of lines
// that belongs to them, kept as they stood by a reader asked to keep them:
// writing the tree puts them back in their place. Invisible and of no size;
// never made from a kind word.
class TQldKeptText : public TQuelda {
public:
  using TQuelda::TQuelda;
  static constexpr std::string_view StaticKind() { return "QldKeptText"; }
  std::string_view ClassKind() const override { return StaticKind(); }
  // The lines, each without its line end.
  std::vector<std::string> Lines;
};

// A class reference: kind word, factory and instance test of one item class.
class TQueldaClass {
public:
  template <typename T>
  static const TQueldaClass& Of() {
    static const TQueldaClass cls(T::StaticKind(), [] { return TQueldaPtr(TQuelda::New<T>()); },
                                  [](const TQuelda* Item) { return dynamic_cast<const T*>(Item) != nullptr; });
    return cls;
  }

  std::string_view Kind() const { return FKind; }
  // A new item of the class, both construction phases run.
  TQueldaPtr New() const { return FNew(); }
  // Whether Item is of this class or of a subclass.
  bool IsClassOf(const TQuelda* Item) const { return FIs(Item); }

private:
  using TNewFn = TQueldaPtr (*)();
  using TIsFn = bool (*)(const TQuelda*);
  TQueldaClass(std::string_view Kind, TNewFn New, TIsFn Is) : FKind(Kind), FNew(New), FIs(Is) {}
  std::string_view FKind;
  TNewFn FNew = nullptr;
  TIsFn FIs = nullptr;
};

template <typename T>
T* TQuelda::NewChild(std::string_view Script) {
  return static_cast<T*>(NewChild(TQueldaClass::Of<T>(), Script));
}

template <typename T>
void TQuelda::RegisterClass() {
  RegisterClass(TQueldaClass::Of<T>());
}
