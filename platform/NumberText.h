#pragma once
// Whole numbers written as text, read the way Delphi's StrToInt read them:
// blanks and tabs around the number, a sign, decimal digits or "$" / "0x"
// hexadecimal, and nothing else. Shared by the item-script number reader and
// the INI reader, which sit on either side of the platform layer.

#include <cstdint>
#include <string_view>

namespace NumberText {

// False (Value untouched) when S is not such a number or leaves int64.
bool TryParseInt64(std::string_view S, int64_t& Value);

} // namespace NumberText
