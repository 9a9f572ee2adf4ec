#pragma once
// TAtrb: the per-item list of name=value attributes, in the order they were
// set. Names are compared without regard to case; an empty value removes the
// attribute, and setting a value moves the attribute to the end of the list.
// Written back as one atrb(name,"value"); statement per attribute.
//
// Lookups go through an index of the upper-cased names, so reading a line of
// many atrb statements stays linear.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

class TAtrb {
public:
  struct TLine {
    std::string Name;
    std::string Value;
  };

  TAtrb() = default;
  TAtrb(const TAtrb& Other);
  TAtrb& operator=(const TAtrb& Other);

  // The value of Name; empty when absent.
  std::string GetValue(std::string_view Name) const;
  // Removes the line of Name when there is one, then appends Name=Value
  // when Value is not empty.
  void SetValue(std::string_view Name, std::string_view Value);
  // atrb(name,"value"); for every line with a name, in list order, without
  // separators. Raises EQuelde for a name or value that would not read back.
  std::string GetScript() const;

  // The lines in list order.
  const std::list<TLine>& Lines() const { return FLines; }
  int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
  void Clear();

private:
  std::list<TLine> FLines;
  std::unordered_map<std::string, std::list<TLine>::iterator> FIndex;  // upper-cased name -> line
};
