#include "items/QueldaRegistry.h"

#include <unordered_map>

#include "foundation/Low.h"

namespace {

struct TRegistry {
  std::vector<const TQueldaClass*> Classes{&TQueldaClass::Of<TQuelda>()};
  // Kind word -> the first class registered with it, made again at the
  // first lookup after a change: a tree text looks up every line's kind.
  std::unordered_map<std::string_view, const TQueldaClass*, Low::TFoldedHash, Low::TSameText> Index;
  bool Indexed = false;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

} // namespace

void TQuelda::RegisterClass(const TQueldaClass& ItemClass) {
  Registry().Classes.push_back(&ItemClass);
  Registry().Indexed = false;
}

const TQueldaClass& TQuelda::FindClass(std::string_view Kind) {
  TRegistry& r = Registry();
  if (!r.Indexed) {
    r.Index.clear();
    for (const TQueldaClass* c : r.Classes) r.Index.emplace(c->Kind(), c);
    r.Indexed = true;
  }
  const auto it = r.Index.find(Kind);
  return it == r.Index.end() ? TQueldaClass::Of<TNullClass>() : *it->second;
}

void TQuelda::ResetRegistry() {
  Registry().Classes.assign(1, &TQueldaClass::Of<TQuelda>());
  Registry().Indexed = false;
}

std::vector<const TQueldaClass*> TQuelda::RegisteredClasses() { return Registry().Classes; }
