#include "platform/FtpClient.h"

#include "platform/CurlGlobal.h"
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <sys/stat.h>

namespace Ftp {

namespace {

using TClock = std::chrono::steady_clock;

// A listing longer than this is no folder of web pages.
constexpr size_t kMaxListingBytes = size_t{16} << 20;

struct TFileCloser {
  void operator()(FILE* F) const { std::fclose(F); }
};

bool HasControl(const std::string& S) {
  for (unsigned char c : S)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Host names, IPv4 and bracketed IPv6 addresses, with an optional ":port".
bool HostUsable(const std::string& Host) {
  if (Host.empty()) return false;
  for (unsigned char c : Host)
    if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':' || c == '[' || c == ']')) return false;
  return true;
}

// What a log line may show of a refused name: control characters as "?".
std::string Printable(std::string S) {
  for (char& c : S)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return S;
}

// The codes after which the control connection is still good.
bool ConnectionSurvives(CURLcode Code) {
  switch (Code) {
  case CURLE_OK:
  case CURLE_FTP_COULDNT_RETR_FILE:
  case CURLE_REMOTE_FILE_NOT_FOUND:
  case CURLE_REMOTE_ACCESS_DENIED:
  case CURLE_UPLOAD_FAILED:
  case CURLE_QUOTE_ERROR:
    return true;
  default:
    return false;
  }
}

size_t OnListing(char* Data, size_t Size, size_t Count, void* User) {
  auto* s = static_cast<std::string*>(User);
  const size_t n = Size * Count;
  if (s->size() + n > kMaxListingBytes) return 0;
  s->append(Data, n);
  return n;
}

std::vector<std::string> SplitNames(const std::string& Listing) {
  std::vector<std::string> names;
  size_t p = 0;
  while (p < Listing.size()) {
    size_t e = Listing.find('\n', p);
    if (e == std::string::npos) e = Listing.size();
    std::string line = Listing.substr(p, e - p);
    p = e + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // Some servers answer NLST with paths.
    const size_t slash = line.find_last_of('/');
    if (slash != std::string::npos) line.erase(0, slash + 1);
    if (!line.empty() && line != "." && line != "..") names.push_back(std::move(line));
  }
  return names;
}

} // namespace

struct TFtpClient::TCurl {
  CURLM* Multi = nullptr;
  CURL* Easy = nullptr;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  std::string Pending;  // a part line of the protocol log
  curl_slist* Quote = nullptr;
  ~TCurl() {
    if (Easy) curl_easy_cleanup(Easy);
    if (Multi) curl_multi_cleanup(Multi);  // closes the connection with QUIT
    if (Quote) curl_slist_free_all(Quote);
  }
};

TFtpClient::TFtpClient(TSettings Settings) : FSettings(std::move(Settings)) { CurlGlobal::EnsureInit(); }

TFtpClient::~TFtpClient() {
  OnLog = nullptr;
  OnWork = nullptr;
  FCurl.reset();
}

bool TFtpClient::NameUsable(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\\') == std::string::npos && !HasControl(Name);
}

std::string TFtpClient::Scrub(std::string Text) const {
  const std::string& pw = FSettings.Password;
  if (pw.size() < 3) return Text;  // shorter ones would blot out ordinary words
  for (size_t p = Text.find(pw); p != std::string::npos; p = Text.find(pw, p + 4)) Text.replace(p, pw.size(), "****");
  return Text;
}

void TFtpClient::Log(const std::string& Line) {
  if (OnLog) OnLog(Scrub(Line));
}

bool TFtpClient::Fail(const std::string& Why) {
  FError = Scrub(Why);
  return false;
}

