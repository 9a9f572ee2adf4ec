#include "foundation/QueldeScript.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/Low.h"
#include "platform/NumberText.h"

namespace QueldeLow {

std::string FormatFloat(long double Value, int32_t Digits) { return FormatFloatPrecision(Value, 18, Digits); }

std::string FormatFloatPrecision(long double Value, int32_t Precision, int32_t Digits) {
  std::string out;
  AppendFloatPrecision(out, Value, Precision, Digits);
  return out;
}

void AppendFloatPrecision(std::string& Out, long double Value, int32_t Precision, int32_t Digits) {
  if (std::isnan(Value)) {
    Out += "NAN";
    return;
  }
  if (std::isinf(Value)) {
    Out += Value < 0 ? "-INF" : "INF";
    return;
  }
  if (Value == 0) {
    Out += '0';
    return;
  }
  char buf[64];
  const long double magnitude = std::fabs(Value);
  if (magnitude < 1e15L && magnitude == std::floor(magnitude)) {
    // A whole number of at most Precision digits (weights, sizes) is its
    // digits, as the general way below writes it.
    const auto whole = static_cast<int64_t>(magnitude);
    char* p = buf;
    if (Value < 0) *p++ = '-';
    const auto res = std::to_chars(p, buf + sizeof buf, whole);
    if (res.ptr - p <= Precision) {
      Out.append(buf, res.ptr);
      return;
    }
  }
  const double asDouble = static_cast<double>(magnitude);
  // Digits after the first one; at most 17, which a double fills exactly.
  const int decimals = Precision < 1 ? 0 : (Precision > 18 ? 17 : Precision - 1);
  if (static_cast<long double>(asDouble) == magnitude) {
    // A double (the usual case): the same correctly rounded digits as
    // printf gives, many times faster.
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, asDouble, std::chars_format::scientific, decimals);
    *res.ptr = '\0';
  } else {
    std::snprintf(buf, sizeof buf, "%.*Le", decimals, magnitude);
  }
  // buf is d.ddddddddddddddddde[+-]x...: the digits without the point, the
  // trailing zeros dropped.
  char digits[32];
  int n = 0;
  const char* p = buf;
  for (; *p && *p != 'e' && n < 32; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  while (*p && *p != 'e') ++p;
  const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  while (n > 1 && digits[n - 1] == '0') --n;

  char out[96];
  int o = 0;
  if (Value < 0) out[o++] = '-';
  const int point = exponent + 1;  // digits before the decimal point
  if (point > 18 || point < -3) {
    out[o++] = digits[0];
    if (n > 1) {
      out[o++] = '.';
      for (int i = 1; i < n; ++i) out[o++] = digits[i];
    }
    out[o++] = 'E';
    if (exponent < 0) out[o++] = '-';
    char e[16];
    const int len = std::snprintf(e, sizeof e, "%d", exponent < 0 ? -exponent : exponent);
    const int width = Digits > 4 ? 0 : Digits;
    for (int i = len; i < width; ++i) out[o++] = '0';
    for (int i = 0; i < len; ++i) out[o++] = e[i];
  } else if (point <= 0) {
    out[o++] = '0';
    out[o++] = '.';
    for (int i = 0; i < -point; ++i) out[o++] = '0';
    for (int i = 0; i < n; ++i) out[o++] = digits[i];
  } else if (point >= n) {
    for (int i = 0; i < n; ++i) out[o++] = digits[i];
    for (int i = n; i < point; ++i) out[o++] = '0';
  } else {
    for (int i = 0; i < point; ++i) out[o++] = digits[i];
    out[o++] = '.';
    for (int i = point; i < n; ++i) out[o++] = digits[i];
  }
  Out.append(out, static_cast<size_t>(o));
}

namespace {

void AppendArg(std::string& out, const TArg& a, int32_t Digits) {
  using K = TArg::TKind;
  switch (a.Kind()) {
    case K::Integer:
    case K::Int64: out += std::to_string(a.Int()); break;
    case K::Boolean: out += a.Int() ? '1' : '0'; break;
    case K::Extended: out += FormatFloat(a.Float(), Digits); break;
    case K::ShortString:
      out += '"';
      out += a.Text();
      out += '"';
      break;
    case K::Char:
    case K::LongString:
    case K::PChar:
    case K::Object:
    case K::Class:
    case K::Variant: out += a.Text(); break;
    case K::Other: break;
  }
}

} // namespace

std::string FormatArgs(std::span<const TArg> Args, int32_t Digits) {
  std::string out;
  bool first = true;
  for (const TArg& a : Args) {
    if (!first) out += ',';
    first = false;
    AppendArg(out, a, Digits);
  }
  return out;
}

std::string FormatArgs(std::initializer_list<TArg> Args, int32_t Digits) {
  return FormatArgs(std::span<const TArg>(Args.begin(), Args.size()), Digits);
}

std::string FormatCall(std::string_view Name, std::span<const TArg> Args, int32_t Digits) {
  std::string out(Name);
  out += '(';
  out += FormatArgs(Args, Digits);
  out += ");";
  return out;
}

std::string FormatCall(std::string_view Name, std::initializer_list<TArg> Args, int32_t Digits) {
  return FormatCall(Name, std::span<const TArg>(Args.begin(), Args.size()), Digits);
}

namespace {

// Byte classes of the statement scanners, as tables: one load per byte.
constexpr TCharSet kBlanks(std::string_view(" \t", 2));
constexpr TCharSet kArgEnds(std::string_view(" \t,", 3));
constexpr TCharSet kKeywordEnds(std::string_view(" \t(", 3));
bool IsBlank(char c) { return kBlanks.Contains(c); }

// Calls Store(i, token) for every non-empty argument; the count of them.
// The tokens are those Low::NextToken cuts at a tab, a blank or a comma,
// with quotes, here in one loop: this runs for every statement read.
template <typename Store>
int32_t ForEachArg(std::string_view ArgText, Store store) {
  auto delim = [](char c) { return kArgEnds.Contains(c); };
  int32_t count = 0;
  const char* p = ArgText.data();
  const char* const end = p + ArgText.size();
  while (p < end) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    const char* const start = p;
    if (*p == '"') {
      ++p;
      while (p < end && *p != '"') ++p;
    }
    while (p < end && !delim(*p)) ++p;
    const std::string_view tok(start, static_cast<size_t>(p - start));
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && delim(*p)) ++p;
    if (tok.empty()) continue;
    store(count, tok);
    ++count;
  }
  return count;
}

} // namespace

