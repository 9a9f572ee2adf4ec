#include "items/QueldaAttributes.h"

#include "foundation/Low.h"
#include "items/QueldaScript.h"

TAtrb::TAtrb(const TAtrb& Other) { *this = Other; }

TAtrb& TAtrb::operator=(const TAtrb& Other) {
  if (this == &Other) return *this;
  Clear();
  for (const TLine& l : Other.FLines) SetValue(l.Name, l.Value);
  return *this;
}

std::string TAtrb::GetValue(std::string_view Name) const {
  const auto it = FIndex.find(Low::UpperCase(Name));
  return it == FIndex.end() ? std::string() : it->second->Value;
}

void TAtrb::SetValue(std::string_view Name, std::string_view Value) {
  std::string key = Low::UpperCase(Name);
  const auto it = FIndex.find(key);
  if (it != FIndex.end()) {
    FLines.erase(it->second);
    FIndex.erase(it);
  }
  if (Value.empty()) return;
  FLines.push_back(TLine{std::string(Name), std::string(Value)});
  FIndex.emplace(std::move(key), std::prev(FLines.end()));
}

void TAtrb::Clear() {
  FLines.clear();
  FIndex.clear();
}

std::string TAtrb::GetScript() const {
  std::string out;
  for (const TLine& l : FLines) {
    if (l.Name.empty()) continue;
    out += QueldeLow::FormatCall("atrb", {Quelda::BareArg("atrb", l.Name), Quelda::QuotedArg("atrb", l.Value)}, 3);
  }
  return out;
}
