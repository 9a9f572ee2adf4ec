#include "foundation/StpRgb.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <unistd.h>

#include "foundation/QldIoFiles.h"
#include "foundation/QueldeScript.h"

namespace {

// The partner file with extension Ext ("IPR" or "RGB"): in the letter case
// of FileName's own extension when that file exists, else in the other case.
std::string Partner(const std::string& FileName, const std::string& Ext) {
  const std::string own = QldIo::ExtractFileExt(FileName);
  const bool lower = own.size() > 1 && Low::LowerCase(own) == own;
  const std::string first = QldIo::ChangeFileExt(FileName, "." + (lower ? Low::LowerCase(Ext) : Ext));
  std::error_code ec;
  if (std::filesystem::exists(first, ec)) return first;
  const std::string second = QldIo::ChangeFileExt(FileName, "." + (lower ? Ext : Low::LowerCase(Ext)));
  return std::filesystem::exists(second, ec) ? second : first;
}

// A header is a few numbers; more than this is not a header.
constexpr int64_t MaxHeaderBytes = 4096;

// Up to four whitespace-separated integers; true when at least two came.
bool ParseHeader(std::string_view Text, int32_t (&Values)[4]) {
  size_t pos = 0;
  int count = 0;
  while (count < 4) {
    while (pos < Text.size() && static_cast<unsigned char>(Text[pos]) <= ' ') ++pos;
    if (pos >= Text.size()) break;
    size_t end = pos;
    while (end < Text.size() && static_cast<unsigned char>(Text[end]) > ' ') ++end;
    if (!QueldeLow::TryStrToInt(Text.substr(pos, end - pos), Values[count])) break;
    ++count;
    pos = end;
  }
  return count >= 2;
}

// The header's numbers, and whether they give a picture an RGB file of
// RgbBytes bytes can fill closely enough.
bool ReadHeaderFor(std::string_view Header, int64_t RgbBytes, int32_t (&Values)[4]) {
  return ParseHeader(Header, Values) && Values[0] > 0 && Values[1] > 0 &&
         TPixelMap::SizeAllowed(Values[0], Values[1], 3) &&
         int64_t{Values[0]} * Values[1] * 3 - RgbBytes <= TStpRgb::MaxMissingBytes;
}

} // namespace

bool TStpRgb::Prepare(std::string_view Header, int64_t RgbBytes) {
  int32_t v[4] = {0, 0, 0, 0};
  const bool ok = ReadHeaderFor(Header, RgbBytes, v);
  if (!ok) v[0] = v[1] = 0;
  Width = v[0];
  Height = v[1];
  Extra1 = v[2];
  Extra2 = v[3];
  if (!Bitmap) Bitmap = std::make_unique<TPixelMapRGB>();
  if (!Bitmap->TrySetSize(Width, Height)) {
    Width = Height = 0;
    return false;
  }
  return ok;
}

size_t TStpRgb::Wanted() const { return static_cast<size_t>(Bitmap->Size()); }

bool TStpRgb::Finish(size_t Got) {
  // Red, green, blue in the file; blue, green, red in the map, also in a
  // pixel that came in part. The rows that did not come are black already.
  uint8_t* p = Bitmap->Bits();
  for (size_t i = 0; i < Got; i += 3) std::swap(p[i], p[i + 2]);
  return Got == Wanted();
}

bool TStpRgb::LoadFromData(std::string_view Header, std::string_view Rgb) {
  if (!Prepare(Header, static_cast<int64_t>(Rgb.size()))) return false;
  const size_t got = std::min(Rgb.size(), Wanted());
  if (got > 0) std::memcpy(Bitmap->Bits(), Rgb.data(), got);
  return Finish(got);
}

bool TStpRgb::ReadSize(const std::string& FileName, int32_t& W, int32_t& H) {
  W = H = 0;
  std::string header;
  if (Low::ReadWholeFile(Partner(FileName, "IPR"), header, MaxHeaderBytes) != 0) return false;
  int32_t v[4] = {0, 0, 0, 0};
  if (!ReadHeaderFor(header, QldIo::FileSizeOf(Partner(FileName, "RGB")), v)) return false;
  W = v[0];
  H = v[1];
  return true;
}

bool TStpRgb::LoadFromFile(const std::string& FileName) {
  std::string header;
  if (Low::ReadWholeFile(Partner(FileName, "IPR"), header, MaxHeaderBytes) != 0) header.clear();
  int64_t rgbBytes = 0;
  const int fd = Low::OpenRegularFile(Partner(FileName, "RGB"), rgbBytes);
  if (fd < 0) rgbBytes = 0;
  size_t got = 0;
  if (Prepare(header, rgbBytes) && fd >= 0) {
    const size_t want = std::min(Wanted(), static_cast<size_t>(rgbBytes));
    while (got < want) {
      const ssize_t r = ::read(fd, Bitmap->Bits() + got, want - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  }
  if (fd >= 0) ::close(fd);
  return Width > 0 && Finish(got);
}
