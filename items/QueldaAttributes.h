#pragma once
// TAtrb: the per-item list of name=value attributes, in the order they were
// set. Names are compared without regard to case; an empty value removes the
// attribute, and setting a value moves the attribute to the end of the list.
// Written back as one atrb(name,"value"); statement per attribute.
//
// A short list is searched line by line; past a few lines, lookups go
// through an index of the names, so reading a line of many atrb statements
// stays linear.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/Low.h"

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
  using TLineIt = std::list<TLine>::iterator;
  // Lists longer than this get the index.
  static constexpr size_t IndexFrom = 8;
  // The line of Name; FLines.end() when none.
  std::list<TLine>::const_iterator Find(std::string_view Name) const;
  std::list<TLine> FLines;
  // Name (a view of the line's own) -> line; made when the list passes
  // IndexFrom (most items hold a line or two, and pay a pointer for it).
  using TIndex = std::unordered_map<std::string_view, TLineIt, Low::TFoldedHash, Low::TSameText>;
  std::unique_ptr<TIndex> FIndex;
};
