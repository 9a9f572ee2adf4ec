/*
 * Ties libcurl's global state to a function-local static, which C++ initialises once even between
 * threads.
 */
#include "platform/CurlGlobal.h"

#include <curl/curl.h>

namespace CurlGlobal {

namespace {

struct TGlobalInit {
  TGlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~TGlobalInit() { curl_global_cleanup(); }
};

} // namespace

void EnsureInit() { static TGlobalInit init; }

} // namespace CurlGlobal
