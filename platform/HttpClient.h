#pragma once
// A small blocking HTTP client over libcurl: GET of one URL, http and https
// only (redirects too), with time-outs, a redirect limit, a body cap and TLS
// verification always on.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace Http {

struct TLimits {
  int32_t ConnectTimeoutMs = 15000;
  int32_t TransferTimeoutMs = 120000;  // the whole request, redirects included
  int32_t MaxRedirects = 5;
  int64_t MaxBodyBytes = int64_t{256} << 20;
  // When given: a transfer ends ("cancelled") soon after it reads true. The
  // flag must outlive the transfer.
  const std::atomic<bool>* Cancel = nullptr;
};

struct TResponse {
  bool Ok = false;         // a complete body came with a status below 400
  int32_t Status = 0;      // the last HTTP status; 0 when no answer came
  std::string Body;        // the body, when Ok
  std::string Error;       // why it failed, when not Ok
  std::string StatusLine;  // the server's last status line ("HTTP/1.1 404 Not Found"), when one came
};

// S with every byte but the unreserved ones (letters, digits, "-", ".", "_",
// "~") written "%XX", and "/" kept as it is when KeepSlash: a name or a path
// as a URL holds it.
std::string PercentEncode(std::string_view S, bool KeepSlash);

// Fetches Url; may run on any thread. Credentials in the URL are used for the server's
// authentication (and not sent on to another host after a redirect).
TResponse Get(const std::string& Url, const TLimits& Limits);

} // namespace Http
