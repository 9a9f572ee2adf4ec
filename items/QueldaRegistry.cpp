#include "items/QueldaRegistry.h"

#include "foundation/Low.h"

namespace {

std::vector<const TQueldaClass*>& Registry() {
  static std::vector<const TQueldaClass*> classes{&TQueldaClass::Of<TQuelda>()};
  return classes;
}

} // namespace

void TQuelda::RegisterClass(const TQueldaClass& ItemClass) { Registry().push_back(&ItemClass); }

const TQueldaClass& TQuelda::FindClass(std::string_view Kind) {
  for (const TQueldaClass* c : Registry())
    if (Low::SameText(c->Kind(), Kind)) return *c;
  return TQueldaClass::Of<TNullClass>();
}

void TQuelda::ResetRegistry() {
  Registry().clear();
  Registry().push_back(&TQueldaClass::Of<TQuelda>());
}

std::vector<const TQueldaClass*> TQuelda::RegisteredClasses() { return Registry(); }
