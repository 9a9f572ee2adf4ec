#pragma once
// URLs, their local mirror paths and HTTP fetch with a local copy, of the
// QldIo unit.
//
// Remote files are mirrored under <work folder>/_remote/: the URL
// "http://host/a/b/page.xml" has the mirror folder "http/host/a/b/" and the
// mirror file "http/host/a/b/page.xml" below it.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"

namespace QldIo {

// ---- URLs -------------------------------------------------------------------

// Every "%" followed by two hexadecimal digits as the byte they give; the
// rest of S as it stands.
std::string PercentDecode(std::string_view S);

// The URL up to and including its last "/", and the part after it.
std::string UrlDir(const std::string& URL);
std::string UrlFileName(const std::string& URL);
// The URL without the user name and password of its address, as it may be
// logged or shown.
std::string UrlWithoutCredentials(const std::string& URL);

// ---- Links written into web pages ----------------------------------------------
// Pages are read by browsers, which follow a link's scheme ("javascript:"
// among them) whatever the text around it. A link the program makes from a
// name starts no scheme; a link given as it is keeps only the schemes of
// the web and of mail.

// A link to the file Name beside the page: "./" and Name percent-encoded
// (every byte but ASCII letters, digits, "-", ".", "_", "~" and the "/"
// between folders as "%XX"), so no scheme can start it and the server
// finds the file whatever its name holds.
std::string RelativeFileLink(std::string_view Name);
// Whether Link may stand in a page as it is: its scheme, as a browser reads
// it (blanks and control bytes around it and tabs and line breaks inside it
// ignored), is "http", "https" or "mailto" (any case), or it has none (a
// relative link).
bool IsSafePageLink(std::string_view Link);
// Name as a template puts it where a link may begin (a "$filename"): every
// ":", "%", "#", "?", "\" and control byte percent-encoded, so it starts
// no scheme and still names its file; every other byte (blanks, letters of
// any script) stays as it is, since the same text is also shown.
std::string LinkSafeName(std::string_view Name);

// The mirror folder of the URL's folder, relative to the remote mirror folder:
// protocol + "/" + host + the path, ending with "/" ("http/host/a/b/"). The
// port, user name, password, query and fragment are left out; each part is
// percent-decoded. A URL with no protocol or host, or with a part that is
// empty, "." or "..", or holds "/", "\" or NUL after decoding, is refused:
// the result is empty and the refusal goes to the daily log.
std::string UrlToLocalPath(const std::string& URL);
// The same with the document (the file name) appended; a URL without a
// document is refused too.
std::string UrlToLocalPathWithProtocol(const std::string& URL);

// <work folder>/_remote/, with its trailing "/".
std::string RemoteMirrorFolder();
// RemoteMirrorFolder() + UrlToLocalPath(URL), or + UrlToLocalPathWithProtocol
// (URL); empty when the URL is refused or the path would leave the mirror
// folder (through a link inside it). Callers fetch nothing for an empty path.
std::string UrlToMirrorFolder(const std::string& URL);
std::string UrlToMirrorFile(const std::string& URL);

// ---- Fetch ---------------------------------------------------------------------

// GETs URL (http or https) into Content. On success (a complete body, status
// below 400): when LocalFile is given and Content is not empty, the local
// copy is replaced through a temporary file (its folder made when missing,
// busy files tried again; an error writing it is raised as EFileError), the
// daily log gets "取得:" + URL, and the result is true. An empty body is a
// success that leaves the local copy alone. On failure: Content is emptied,
// the log gets "取得失敗:" + the error + "|" + the server's status line + "|"
// + URL, and the result is false; with Fallback, Content is then the local
// copy when there is one, unless it is longer than the body cap (logged).
// URLs are logged without user name and password.
bool HttpFetch(const std::string& URL, const std::string& LocalFile, std::string& Content, bool Fallback);
// HttpFetch with Limits in place of HttpLimits(); safe on any thread (the
// daily log takes lines from any thread). See also QldIoHttpTask.h.
bool HttpFetchWith(const Http::TLimits& Limits, const std::string& URL, const std::string& LocalFile,
                   std::string& Content, bool Fallback);
// HttpFetch without the content and without the fallback.
bool HttpFetchToFile(const std::string& URL, const std::string& LocalFile);

// The time-outs, redirect limit and body cap of every fetch (tests shorten
// them).
void SetHttpLimits(const Http::TLimits& Limits);
const Http::TLimits& HttpLimits();

} // namespace QldIo
