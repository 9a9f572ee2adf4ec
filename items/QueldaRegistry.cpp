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
  // The last word looked up and its class: lines of one kind often follow
  // one another.
  std::string LastKind;
  const TQueldaClass* LastClass = nullptr;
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
    r.LastClass = nullptr;
  }
  if (r.LastClass && Kind == r.LastKind) return *r.LastClass;
  const auto it = r.Index.find(Kind);
  r.LastKind.assign(Kind);
  r.LastClass = it == r.Index.end() ? &TQueldaClass::Of<TNullClass>() : it->second;
  return *r.LastClass;
}

void TQuelda::ResetRegistry() {
  Registry().Classes.assign(1, &TQueldaClass::Of<TQuelda>());
  Registry().Indexed = false;
}

std::vector<const TQueldaClass*> TQuelda::RegisteredClasses() { return Registry().Classes; }
