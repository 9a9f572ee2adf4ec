#include "platform/Trash.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace Trash {

namespace {

std::string HomeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/Trash";
}

// A real folder (not a link, not a file) at Path, made with owner-only
// access when missing.
bool EnsureFolder(const std::string& Path, int& Err) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      Err = errno;
      return false;
    }
    if (::mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST) {
      Err = errno;
      return false;
    }
    if (::lstat(Path.c_str(), &st) != 0) {
      Err = errno;
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    Err = ENOTDIR;
    return false;
  }
  return true;
}

// The home trash with its two folders. Without them Qt would look for a
// trash in odd places (even below the current folder), so a trash that
// cannot be set up ends the attempt before Qt is asked.
bool EnsureHomeTrash(std::string& Why) {
  const std::string trash = HomeTrash();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(trash).parent_path(), ec);
  int err = 0;
  for (const std::string& f : {trash, trash + "/files", trash + "/info"}) {
    if (!EnsureFolder(f, err)) {
      Why = "no usable trash folder " + f + ": " + std::generic_category().message(err);
      return false;
    }
  }
  return true;
}

} // namespace

bool MoveToTrash(const std::string& Path, std::string* Error) {
  std::string why;
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0) {
    why = Path + ": " + std::generic_category().message(errno);
  } else if (EnsureHomeTrash(why)) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(Path)));
    if (file.moveToTrash()) return true;
    why = file.errorString().toStdString();
  }
  if (Error) *Error = why;
  return false;
}

} // namespace Trash
