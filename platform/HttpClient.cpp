/*
 * Runs one blocking GET per call on a libcurl handle made for that call. Get sets the limits and
 * hooks, and curl_easy_perform then calls back on the same thread: OnHeader and OnBody gather the
 * answer in a TTransfer on Get's stack, while OnProgress polls the caller's cancel flag. Get turns
 * curl's result code and the HTTP status into a TResponse, whose Body is filled only on success.
 */
#include "platform/HttpClient.h"

#include "platform/CurlGlobal.h"

#include <curl/curl.h>
#include <memory>

namespace Http {

namespace {

struct TTransfer {
  std::string Body;
  std::string StatusLine;
  int64_t MaxBody = 0;
  bool TooBig = false;
};

// The cap is checked before appending, whether or not the server announced a length. With MaxBody
// 10 and 8 bytes held, 2 more are taken but 4 are refused; TooBig then tells Get why curl reports
// a write error.
size_t OnBody(char* Data, size_t Size, size_t Count, void* User) {
  auto* t = static_cast<TTransfer*>(User);
  const size_t n = Size * Count;
  if (static_cast<int64_t>(t->Body.size() + n) > t->MaxBody) {
    t->TooBig = true;
    return 0;  // ends the transfer with a write error
  }
  t->Body.append(Data, n);
  return n;
}

// Runs once per header line of each answer, redirects included, so a later status line replaces an
// earlier one and the last remains.
size_t OnHeader(char* Data, size_t Size, size_t Count, void* User) {
  auto* t = static_cast<TTransfer*>(User);
  const size_t n = Size * Count;
  std::string line(Data, n);
  if (line.compare(0, 5, "HTTP/") == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    t->StatusLine = std::move(line);
  }
  return n;
}

// A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(User);
  return cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

struct TEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

} // namespace

std::string PercentEncode(std::string_view S, bool KeepSlash) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  r.reserve(S.size() * 3);
  for (const char ch : S) {
    // Unsigned, or a byte from 0x80 up could be negative and index outside hex. The bytes C3 A9
    // give %C3%A9; a % is encoded too, so %20 becomes %2520.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || (KeepSlash && c == '/');
    if (plain) {
      r += ch;
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

TResponse Get(const std::string& Url, const TLimits& Limits) {
  CurlGlobal::EnsureInit();
  TResponse r;
  std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
  if (!easy) {
    r.Error = "cannot start an HTTP transfer";
    return r;
  }
  CURL* c = easy.get();
  TTransfer t;
  t.MaxBody = Limits.MaxBodyBytes;
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(Limits.MaxRedirects));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Limits.ConnectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(Limits.TransferTimeoutMs));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Limits.MaxBodyBytes));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Quelda");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  // libcurl calls the progress hook only with NOPROGRESS off.
  if (Limits.Cancel) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(Limits.Cancel));
  }

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  // Read before rc is looked at, so a failed transfer still reports the status it got.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  r.Status = static_cast<int32_t>(status);
  r.StatusLine = std::move(t.StatusLine);
  if (rc != CURLE_OK) {
    if (rc == CURLE_ABORTED_BY_CALLBACK)
      r.Error = "cancelled";
    else if (t.TooBig || rc == CURLE_FILESIZE_EXCEEDED)
      r.Error = "body larger than " + std::to_string(Limits.MaxBodyBytes) + " bytes";
    else
      r.Error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return r;
  }
  // curl counts a 404 as a completed transfer; here it becomes an error and its body is dropped.
  if (status >= 400) {
    r.Error = "HTTP status " + std::to_string(status);
    return r;
  }
  r.Ok = true;
  r.Body = std::move(t.Body);
  return r;
}

} // namespace Http
