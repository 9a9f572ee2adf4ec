#include "foundation/StpRgb.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>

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
constexpr size_t MaxHeaderBytes = 4096;

bool ReadHeader(const std::string& Name, int32_t (&Values)[4]) {
  std::FILE* f = std::fopen(Name.c_str(), "rb");
  if (!f) return false;
  char buffer[MaxHeaderBytes];
  const size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  std::string_view text(buffer, n);
  size_t pos = 0;
  int count = 0;
  while (count < 4) {
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= ' ') ++pos;
    if (pos >= text.size()) break;
    size_t end = pos;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ') ++end;
    if (!QueldeLow::TryStrToInt(text.substr(pos, end - pos), Values[count])) break;
    ++count;
    pos = end;
  }
  return count >= 2;
}

} // namespace

bool TStpRgb::LoadFromFile(const std::string& FileName) {
  int32_t v[4] = {0, 0, 0, 0};
  bool ok = ReadHeader(Partner(FileName, "IPR"), v);
  if (!ok || v[0] <= 0 || v[1] <= 0 || !TPixelMap::SizeAllowed(v[0], v[1], 3)) {
    ok = false;
    v[0] = v[1] = 0;
  }
  Width = v[0];
  Height = v[1];
  Extra1 = v[2];
  Extra2 = v[3];
  if (!Bitmap) Bitmap = std::make_unique<TPixelMapRGB>();
  if (!Bitmap->TrySetSize(Width, Height)) {
    Width = Height = 0;
    return false;
  }
  if (!ok) return false;

  size_t got = 0;
  if (std::FILE* f = std::fopen(Partner(FileName, "RGB").c_str(), "rb")) {
    got = std::fread(Bitmap->Bits(), 1, static_cast<size_t>(Bitmap->Size()), f);
    std::fclose(f);
  }
  // Red, green, blue in the file; blue, green, red in the map.
  uint8_t* p = Bitmap->Bits();
  for (int64_t i = 0; i + 2 < Bitmap->Size(); i += 3) std::swap(p[i], p[i + 2]);
  return got == static_cast<size_t>(Bitmap->Size());
}