int TFtpClient::DebugHook(void*, int Type, char* Data, size_t Size, void* User) {
  auto* self = static_cast<TFtpClient*>(User);
  const auto type = static_cast<curl_infotype>(Type);
  if ((type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) || !self->FCurl) return 0;
  std::string& pending = self->FCurl->Pending;
  pending.append(Data, Size);
  size_t e;
  while ((e = pending.find('\n')) != std::string::npos) {
    std::string line = pending.substr(0, e);
    pending.erase(0, e + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (type == CURLINFO_HEADER_OUT && line.size() >= 4 && (line.compare(0, 4, "PASS") == 0 || line.compare(0, 4, "pass") == 0))
      line = "PASS ****";
    self->Log(line);
  }
  return 0;
}

void TFtpClient::CloseConnection() {
  FCurl.reset();
  FConnected = false;
}

void TFtpClient::Abort() {
  if (FBusy) FAbort = true;
}

void TFtpClient::Quit() {
  if (FBusy) {
    FAbort = true;
    FQuitAfter = true;
    return;
  }
  CloseConnection();
}

bool TFtpClient::Perform(bool Upload, int64_t Total) {
  CURL* e = FCurl->Easy;
  FAbort = false;
  FBusy = true;
  TWork w;
  w.Upload = Upload;
  w.Total = Total;
  if (OnWork) OnWork(w);
  curl_multi_add_handle(FCurl->Multi, e);
  const auto interval = std::chrono::milliseconds(std::max<int32_t>(1, FSettings.EventIntervalMs));
  // Work events come about twice per interval at most, however fast the
  // transfer runs, and at least once per interval however slowly.
  auto lastEvent = TClock::now();
  int running = 1;
  bool aborted = false;
  while (true) {
    if (curl_multi_perform(FCurl->Multi, &running) != CURLM_OK || running == 0) break;
    const auto now = TClock::now();
    if (OnWork && now - lastEvent >= interval / 2) {
      lastEvent = now;
      curl_off_t done = 0;
      curl_easy_getinfo(e, Upload ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T, &done);
      w.Phase = TWorkPhase::Work;
      w.Done = done;
      OnWork(w);
    }
    if (FAbort) {
      aborted = true;
      break;
    }
    curl_multi_poll(FCurl->Multi, nullptr, 0, static_cast<int>(std::max<int64_t>(1, interval.count() / 2)), nullptr);
  }
  CURLcode rc = CURLE_OK;
  if (!aborted) {
    int left = 0;
    rc = CURLE_RECV_ERROR;
    while (CURLMsg* m = curl_multi_info_read(FCurl->Multi, &left))
      if (m->msg == CURLMSG_DONE && m->easy_handle == e) rc = m->data.result;
  }
  curl_multi_remove_handle(FCurl->Multi, e);
  curl_off_t done = 0;
  curl_easy_getinfo(e, Upload ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T, &done);
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  FBusy = false;
  w.Phase = TWorkPhase::End;
  w.Done = done;
  if (OnWork) OnWork(w);

  if (aborted || FQuitAfter) {
    const bool quit = FQuitAfter;
    FQuitAfter = false;
    CloseConnection();
    return Fail(quit ? "disconnected" : "aborted");
  }
  // A listing of a folder with nothing in it: some servers answer NLST with
  // 450 or 550 rather than an empty list.
  if (!Upload && rc == CURLE_FTP_COULDNT_RETR_FILE && (code == 450 || code == 550)) rc = CURLE_OK;
  std::string why;
  if (rc != CURLE_OK) {
    why = FCurl->ErrorBuffer[0] ? std::string(FCurl->ErrorBuffer) : std::string(curl_easy_strerror(rc));
    if (code > 0) why += " (" + std::to_string(code) + ")";
  }
  FConnected = ConnectionSurvives(rc);
  if (!FConnected) CloseConnection();
  return rc == CURLE_OK ? true : Fail(why);
}

namespace {

// The options every transfer of a client shares.
void SetCommon(CURL* E, const TSettings& S, char* ErrorBuffer) {
  curl_easy_setopt(E, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(E, CURLOPT_USERNAME, S.User.c_str());
  curl_easy_setopt(E, CURLOPT_PASSWORD, S.Password.c_str());
  curl_easy_setopt(E, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(E, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!S.CaFile.empty()) curl_easy_setopt(E, CURLOPT_CAINFO, S.CaFile.c_str());
  curl_easy_setopt(E, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  if (S.Active) curl_easy_setopt(E, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(E, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(S.ConnectTimeoutMs));
  curl_easy_setopt(E, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(std::max<int32_t>(1, S.ResponseTimeoutMs / 1000)));
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<int32_t>(1, S.StallTimeoutMs / 1000)));
  curl_easy_setopt(E, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(E, CURLOPT_ERRORBUFFER, ErrorBuffer);
  curl_easy_setopt(E, CURLOPT_VERBOSE, 1L);
}

} // namespace

std::string TFtpClient::FolderUrl() const {
  std::string url = "ftp://" + FSettings.Host + "/";
  std::string remote = FSettings.Remote;
  while (!remote.empty() && remote.back() == '/') remote.pop_back();
  if (!remote.empty() && remote.front() == '/') {
    // An absolute folder: the path's first "/" stands for the root.
    size_t b = remote.find_first_not_of('/');
    url += "%2F" + Http::PercentEncode(b == std::string::npos ? std::string() : remote.substr(b), true);
  } else {
    url += Http::PercentEncode(remote, true);
  }
  if (url.back() != '/') url += '/';
  return url;
}

bool TFtpClient::Prepare(const std::string& Url) {
  if (FBusy) return Fail("a transfer is under way");
  if (!HostUsable(FSettings.Host)) return Fail("the FTP host name is not usable: " + Printable(FSettings.Host));
  if (HasControl(FSettings.Remote)) return Fail("the remote folder holds a control character");
  if (!FCurl) {
    FConnected = false;
    FCurl = std::make_unique<TCurl>();
    FCurl->Multi = curl_multi_init();
    FCurl->Easy = curl_easy_init();
    FCurl->Quote = curl_slist_append(nullptr, "*OPTS UTF8 ON");
    if (!FCurl->Multi || !FCurl->Easy || !FCurl->Quote) {
      CloseConnection();
      return Fail("cannot start an FTP transfer");
    }
  }
  CURL* e = FCurl->Easy;
  curl_easy_reset(e);
  FCurl->ErrorBuffer[0] = 0;
  FCurl->Pending.clear();
  SetCommon(e, FSettings, FCurl->ErrorBuffer);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &TFtpClient::DebugHook);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(e, CURLOPT_URL, Url.c_str());
  // Once per connection, before its first CWD; "*": a refusal is no failure.
  if (!FConnected) curl_easy_setopt(e, CURLOPT_QUOTE, FCurl->Quote);
  return true;
}

bool TFtpClient::List(std::vector<std::string>& Names) {
  Names.clear();
  FError.clear();
  if (!Prepare(FolderUrl())) return false;
  std::string listing;
  CURL* e = FCurl->Easy;
  curl_easy_setopt(e, CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnListing);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &listing);
  if (!Perform(false, 0)) return false;
  Names = SplitNames(listing);
  return true;
}

bool TFtpClient::Put(const std::string& LocalFile, const std::string& RemoteName, TTransferType Type) {
  FError.clear();
  if (!NameUsable(RemoteName)) return Fail("remote name refused: " + Printable(RemoteName));
  struct stat st {};
  if (::stat(LocalFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(LocalFile + " not found");
  std::unique_ptr<FILE, TFileCloser> f(std::fopen(LocalFile.c_str(), "rb"));
  if (!f) return Fail(LocalFile + " cannot be read");
  if (!Prepare(FolderUrl() + Http::PercentEncode(RemoteName, false))) return false;
  CURL* e = FCurl->Easy;
  curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(e, CURLOPT_READDATA, f.get());
  curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, Type == TTransferType::Ascii ? 1L : 0L);
  return Perform(true, st.st_size);
}

} // namespace Ftp
