#pragma once
// Where a picture's link (its "HrefStr" attribute) leads, and whether the
// desktop may open it. Links come from layouts, and a layout may come from
// anywhere, while the desktop's opener would run a script, a program or a
// desktop entry as readily as it shows a picture. So:
// - a link that begins with "http://" or "https://" is a web address and is
//   opened as one;
// - any other link is a path relative to the folder shown ("\" read as "/",
//   ".." allowed, a leading "/" still inside the folder), and is opened only
//   when it names a regular file of a document type (image, audio, video,
//   PDF, plain text or HTML, by the shared MIME database) that nobody may
//   execute. Anything else is refused, and the refusal goes to the daily log.

#include <string>

namespace HrefTarget {

enum class TKind { Url, Document, Refused };

struct TTarget {
  TKind Kind = TKind::Refused;
  // The address, or the full path of the file.
  std::string Target;
  // Why a target was refused.
  std::string Reason;
};

// What Href, a link of a picture in Folder, leads to.
TTarget Resolve(const std::string& Folder, const std::string& Href);

// Whether Path is a document the desktop may open; else false with the
// reason.
bool IsOpenableDocument(const std::string& Path, std::string* Reason = nullptr);

// Opens Path through the desktop's opener when it is an openable document;
// false (logged) when refused or when nothing opened it.
bool OpenDocument(const std::string& Path);

// Opens the text file Path as OpenDocument does, made empty first when there
// is none. A file that is there is never cut or rewritten, whatever it is
// (a file that appears meanwhile included); false (logged) when it could not
// be made, was refused or was not opened.
bool OpenTextFile(const std::string& Path);

// Resolve, then open the address or the document; false (logged) when
// refused or not opened. An empty link does nothing.
bool Open(const std::string& Folder, const std::string& Href);

} // namespace HrefTarget
