/*
 * Sorts single file names by their last extension or hidden head; the publishing test builds on
 * the own-file test, so an extension added there is refused for publishing too.
 */
#include "app/OwnFiles.h"

#include "foundation/Low.h"
#include "foundation/SafePath.h"

namespace OwnFiles {

namespace {

// The extension of Name with its dot, or empty.
std::string_view ExtOf(std::string_view Name) {
  // Only the last dot counts: "a.qld.jpg" gives ".jpg", and ".htaccess" is all extension.
  const size_t dot = Name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : Name.substr(dot);
}

bool ExtIsOneOf(std::string_view Name, std::initializer_list<std::string_view> Exts) {
  const std::string_view ext = ExtOf(Name);
  for (const std::string_view e : Exts)
    if (Low::SameText(ext, e)) return true;
  return false;
}

} // namespace

bool IsOwnFileName(std::string_view Name) {
  constexpr std::string_view hiddenHead = ".quelda";
  if (Name.size() >= hiddenHead.size() && Low::SameText(Name.substr(0, hiddenHead.size()), hiddenHead)) return true;
  return ExtIsOneOf(Name, {".qlc", ".qld2", ".bak", ".qld", ".quelde", ".vindle", ".msh", ".strk", ".hit"});
}

bool IsPictureFileName(std::string_view Name) {
  return ExtIsOneOf(Name, {".jpg", ".jpeg", ".png", ".bmp", ".ipr", ".rgb"});
}

bool IsPublishableName(std::string_view Name) {
  // The order matters: front() may not be called on an empty name, so the plain-name test comes
  // first.
  return SafePath::IsPlainFileName(Name) && Name.front() != '.' && !IsOwnFileName(Name);
}

} // namespace OwnFiles
