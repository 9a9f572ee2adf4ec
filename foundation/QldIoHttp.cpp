/*
 * Splits URLs into parts, maps them to paths under the mirror folder, makes links and names fit
 * for web pages, and runs fetches that keep a local copy. A mirror path starts in LocalForm, which
 * decodes and checks the parts, and goes on to InsideMirror, which tests the joined path; an empty
 * string from the first passes through the second as a refusal. HttpFetch and HttpFetchToFile end
 * in HttpFetchWith, which does the transfer, the copy, the log line and the fallback. It works
 * from the limits passed to it and does not read g_limits itself.
 */
#include "foundation/QldIoHttp.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "foundation/SafePath.h"
#include "platform/WorkFolders.h"

namespace QldIo {

namespace {

Http::TLimits g_limits;

struct TUrlParts {
  std::string Protocol;
  std::string UserInfo;
  std::string Host;
  std::string Path;  // begins and ends with "/"
  std::string Document;
};

// Splits protocol://[userinfo@]host[:port]/path/document[?query][#fragment].
bool SplitUrl(const std::string& URL, TUrlParts& P) {
  const size_t sep = URL.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  P.Protocol = URL.substr(0, sep);
  std::string rest = URL.substr(sep + 3);
  // The query and fragment go first, so a "/" inside them cannot be taken for a path separator
  // below.
  const size_t qf = rest.find_first_of("?#");
  if (qf != std::string::npos) rest.resize(qf);
  const size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  const std::string pathAndDoc = slash == std::string::npos ? std::string("/") : rest.substr(slash);
  // The last "@" ends the user info, so an "@" within the password stays out of the host.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    P.UserInfo = authority.substr(0, at);
    authority.erase(0, at + 1);
  }
  // A bracketed IPv6 host holds colons of its own, so it is cut after the "]": "[::1]:8080" gives
  // "[::1]".
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    P.Host = close == std::string::npos ? authority : authority.substr(0, close + 1);
  } else {
    P.Host = authority.substr(0, authority.find(':'));
  }
  // "/a/b/page.xml" gives Path "/a/b/" and Document "page.xml"; a path ending with "/" leaves
  // Document empty.
  const size_t last = pathAndDoc.rfind('/');
  P.Path = pathAndDoc.substr(0, last + 1);
  P.Document = pathAndDoc.substr(last + 1);
  return true;
}

// Gives -1 for a character that is no hex digit, since 0 is a valid value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::string PercentDecode(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands. Decoding is a single pass:
    // "%2541" becomes "%41" and is not decoded again.
    if (S[i] == '%' && i + 2 < S.size() && HexValue(S[i + 1]) >= 0 && HexValue(S[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(S[i + 1]) * 16 + HexValue(S[i + 2]));
      i += 2;
    } else {
      out += S[i];
    }
  }
  return out;
}

namespace {

// C is unsigned so that both halves index Hex within 0 to 15; a negative char would shift to a
// negative index.
void AppendPercent(std::string& Out, unsigned char C) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  Out += '%';
  Out += Hex[C >> 4];
  Out += Hex[C & 15];
}

bool IsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
bool IsAsciiDigit(char C) { return C >= '0' && C <= '9'; }

} // namespace

std::string RelativeFileLink(std::string_view Name) {
  std::string out = "./";
  // Room for the longest result: "./" and three characters for each byte.
  out.reserve(2 + Name.size() * 3);
  for (const char c : Name) {
    if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
      out += c;
    else
      AppendPercent(out, static_cast<unsigned char>(c));
  }
  return out;
}

bool IsSafePageLink(std::string_view Link) {
  // As a browser's URL parser: blanks and control bytes around the link go,
  // tabs and line breaks inside it are skipped; a scheme is a letter, then
  // letters, digits, "+", "-" or ".", up to a ":".
  size_t from = 0, to = Link.size();
  while (from < to && static_cast<unsigned char>(Link[from]) <= 0x20) ++from;
  while (to > from && static_cast<unsigned char>(Link[to - 1]) <= 0x20) --to;
  std::string scheme;
  for (size_t i = from; i < to; ++i) {
    const char c = Link[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') {
      if (scheme.empty()) return true;  // ":x" names no scheme
      // Reached at the first ":" after a valid scheme. "java", a tab, "script:x" collects
      // "javascript" and is refused; "./a:b" has already returned at its ".", which cannot start a
      // scheme.
      const std::string s = Low::LowerCase(scheme);
      return s == "http" || s == "https" || s == "mailto";
    }
    const bool first = scheme.empty();
    if (IsAsciiLetter(c) || (!first && (IsAsciiDigit(c) || c == '+' || c == '-' || c == '.')))
      scheme += c;
    else
      return true;  // no scheme: a relative link
  }
  return true;
}

std::string LinkSafeName(std::string_view Name) {
  std::string out;
  out.reserve(Name.size());
  for (const char c : Name) {
    const auto b = static_cast<unsigned char>(c);
    // "%" is encoded too, so a name that holds "%41" comes back as "%41" after decoding, not as
    // "A".
    if (b < 0x20 || b == 0x7F || c == ':' || c == '%' || c == '#' || c == '?' || c == '\\')
      AppendPercent(out, b);
    else
      out += c;
  }
  return out;
}

