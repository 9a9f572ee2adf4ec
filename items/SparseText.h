#pragma once
// TSparseText: a text field that most items leave empty (a description, a
// group, a creation time), held in one pointer: a layout of tens of
// thousands of items pays 8 bytes a field instead of a whole std::string.
// It reads and writes as a std::string does where the item fields are
// used: assignment from text, comparison, concatenation, the few members
// callers use, and a reference to the text for code that takes one (a
// writable reference makes the text, empty, when there is none yet).
// Assigning an empty text frees it.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class TSparseText {
public:
  TSparseText() = default;
  TSparseText(const TSparseText& Other) { Assign(Other.str()); }
  TSparseText(TSparseText&&) noexcept = default;
  TSparseText& operator=(const TSparseText& Other) {
    if (this != &Other) Assign(Other.str());
    return *this;
  }
  TSparseText& operator=(TSparseText&&) noexcept = default;
  TSparseText& operator=(std::string Value) {
    Assign(std::move(Value));
    return *this;
  }
  TSparseText& operator=(const char* Value) { return *this = std::string(Value ? Value : ""); }

  // The text; a shared empty one when there is none.
  const std::string& str() const { return FText ? *FText : EmptyText(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  // The text to change in place, made (empty) when there is none.
  std::string& Edit() {
    if (!FText) FText = std::make_unique<std::string>();
    return *FText;
  }
  operator std::string&() { return Edit(); }

  bool empty() const { return !FText || FText->empty(); }
  size_t size() const { return FText ? FText->size() : 0; }
  size_t length() const { return size(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  size_t find(std::string_view What, size_t Pos = 0) const { return str().find(What, Pos); }
  std::string substr(size_t Pos = 0, size_t Count = std::string::npos) const { return str().substr(Pos, Count); }
  void clear() { FText.reset(); }

  friend bool operator==(const TSparseText& A, const TSparseText& B) { return A.str() == B.str(); }
  friend bool operator==(const TSparseText& A, std::string_view B) { return A.str() == B; }
  friend std::string operator+(std::string A, const TSparseText& B) { return A += B.str(); }
  friend std::string operator+(const TSparseText& A, std::string_view B) {
    std::string s = A.str();
    return s.append(B);
  }
  friend std::ostream& operator<<(std::ostream& Out, const TSparseText& Text) { return Out << Text.str(); }

private:
  void Assign(std::string Value) {
    if (Value.empty())
      FText.reset();
    else if (FText)
      *FText = std::move(Value);
    else
      FText = std::make_unique<std::string>(std::move(Value));
  }
  static const std::string& EmptyText() {
    static const std::string empty;
    return empty;
  }

  std::unique_ptr<std::string> FText;
};
