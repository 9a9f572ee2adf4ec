#include "board/SondalLibStrokes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/Low.h"

namespace SondalLib {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// Decimals written when the digits of a value are worked out by hand: far
// more than any rounding below looks at.
constexpr int kExactDecimals = 30;

// Adds one unit at the last digit of Digits (a string of '0' to '9'); true
// when that carried out of the first digit, which Digits then gains.
bool IncrementDigits(std::string& Digits) {
  for (size_t i = Digits.size(); i-- > 0;) {
    if (Digits[i] != '9') {
      ++Digits[i];
      return false;
    }
    Digits[i] = '0';
  }
  Digits.insert(Digits.begin(), '1');
  return true;
}

// Significant digits of a value of IntLen digits before the point, rounded
// at Precision digits (halves away from zero), in scientific notation.
void AppendScientific(std::string& Out, bool Negative, std::string_view All, int Precision, int Digits) {
  const size_t first = All.find_first_not_of('0');
  if (first == std::string_view::npos) {
    Out += '0';
    return;
  }
  // All holds the integer digits and the decimals; its integer part is
  // longer than Precision here, so the exponent is positive.
  int exponent = static_cast<int>(All.size() - kExactDecimals - first) - 1;
  std::string sig(All.substr(first, static_cast<size_t>(Precision)));
  const size_t next = first + static_cast<size_t>(Precision);
  if (next < All.size() && All[next] >= '5' && IncrementDigits(sig)) {
    sig.pop_back();
    ++exponent;
  }
  if (Negative) Out += '-';
  Out += sig[0];
  if (sig.size() > 1) {
    Out += '.';
    Out.append(sig, 1);
  }
  Out += 'E';
  Out += exponent < 0 ? '-' : '+';
  const std::string e = std::to_string(std::abs(exponent));
  for (int i = static_cast<int>(e.size()); i < Digits; ++i) Out += '0';
  Out += e;
}

} // namespace

void AppendFixed(std::string& Out, double Value, int Precision, int Digits) {
  if (std::isnan(Value)) {
    Out += "NAN";
    return;
  }
  if (std::isinf(Value)) {
    Out += Value < 0 ? "-INF" : "INF";
    return;
  }
  Precision = std::clamp(Precision, 1, 18);
  Digits = std::clamp(Digits, 0, 18);
  const bool negative = std::signbit(Value);
  const double mag = std::fabs(Value);
  char buf[400];

  // The usual case: a value whose significant digits all fit, well away from
  // a half at the last decimal, rounds the same whichever way ties go.
  if (mag < 1e15) {
    int intLen = 0;
    while (intLen < 16 && mag >= kPow10[intLen]) ++intLen;
    const double scaled = mag * kPow10[Digits];
    const double frac = scaled - std::floor(scaled);
    if (intLen + Digits <= Precision && std::fabs(frac - 0.5) > 1e-6) {
      const auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, Digits);
      const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
      if (negative && text.find_first_not_of("0.") != std::string_view::npos) Out += '-';
      Out += text;
      return;
    }
  }

  // By hand: the exact digits, rounded where the decimals or the
  // significant digits end, whichever comes first.
  const auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, kExactDecimals);
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t point = text.find('.');
  std::string all;
  all.reserve(text.size());
  all.append(text.substr(0, point));
  all.append(text.substr(point + 1));
  const int intLen = text.substr(0, point) == "0" ? 0 : static_cast<int>(point);
  if (intLen > Precision) {
    AppendScientific(Out, negative, all, Precision, Digits);
    return;
  }
  int keep = Digits;
  if (intLen > 0) {
    keep = std::min(Digits, Precision - intLen);
  } else {
    const size_t zeros = all.find_first_not_of('0');
    const int leading = zeros == std::string::npos ? kExactDecimals : static_cast<int>(zeros) - 1;
    keep = std::min(Digits, leading + Precision);
  }
  std::string intPart(all.substr(0, point));
  std::string decimals(all.substr(point, static_cast<size_t>(keep)));
  if (all[point + static_cast<size_t>(keep)] >= '5') {
    std::string joined = intPart + decimals;
    IncrementDigits(joined);
    intPart = joined.substr(0, joined.size() - decimals.size());
    decimals = joined.substr(intPart.size());
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    if (intPart != "0" && static_cast<int>(intPart.size()) > Precision) {
      AppendScientific(Out, negative, intPart + std::string(kExactDecimals, '0'), Precision, Digits);
      return;
    }
  }
  decimals.append(static_cast<size_t>(Digits - keep), '0');
  const bool zero = intPart.find_first_not_of('0') == std::string::npos &&
                    decimals.find_first_not_of('0') == std::string::npos;
  if (negative && !zero) Out += '-';
  Out += intPart;
  if (Digits > 0) {
    Out += '.';
    Out += decimals;
  }
}

TStrokeStep AddStrokePoint(TStroke& Points, bool Last, bool NoSmoothing, double X, double Y, float P) {
  const size_t n = Points.size();
  if (n < 2) {
    Points.push_back({X, Y, P});
    return n == 0 ? TStrokeStep::Begin : Last ? TStrokeStep::Raw : TStrokeStep::Continue;
  }
  const TStrokePoint p0 = Points[n - 2], p1 = Points[n - 1];
  if (p1.X == X && p1.Y == Y) return TStrokeStep::Skip;
  if (Last || NoSmoothing) {
    Points.push_back({X, Y, P});
    return TStrokeStep::Raw;
  }
  Points.push_back({((2 * p1.X - p0.X) + X) / 2, ((2 * p1.Y - p0.Y) + Y) / 2, P});
  return TStrokeStep::Continue;
}

std::string StrokeFileText(const TStrokes& Strokes) {
  std::string out;
  size_t points = 0;
  for (const TStroke& s : Strokes) points += s.size();
  out.reserve(64 + Strokes.size() * 4 + points * 32);
  out += "System=Quelda\r\nversion=1.0\r\ndrafter=Stroke\r\nLevel=Raw\r\nstrokes\r\n";
  for (const TStroke& s : Strokes) {
    for (const TStrokePoint& p : s) {
      AppendFixed(out, p.X, 8, 4);
      out += ',';
      AppendFixed(out, p.Y, 8, 4);
      out += ',';
      AppendFixed(out, p.P, 6, 5);
      out += "\r\n";
    }
    out += "..\r\n";
  }
  return out;
}

void SaveStrokes(const TStrokes& Strokes, const std::string& FileName) {
  const int err = Low::SafeWriteFile(FileName, StrokeFileText(Strokes));
  if (err != 0) throw EInOutError("cannot write " + FileName + ": " + std::strerror(err));
}

} // namespace SondalLib