namespace {

// One part of a local path: not empty, not "." or "..", no "/", "\" or NUL.
bool SafeSegment(const std::string& S) {
  if (S.empty() || S == "." || S == "..") return false;
  // The length 3 is given because a plain C string would end at the NUL and leave it out of the
  // search.
  return S.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

void LogRefused(const std::string& URL, const std::string& Why) {
  // The empty field between the bars stands where a failed fetch logs its status line.
  LogLine("取得失敗:" + Why + "||" + UrlWithoutCredentials(URL));
}

std::string LocalForm(const std::string& URL, bool WithDocument) {
  TUrlParts p;
  if (!SplitUrl(URL, p)) {
    LogRefused(URL, "not a URL");
    return std::string();
  }
  std::vector<std::string> parts{PercentDecode(p.Protocol), PercentDecode(p.Host)};
  const std::string_view path(p.Path);
  // Every "/"-separated part between the first and the last "/".
  for (size_t from = 1; from < path.size();) {
    // A "/" is always found, since SplitUrl ends Path with one. "//" in the path yields an empty
    // part, which is refused below.
    const size_t to = path.find('/', from);
    parts.push_back(PercentDecode(path.substr(from, to - from)));
    from = to + 1;
  }
  std::string out;
  for (const std::string& part : parts) {
    // The check comes after decoding: "%2E%2E" is seen as ".." and "a%2Fb" as a part holding "/".
    if (!SafeSegment(part)) {
      LogRefused(URL, "refused as a local path");
      return std::string();
    }
    out += part;
    out += '/';
  }
  if (WithDocument) {
    const std::string doc = PercentDecode(p.Document);
    if (!SafeSegment(doc)) {
      LogRefused(URL, "refused as a local path");
      return std::string();
    }
    out += doc;
  }
  return out;
}

// Base + Relative when it stays inside Base also after resolving the links
// on the way (dangling ones too); else empty.
std::string InsideMirror(const std::string& URL, const std::string& Relative) {
  if (Relative.empty()) return std::string();
  const std::string base = RemoteMirrorFolder();
  std::string full = base + Relative;
  if (!SafePath::LiesInside(base, full)) {
    LogRefused(URL, "leaves the mirror folder");
    return std::string();
  }
  return full;
}

// Text from the transfer with the URL's credentials taken out.
std::string Scrubbed(std::string Text, const std::string& UserInfo) {
  // An empty UserInfo would be found at position 0 for ever, so it must return before the loop.
  if (UserInfo.empty()) return Text;
  for (size_t at; (at = Text.find(UserInfo)) != std::string::npos;) Text.erase(at, UserInfo.size());
  return Text;
}

} // namespace

// ---- URLs -------------------------------------------------------------------

std::string UrlDir(const std::string& URL) {
  const size_t last = URL.rfind('/');
  return last == std::string::npos ? std::string() : URL.substr(0, last + 1);
}

std::string UrlFileName(const std::string& URL) {
  const size_t last = URL.rfind('/');
  return last == std::string::npos ? URL : URL.substr(last + 1);
}

std::string UrlWithoutCredentials(const std::string& URL) {
  const size_t sep = URL.find("://");
  if (sep == std::string::npos) return URL;
  const size_t start = sep + 3;
  const size_t end = std::min(URL.find_first_of("/?#", start), URL.size());
  const size_t at = URL.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return URL;
  return URL.substr(0, start) + URL.substr(at + 1);
}

std::string UrlToLocalPath(const std::string& URL) { return LocalForm(URL, false); }

std::string UrlToLocalPathWithProtocol(const std::string& URL) { return LocalForm(URL, true); }

std::string RemoteMirrorFolder() { return WorkFolders::WorkFolder() + "/_remote/"; }

std::string UrlToMirrorFolder(const std::string& URL) { return InsideMirror(URL, UrlToLocalPath(URL)); }

std::string UrlToMirrorFile(const std::string& URL) { return InsideMirror(URL, UrlToLocalPathWithProtocol(URL)); }

// ---- Fetch ---------------------------------------------------------------------

void SetHttpLimits(const Http::TLimits& Limits) { g_limits = Limits; }

const Http::TLimits& HttpLimits() { return g_limits; }

bool HttpFetch(const std::string& URL, const std::string& LocalFile, std::string& Content, bool Fallback) {
  return HttpFetchWith(g_limits, URL, LocalFile, Content, Fallback);
}

bool HttpFetchWith(const Http::TLimits& Limits, const std::string& URL, const std::string& LocalFile,
                   std::string& Content, bool Fallback) {
  const std::string shown = UrlWithoutCredentials(URL);
  TUrlParts parts;
  // For a URL that does not split, UserInfo stays empty and Scrubbed returns its text unchanged.
  SplitUrl(URL, parts);
  Http::TResponse r = Http::Get(URL, Limits);
  if (r.Ok) {
    Content = std::move(r.Body);
    if (!LocalFile.empty() && !Content.empty()) {
      ForceFileFolder(LocalFile);
      WriteStringToFileRetry(Content, LocalFile, 100, 500);
    }
    // Logged after the write, so a copy that fails with an exception leaves no success line.
    LogLine("取得:" + shown);
    return true;
  }
  Content.clear();
  LogLine("取得失敗:" + Scrubbed(r.Error, parts.UserInfo) + "|" + Scrubbed(r.StatusLine, parts.UserInfo) + "|" +
          shown);
  if (Fallback && !LocalFile.empty()) {
    // The local copy is held to the same cap as the body.
    std::string local;
    // Errors other than EFBIG, such as a missing copy, leave Content empty without a further log
    // line.
    const int e = Low::ReadWholeFile(LocalFile, local, Limits.MaxBodyBytes);
    if (e == 0)
      Content = std::move(local);
    else if (e == EFBIG)
      LogLine("local copy larger than " + std::to_string(Limits.MaxBodyBytes) + " bytes, not read: " + LocalFile);
  }
  return false;
}

bool HttpFetchToFile(const std::string& URL, const std::string& LocalFile) {
  std::string content;
  // True does not prove that LocalFile was written: an empty body also succeeds.
  return HttpFetch(URL, LocalFile, content, false);
}

} // namespace QldIo
