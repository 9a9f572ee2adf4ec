// The template expander and the date and time texts of the web pages.

#include "platform/PageProducer.h"

#include <chrono>
#include <ctime>

namespace PageProducer {

namespace {

char Fold(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Fold(A[i]) != Fold(B[i])) return false;
  return true;
}

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// One parameter token from Text[I]: up to a blank or ">" outside double
// quotes, the quotes taken off. False when the text ends first.
bool ReadToken(std::string_view Text, size_t& I, std::string& Token) {
  Token.clear();
  bool quoted = false;
  for (; I < Text.size(); ++I) {
    const char c = Text[I];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (IsBlank(c) || c == '>')) return true;
    Token += c;
  }
  return false;
}

TClock& InstalledClock() {
  static TClock clock;
  return clock;
}

void Digits(std::string& Out, int32_t V, int32_t Width) {
  std::string s = std::to_string(V < 0 ? -V : V);
  if (static_cast<int32_t>(s.size()) < Width) s.insert(0, static_cast<size_t>(Width) - s.size(), '0');
  Out += s;
}

} // namespace

std::string TTagParams::Value(std::string_view Name) const {
  for (const TTagParam& p : Items)
    if (SameAscii(p.Name, Name)) return p.Value;
  return {};
}

std::string TTagParams::Value(std::string_view Name, std::string_view Default) const {
  std::string v = Value(Name);
  return v.empty() ? std::string(Default) : v;
}

namespace {

// Whether a tag whose parameters would begin at From ever closes: a ">"
// after From outside double quotes. A name-less "<#" is no tag, but what
// follows it depends on that answer, and a text of many of them must not be
// scanned again for each: the last ">" at each quote parity (the number of
// quotes before it, odd or even) is found once, and the parity at From
// follows the scan, which only moves forward.
class TCloseFinder {
public:
  explicit TCloseFinder(std::string_view Text) : FText(Text) {}

  bool ClosesAfter(size_t From) {
    if (!FLastFound) FindLast();
    for (; FParityPos < From; ++FParityPos)
      if (FText[FParityPos] == '"') FParity = !FParity;
    const size_t last = FLast[FParity ? 1 : 0];
    return last != std::string_view::npos && last >= From;
  }

private:
  void FindLast() {
    FLastFound = true;
    bool odd = false;
    for (size_t k = 0; k < FText.size(); ++k) {
      if (FText[k] == '"')
        odd = !odd;
      else if (FText[k] == '>')
        FLast[odd ? 1 : 0] = k;
    }
  }

  std::string_view FText;
  size_t FLast[2] = {std::string_view::npos, std::string_view::npos};
  bool FLastFound = false;
  size_t FParityPos = 0;
  bool FParity = false;
};

} // namespace

std::string Expand(std::string_view Template, const THandler& Handler) {
  std::string out;
  out.reserve(Template.size());
  TCloseFinder closer(Template);
  TTagParams params;
  std::string token;
  size_t i = 0;
  const size_t n = Template.size();
  while (i < n) {
    const size_t open = Template.find("<#", i);
    if (open == std::string_view::npos) break;
    out.append(Template, i, open - i);
    // The tag's name: up to a blank, ">" or a quote.
    size_t j = open + 2;
    while (j < n && !IsBlank(Template[j]) && Template[j] != '>' && Template[j] != '"') ++j;
    if (j == open + 2) {
      // No name, no tag: "<#" stays text. When what follows would close,
      // the scan goes on right after it; else the rest is text.
      if (closer.ClosesAfter(j)) {
        out.append("<#");
        i = j;
      } else {
        out.append(Template, open, n - open);
        i = n;
      }
      continue;
    }
    if (!closer.ClosesAfter(j)) {
      // A tag that never closes: the rest is text.
      out.append(Template, open, n - open);
      i = n;
      continue;
    }
    const std::string name(Template.substr(open + 2, j - open - 2));
    params.Items.clear();
    while (j < n) {
      if (IsBlank(Template[j])) {
        ++j;
        continue;
      }
      if (Template[j] == '>') {
        ++j;
        break;
      }
      ReadToken(Template, j, token);
      const size_t eq = token.find('=');
      if (eq == std::string::npos)
        params.Items.push_back({token, {}});
      else
        params.Items.push_back({token.substr(0, eq), token.substr(eq + 1)});
    }
    if (Handler) out += Handler(name, params);
    i = j;
  }
  if (i < n) out.append(Template, i, n - i);
  return out;
}

// ---- Dates and times -----------------------------------------------------------------------

std::string FormatDateTime(std::string_view Format, const TDateTime& Time) {
  std::string out;
  bool afterHour = false;
  size_t i = 0;
  const size_t n = Format.size();
  while (i < n) {
    const char c = Format[i];
    if (c == '"' || c == '\'') {
      const size_t end = Format.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? n : end;
      out.append(Format, i + 1, stop - i - 1);
      i = stop == n ? n : stop + 1;
      continue;
    }
    const char f = Fold(c);
    size_t run = 1;
    while (i + run < n && Fold(Format[i + run]) == f) ++run;
    switch (f) {
      case 'y': Digits(out, run <= 2 ? Time.Year % 100 : Time.Year, run <= 2 ? 2 : 4); break;
      case 'm':
        Digits(out, afterHour ? Time.Minute : Time.Month, run >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'd': Digits(out, Time.Day, run >= 2 ? 2 : 1); break;
      case 'h': Digits(out, Time.Hour, run >= 2 ? 2 : 1); break;
      case 'n': Digits(out, Time.Minute, run >= 2 ? 2 : 1); break;
      case 's': Digits(out, Time.Second, run >= 2 ? 2 : 1); break;
      case 'z': Digits(out, Time.Millisecond, run >= 3 ? 3 : 1); break;
      default: out.append(Format, i, run); break;
    }
    if (f == 'h')
      afterHour = true;
    else if (f == 'y' || f == 'd' || f == 'n' || f == 's' || f == 'z')
      afterHour = false;
    i += run;
  }
  return out;
}

TDateTime Now() {
  if (const TClock& clock = InstalledClock()) return clock();
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  TDateTime d;
  d.Year = tm.tm_year + 1900;
  d.Month = tm.tm_mon + 1;
  d.Day = tm.tm_mday;
  d.Hour = tm.tm_hour;
  d.Minute = tm.tm_min;
  d.Second = tm.tm_sec;
  d.Millisecond =
      static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return d;
}

void SetClock(TClock Clock) { InstalledClock() = std::move(Clock); }

} // namespace PageProducer
