// The INI reader on any text (settings files and the option files that come
// with picture folders): it never faults, a file read and written unchanged
// reads the same, and every value found can be written back and read again
// without adding a section or a key.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace {

bool Writable(std::string_view Name) { return !Name.empty() && Name.find('\0') == std::string_view::npos; }

bool PlainValue(std::string_view Value) { return Value.find_first_of(std::string_view("\r\n\0", 3)) == Value.npos; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  TIniFile ini(text);
  const TIniFile again(ini.Text());
  if (again.Text() != ini.Text() || again.ReadSections() != ini.ReadSections()) std::abort();

  for (const std::string& section : ini.ReadSections()) {
    if (!Writable(section)) continue;
    const auto keys = ini.ReadSection(section);
    if (keys != again.ReadSection(section)) std::abort();
    for (const std::string& key : keys) {
      const std::string value = ini.ReadString(section, key, "");
      if (again.ReadString(section, key, "?") != value) std::abort();
      int32_t number = 0;
      if (TIniFile::ParseInteger(value, number) && ini.ReadInteger(section, key, number ^ 1) != number) std::abort();
      if (!Writable(key) || !PlainValue(value)) continue;
      TIniFile copy(ini.Text());
      copy.WriteString(section, key, value);
      const TIniFile reread(copy.Text());
      if (reread.ReadString(section, key, "?") != value || reread.ReadSections() != ini.ReadSections() ||
          reread.ReadSection(section) != keys)
        std::abort();
    }
  }
  return 0;
}