TCallParts CutCall(std::string_view Line) {
  // The keyword is the token Low::NextToken cuts at a tab, a blank or "(",
  // with quotes; one loop, as this runs for every statement read.
  const char* p = Line.data();
  const char* const end = p + Line.size();
  while (p < end && IsBlank(*p)) ++p;
  const char* const start = p;
  if (p < end && *p == '"') {
    ++p;
    while (p < end && *p != '"') ++p;
  }
  while (p < end && !kKeywordEnds.Contains(*p)) ++p;
  TCallParts parts;
  parts.Keyword = std::string_view(start, static_cast<size_t>(p - start));
  while (p < end && IsBlank(*p)) ++p;
  if (p < end && *p == '(') ++p;
  while (p < end && IsBlank(*p)) ++p;
  const std::string_view rest(p, static_cast<size_t>(end - p));
  const size_t close = rest.rfind(')');
  parts.ArgText = close == std::string_view::npos ? rest : rest.substr(0, close);
  return parts;
}

int32_t SplitArgs(std::string_view ArgText, std::span<std::string_view> Args) {
  return ForEachArg(ArgText, [&](int32_t i, std::string_view tok) {
    if (static_cast<size_t>(i) < Args.size()) Args[static_cast<size_t>(i)] = tok;
  });
}

bool ParseCall(std::string_view Name, int32_t ArgCount, std::string_view Line, std::span<std::string> Args) {
  const TCallParts call = CutCall(Line);
  if (!Low::SameText(Name, call.Keyword)) return false;
  const int32_t count = ForEachArg(call.ArgText, [&](int32_t i, std::string_view tok) {
    if (static_cast<size_t>(i) < Args.size()) Args[static_cast<size_t>(i)].assign(tok);
  });
  return count == ArgCount;
}

bool ParseCall(std::string_view Name, int32_t ArgCount, std::string_view Line, std::vector<std::string>& Args) {
  const TCallParts call = CutCall(Line);
  if (!Low::SameText(Name, call.Keyword)) return false;
  Args.clear();
  const int32_t count = ForEachArg(call.ArgText, [&](int32_t, std::string_view tok) { Args.emplace_back(tok); });
  return count == ArgCount;
}

// ---- Numbers -----------------------------------------------------------------

bool TryStrToInt64(std::string_view S, int64_t& Value) { return NumberText::TryParseInt64(S, Value); }

bool TryStrToInt(std::string_view S, int32_t& Value) {
  int64_t v = 0;
  if (!TryStrToInt64(S, v)) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToFloat(std::string_view S, double& Value) {
  S = Low::TrimBlanks(S);
  bool negative = false;
  if (!S.empty() && (S.front() == '+' || S.front() == '-')) {
    negative = S.front() == '-';
    S.remove_prefix(1);
  }
  // Only plain decimal numbers: digits, one point, an optional exponent.
  size_t i = 0, mantissaDigits = 0, fractionDigits = 0;
  uint64_t mantissa = 0;  // exact while mantissaDigits <= 19
  while (i < S.size() && S[i] >= '0' && S[i] <= '9') {
    mantissa = mantissa * 10 + static_cast<uint64_t>(S[i] - '0');
    ++i, ++mantissaDigits;
  }
  if (i < S.size() && S[i] == '.') {
    ++i;
    while (i < S.size() && S[i] >= '0' && S[i] <= '9') {
      mantissa = mantissa * 10 + static_cast<uint64_t>(S[i] - '0');
      ++i, ++mantissaDigits, ++fractionDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i == S.size() && mantissaDigits <= 15) {
    // Most numbers of a script: the mantissa and the power of ten are exact
    // doubles, and one division rounds correctly, as from_chars does.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(mantissa) / kPowers[fractionDigits];
    Value = negative ? -v : v;
    return true;
  }
  if (i < S.size() && (S[i] == 'e' || S[i] == 'E')) {
    ++i;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < S.size() && S[i] >= '0' && S[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != S.size()) return false;
  std::string text(S);
  if (text.front() == '.') text.insert(0, 1, '0');
  if (text.size() > 1) {
    const size_t dot = text.find('.');
    if (dot != std::string::npos && (dot + 1 == text.size() || text[dot + 1] == 'e' || text[dot + 1] == 'E'))
      text.insert(dot + 1, 1, '0');
  }
  // "+" in the exponent is fine for from_chars.
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // Out of range is no number either: nothing that is not finite gets in.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  Value = negative ? -v : v;
  return true;
}

double StrToFloat(std::string_view S) {
  double v = 0;
  if (!TryStrToFloat(S, v)) throw EConvertError("'" + std::string(S) + "' is not a valid floating point value");
  return v;
}

int32_t StrToIntDef(std::string_view S, int32_t Default) {
  int32_t v = Default;
  return TryStrToInt(S, v) ? v : Default;
}

double StrToFloatDef(std::string_view S, double Default) {
  double v = Default;
  return TryStrToFloat(S, v) ? v : Default;
}

} // namespace QueldeLow
