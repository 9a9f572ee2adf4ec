// The number format of item scripts: a finite double written with
// FormatFloat (2 or 3 exponent digits) reads back as the same double, and a
// single as the same single; what is not finite is never read. Any text the
// reader takes as a number is finite and survives a write and a read.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/QueldeScript.h"

namespace {

void RoundTrip(double V) {
  for (int32_t digits : {2, 3}) {
    const std::string s = QueldeLow::FormatFloat(V, digits);
    double back = 0;
    const bool read = QueldeLow::TryStrToFloat(s, back);
    if (std::isfinite(V) ? (!read || back != V) : read) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size >= sizeof(double)) {
    double d;
    std::memcpy(&d, Data, sizeof d);
    RoundTrip(d);
    float f;
    std::memcpy(&f, Data, sizeof f);
    const std::string s = QueldeLow::FormatFloat(f, 2);
    double back = 0;
    if (std::isfinite(f) && (!QueldeLow::TryStrToFloat(s, back) || static_cast<float>(back) != f)) std::abort();
  }
  double v = 0;
  if (QueldeLow::TryStrToFloat(std::string_view(reinterpret_cast<const char*>(Data), Size), v)) {
    if (!std::isfinite(v)) std::abort();
    RoundTrip(v);
  }
  return 0;
}
