#pragma once
// TAtrb: the per-item list of name=value attributes, in the order they were
// set. Names are compared without regard to case; an empty value removes the
// attribute, and setting a value moves the attribute to the end of the list.
// Written back as one atrb(name,"value"); statement per attribute.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TAtrb {
public:
  struct TLine {
    std::string Name;
    std::string Value;
  };

  // The value of Name; empty when absent.
  std::string GetValue(std::string_view Name) const;
  // Removes the line of Name when there is one, then appends Name=Value
  // when Value is not empty.
  void SetValue(std::string_view Name, std::string_view Value);
  // atrb(name,"value"); for every line with a name, in list order, without
  // separators. Raises EQuelde for a name or value that would not read back.
  std::string GetScript() const;

  const std::vector<TLine>& Lines() const { return Lines_; }
  int32_t Count() const { return static_cast<int32_t>(Lines_.size()); }
  void Clear() { Lines_.clear(); }

private:
  std::vector<TLine> Lines_;
};
