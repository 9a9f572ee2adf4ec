#pragma once
// The template expander of the web pages, and the date and time texts the
// pages show.
//
// A template is text with tags of the form "<#" name, blank-separated
// parameters name=value, ">". A value (or any part of a parameter) in double
// quotes may hold blanks and ">"; the quotes themselves are taken off. Each
// tag is replaced by what the handler returns for its name (as written) and
// parameters; a template that ends inside a tag keeps that rest as it is.
// The expander only substitutes text: what the handler returns is not
// looked at again, so a value can never make a tag of its own. A "<#"
// without a name is text, and the scan goes on right after it (or, when no
// ">" outside quotes follows, the rest is text). The work is linear in the
// template: no part of it is scanned more than twice, whatever it holds.
//
// FormatDateTime understands the subset of the Delphi format the templates
// use: "yyyy" and "yy", "mm" (the month, or the minutes right after an hour),
// "dd", "hh", "nn", "ss", "zzz" (and their one-letter forms without leading
// zeros), text in single or double quotes taken literally; any other
// character is copied. Letters count in any case. The clock behind Now can
// be replaced, so pages made in tests show a known time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace PageProducer {

struct TTagParam {
  std::string Name;
  std::string Value;
};

// The parameters of one tag, in the order written.
class TTagParams {
public:
  // The value of the first parameter named Name (ASCII letters in any
  // case); empty when there is none.
  std::string Value(std::string_view Name) const;
  // The value, or Default when it is missing or empty.
  std::string Value(std::string_view Name, std::string_view Default) const;

  std::vector<TTagParam> Items;
};

using THandler = std::function<std::string(const std::string& TagName, const TTagParams& Params)>;

// Template with every tag replaced by Handler's text.
std::string Expand(std::string_view Template, const THandler& Handler);

// ---- Dates and times ---------------------------------------------------------------------

struct TDateTime {
  int32_t Year = 1899, Month = 12, Day = 30;
  int32_t Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

std::string FormatDateTime(std::string_view Format, const TDateTime& Time);

using TClock = std::function<TDateTime()>;
// The local time of the installed clock, else of the system.
TDateTime Now();
// Installs Clock (empty: the system's local time again).
void SetClock(TClock Clock);

} // namespace PageProducer
