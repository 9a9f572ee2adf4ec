#include "app/HrefTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "platform/Opener.h"

namespace HrefTarget {

namespace {

bool StartsWith(const std::string& S, const char* Prefix) { return S.rfind(Prefix, 0) == 0; }

// The MIME types a document viewer opens; scripts, programs and desktop
// entries are none of them (a shell script is a kind of plain text to the
// database, so the names are compared exactly, not by inheritance).
bool IsDocumentType(const QMimeType& Type) {
  const QString name = Type.name();
  return name.startsWith("image/") || name.startsWith("audio/") || name.startsWith("video/") ||
         name == "application/pdf" || name == "text/plain" || name == "text/html";
}

} // namespace

TTarget Resolve(const std::string& Folder, const std::string& Href) {
  if (StartsWith(Href, "http://") || StartsWith(Href, "https://")) return TTarget{TKind::Url, Href, std::string()};
  if (Folder.empty()) return TTarget{TKind::Refused, Href, "no folder shown"};
  std::string relative = Href;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const std::string path = QldIo::NormalFolderPath(Folder + "/" + relative);
  TTarget t{TKind::Document, path, std::string()};
  if (!IsOpenableDocument(path, &t.Reason)) t.Kind = TKind::Refused;
  return t;
}

bool IsOpenableDocument(const std::string& Path, std::string* Reason) {
  auto refuse = [Reason](const char* Why) {
    if (Reason) *Reason = Why;
    return false;
  };
  struct stat st {};
  if (Path.empty() || ::stat(Path.c_str(), &st) != 0) return refuse("no such file");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return refuse("executable");
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(Path));
  if (!IsDocumentType(type)) {
    if (Reason) *Reason = "not a document (" + type.name().toStdString() + ")";
    return false;
  }
  return true;
}

bool OpenDocument(const std::string& Path) {
  std::string reason;
  if (!IsOpenableDocument(Path, &reason)) {
    QldIo::LogLine("link not opened: " + Path + ": " + reason);
    return false;
  }
  if (Opener::Open(Path)) return true;
  QldIo::LogLine("link not opened: " + Path + ": no program opened it");
  return false;
}

bool OpenTextFile(const std::string& Path) {
  if (Path.empty()) return false;
  // Made only where no entry of that name is (not even a link): an existing
  // file is left as it is and goes to the document check.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    QldIo::LogLine("text file not made: " + Path + ": " + std::strerror(errno));
    return false;
  }
  return OpenDocument(Path);
}

bool Open(const std::string& Folder, const std::string& Href) {
  if (Href.empty()) return false;
  const TTarget t = Resolve(Folder, Href);
  switch (t.Kind) {
  case TKind::Url:
    if (Opener::Open(t.Target)) return true;
    QldIo::LogLine("web link not opened");
    return false;
  case TKind::Document:
    return OpenDocument(t.Target);
  case TKind::Refused:
    break;
  }
  QldIo::LogLine("link not opened: " + t.Target + ": " + t.Reason);
  return false;
}

} // namespace HrefTarget
