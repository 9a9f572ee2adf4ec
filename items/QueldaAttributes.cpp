#include "items/QueldaAttributes.h"

#include "foundation/Low.h"
#include "items/QueldaScript.h"

std::string TAtrb::GetValue(std::string_view Name) const {
  for (const TLine& l : Lines_)
    if (Low::SameText(l.Name, Name)) return l.Value;
  return std::string();
}

void TAtrb::SetValue(std::string_view Name, std::string_view Value) {
  for (auto it = Lines_.begin(); it != Lines_.end(); ++it)
    if (Low::SameText(it->Name, Name)) {
      Lines_.erase(it);
      break;
    }
  if (!Value.empty()) Lines_.push_back(TLine{std::string(Name), std::string(Value)});
}

std::string TAtrb::GetScript() const {
  std::string out;
  for (const TLine& l : Lines_) {
    if (l.Name.empty()) continue;
    out += QueldeLow::FormatCall("atrb", {Quelda::BareArg("atrb", l.Name), Quelda::QuotedArg("atrb", l.Value)}, 3);
  }
  return out;
}
