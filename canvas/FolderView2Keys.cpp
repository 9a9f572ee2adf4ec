// TFolderView2: the value of a key for a picture: its file's name, path and
// time, or a value of its own "qldkeys" description section.

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "canvas/FolderView2.h"
#include "foundation/Low.h"
#include "foundation/QldIo.h"

namespace {

// The file's modification time as local time, with the offset of that time
// from UTC in seconds; false when the file does not exist.
bool LocalFileTime(const std::string& FileName, std::tm& Time) {
  struct stat st {};
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) return false;
  const std::time_t t = st.st_mtim.tv_sec;
  return localtime_r(&t, &Time) != nullptr;
}

std::string PlainTime(const std::tm& T) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", T.tm_year + 1900, T.tm_mon + 1, T.tm_mday,
                T.tm_hour, T.tm_min, T.tm_sec);
  return buf;
}

// yyyy-mm-ddThh:nn:ss.000 and the offset from UTC: "+hh:mm" east of UTC,
// "-hh:mm" west, "Z" at UTC.
std::string XmlTime(const std::tm& T) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000", T.tm_year + 1900, T.tm_mon + 1, T.tm_mday,
                T.tm_hour, T.tm_min, T.tm_sec);
  std::string out = buf;
  const long offset = T.tm_gmtoff;
  if (offset == 0) return out + "Z";
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out + buf;
}

} // namespace

std::string TFolderView2::GetKeyValue(const TQuelda* Item, std::string_view Key) {
  if (!Item) return std::string();
  const std::string key = Low::UpperCase(Key);
  if (key == "FILENAMEEXT" || key == "FILENAME" || key == "FILEPATH" || key == "FILEXMLTIME" ||
      key == "FILETIME") {
    const std::string path = Item->GetFileName();
    if (key == "FILEPATH") return path;
    const std::string name = QldIo::ExtractFileName(path);
    if (key == "FILENAMEEXT") return name;
    if (key == "FILENAME") return QldIo::ChangeFileExt(name, "");
    std::tm t{};
    if (!LocalFileTime(path, t)) return std::string();
    return key == "FILETIME" ? PlainTime(t) : XmlTime(t);
  }
  return Item->GetDescriptionValue("qldkeys", key);
}
