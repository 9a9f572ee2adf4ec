/*
 * Keeps named values in a linked list, whose iterators stay valid as other lines come and go, so
 * the optional index can point into it. Changes go through SetValue, which keeps list and index in
 * step and leaves one line per name.
 */
#include "items/QueldaAttributes.h"

#include "foundation/Low.h"
#include "items/QueldaScript.h"

TAtrb::TAtrb(const TAtrb& Other) { *this = Other; }

TAtrb& TAtrb::operator=(const TAtrb& Other) {
  if (this == &Other) return *this;
  // Lines are set again one by one, because the other index holds views and iterators into the
  // other list.
  Clear();
  for (const TLine& l : Other.FLines) SetValue(l.Name, l.Value);
  return *this;
}

std::list<TAtrb::TLine>::const_iterator TAtrb::Find(std::string_view Name) const {
  if (FIndex) {
    const auto it = FIndex->find(Name);
    return it == FIndex->end() ? FLines.end() : it->second;
  }
  for (auto it = FLines.cbegin(); it != FLines.cend(); ++it)
    if (Low::SameText(it->Name, Name)) return it;
  return FLines.end();
}

std::string TAtrb::GetValue(std::string_view Name) const {
  const auto it = Find(Name);
  return it == FLines.end() ? std::string() : it->Value;
}

void TAtrb::SetValue(std::string_view Name, std::string_view Value) {
  const auto old = Find(Name);
  if (old != FLines.end()) {
    // The index key is a view of the line's own name, so it must go before the line does.
    if (FIndex) FIndex->erase(old->Name);
    FLines.erase(old);
  }
  if (Value.empty()) return;
  FLines.push_back(TLine{std::string(Name), std::string(Value)});
  if (FIndex) {
    FIndex->emplace(FLines.back().Name, std::prev(FLines.end()));
  } else if (FLines.size() > IndexFrom) {
    // Built when the ninth line arrives, then kept until Clear, even if the list shrinks.
    FIndex = std::make_unique<TIndex>();
    FIndex->reserve(FLines.size());
    for (auto it = FLines.begin(); it != FLines.end(); ++it) FIndex->emplace(it->Name, it);
  }
}

void TAtrb::Clear() {
  FLines.clear();
  FIndex.reset();
}

std::string TAtrb::GetScript() const {
  std::string out;
  for (const TLine& l : FLines) {
    if (l.Name.empty()) continue;
    out += QueldeLow::FormatCall("atrb", {Quelda::BareArg("atrb", l.Name), Quelda::QuotedArg("atrb", l.Value)}, 3);
  }
  return out;
}
