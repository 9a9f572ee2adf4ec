#pragma once
// The item-script line syntax: a statement is keyword(arg,arg,...); with
// Booleans as 1 and 0, floats with up to 18 significant digits, short strings
// in double quotes and long strings bare, never escaped.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Low.h"  // EConvertError

namespace QueldeLow {

// One argument of a written statement. The kind decides the text: integers
// in decimal, Booleans as 1/0, floats in the general format, short strings
// quoted, long strings and character pointers bare.
class TArg {
public:
  enum class TKind : uint8_t {
    Integer, Int64, Boolean, Char, Extended, ShortString, LongString, PChar, Object, Class, Variant, Other
  };

  TArg(bool v) : FKind(TKind::Boolean), FInt(v ? 1 : 0) {}
  TArg(char v) : FKind(TKind::Char), FText(1, v) {}
  TArg(int32_t v) : FKind(TKind::Integer), FInt(v) {}
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, int32_t>)
  TArg(T v) : FKind(TKind::Int64), FInt(static_cast<int64_t>(v)) {}
  TArg(float v) : FKind(TKind::Extended), FFloat(v) {}
  TArg(double v) : FKind(TKind::Extended), FFloat(v) {}
  TArg(long double v) : FKind(TKind::Extended), FFloat(v) {}
  TArg(const char* v) : FKind(TKind::PChar), FText(v ? v : "") {}
  TArg(std::string v) : FKind(TKind::LongString), FText(std::move(v)) {}
  TArg(std::string_view v) : FKind(TKind::LongString), FText(v) {}

  // A short string: written in double quotes.
  static TArg Short(std::string_view v) { return TArg(TKind::ShortString, std::string(v)); }
  // An object or a class: written as the class name.
  static TArg Object(std::string_view className) { return TArg(TKind::Object, std::string(className)); }
  static TArg Class(std::string_view className) { return TArg(TKind::Class, std::string(className)); }
  // A variant: written in its text form.
  static TArg Variant(std::string_view text) { return TArg(TKind::Variant, std::string(text)); }
  // A kind the writer does not know: nothing is written for it.
  static TArg Other() { return TArg(TKind::Other, std::string()); }

  TKind Kind() const { return FKind; }
  int64_t Int() const { return FInt; }
  long double Float() const { return FFloat; }
  const std::string& Text() const { return FText; }

private:
  TArg(TKind k, std::string t) : FKind(k), FText(std::move(t)) {}
  TKind FKind = TKind::Other;
  int64_t FInt = 0;
  long double FFloat = 0;
  std::string FText;
};

// A short string argument (quoted when written).
inline TArg ShortStr(std::string_view v) { return TArg::Short(v); }

// The general float format with at most 18 significant digits: fixed notation
// from a magnitude of 0.0001 while the integer part has at most 18 digits,
// else d.dddE[-]xx with the exponent padded to Digits digits (above 4: none).
std::string FormatFloat(long double Value, int32_t Digits);
// The same with at most Precision significant digits (1 to 18), the last
// one rounded: 15 gives the numbers of the program's name=value files.
std::string FormatFloatPrecision(long double Value, int32_t Precision, int32_t Digits);
// The same appended to Out, for writers of many numbers.
void AppendFloatPrecision(std::string& Out, long double Value, int32_t Precision, int32_t Digits);

// The arguments joined by ",".
std::string FormatArgs(std::span<const TArg> Args, int32_t Digits);
std::string FormatArgs(std::initializer_list<TArg> Args, int32_t Digits);
// Name(args);
std::string FormatCall(std::string_view Name, std::span<const TArg> Args, int32_t Digits);
std::string FormatCall(std::string_view Name, std::initializer_list<TArg> Args, int32_t Digits);

// Recognises Line as Name(arg, ...); (the keyword without regard to case).
// The arguments are separated by commas, blanks or tabs; empty ones are
// skipped; each non-empty one is stored raw (quotes kept) while Args has room,
// and counted in any case. True exactly when the keyword matches and the count
// equals ArgCount. A wrong keyword leaves Args untouched.
// The argument text runs to the last ")" of the line, so a quoted value may
// hold a ")" of its own.
bool ParseCall(std::string_view Name, int32_t ArgCount, std::string_view Line, std::span<std::string> Args);
// The same, with Args resized to hold every argument found.
bool ParseCall(std::string_view Name, int32_t ArgCount, std::string_view Line, std::vector<std::string>& Args);
// The parts ParseCall reads, as views into Line, for a reader that tries
// many keywords on one statement: the keyword (its first token, cut at a
// tab, a blank or "(", quotes kept together) and the argument text (after
// the "(", up to the last ")" of the line or to its end).
struct TCallParts {
  std::string_view Keyword;
  std::string_view ArgText;
};
TCallParts CutCall(std::string_view Line);
// The non-empty arguments of an argument text (quotes kept) into Args while
// it has room; the result counts every argument.
int32_t SplitArgs(std::string_view ArgText, std::span<std::string_view> Args);

// Number readers for script arguments, Delphi's StrToInt and StrToFloat:
// surrounding blanks allowed, a sign, "$" hexadecimal for integers; the whole
// text must be the number. False (Value untouched) on anything else.
bool TryStrToInt(std::string_view S, int32_t& Value);
bool TryStrToInt64(std::string_view S, int64_t& Value);
bool TryStrToFloat(std::string_view S, double& Value);
// Strict: raises EConvertError ("'S' is not a valid floating point value")
// when S is not a number as TryStrToFloat reads it.
double StrToFloat(std::string_view S);
// With a fallback for text that is not a number.
int32_t StrToIntDef(std::string_view S, int32_t Default);
double StrToFloatDef(std::string_view S, double Default);

} // namespace QueldeLow
