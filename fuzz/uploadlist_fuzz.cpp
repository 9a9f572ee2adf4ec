// The upload list's reader on any text (the list kept for an output folder,
// and the one older versions left in the output folder): it never faults,
// every name it gives is a plain name inside the folder, given once, and
// the list written from what it read reads back as the same folder and
// names.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/FtpUpload.h"

namespace {

void Check(const FtpUpload::TListText& List) {
  std::unordered_set<std::string> seen;
  for (const std::string& n : List.Names)
    if (!FtpUpload::IsPlainName(n) || !seen.insert(n).second) std::abort();
  FtpUpload::TListText back;
  if (!FtpUpload::ParseList(FtpUpload::FormatList(List.Folder, List.Names), back)) std::abort();
  if (back.Folder != List.Folder || back.Names != List.Names || back.Refused != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  FtpUpload::TListText list;
  if (FtpUpload::ParseList(text, list)) Check(list);
  Check(FtpUpload::ParseOldList(text));
  return 0;
}
