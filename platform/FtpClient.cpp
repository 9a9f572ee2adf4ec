#include "platform/FtpClient.h"

#include "platform/CurlGlobal.h"
#include "platform/HttpClient.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace Ftp {

namespace {

using TClock = std::chrono::steady_clock;

// A listing longer than this is no folder of web pages.
constexpr size_t kMaxListingBytes = size_t{16} << 20;
// libcurl's own limit on one answer, which counts from the end of a put:
// far beyond the silence limit, which decides.
constexpr long kCurlAnswerLimitS = 24 * 3600;
// How long a QUIT may take before the connection is cut.
constexpr int32_t kQuitGraceMs = 2000;
// How often the client's thread looks at the abort flag while libcurl waits
// on its sockets.
constexpr int kPollMs = 100;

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

// Bytes a socket holds that its peer has not taken yet.
int64_t QueuedBytes(int Fd) {
  int n = 0;
  return ::ioctl(Fd, SIOCOUTQ, &n) == 0 && n > 0 ? n : 0;
}

} // namespace

// What the calling thread and the client's thread share. The libcurl
// handles are used by the client's thread while it runs a job, and by the
// calling thread only between jobs; Mutex orders the two.
struct TFtpClient::TShared {
  enum class TJob { None, Transfer, Close, Stop };

  // ---- The handles and what the callbacks of a job use.
  CURLM* Multi = nullptr;
  CURL* Easy = nullptr;
  curl_slist* Quote = nullptr;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  std::string Partial;  // a part line of the protocol log
  int Fd = -1;          // the file a put reads
  std::string Listing;  // what a listing received

  // ---- Under Mutex.
  std::mutex Mutex;
  std::condition_variable Wake;      // a job for the client's thread
  std::condition_variable Finished;  // the job is done
  TJob Job = TJob::None;
  bool Done = false;
  bool Finishing = false;  // the job finished by itself (not stopped)
  CURLcode Result = CURLE_OK;
  std::vector<std::string> Lines;   // protocol lines for OnLog
  std::unordered_set<int> Sockets;  // the open sockets of the connection
  std::vector<int> Draining;        // sockets libcurl let go that still send what they queued

  // ---- Without the mutex.
  std::atomic<bool> Stop{false};   // the job is to end now
  std::atomic<int64_t> Moved{0};   // bytes sent and received in the job
  std::atomic<int64_t> Sent{0};
  std::atomic<uint64_t> Heard{0};  // bytes of answers
  std::atomic<int> Security{static_cast<int>(TSecurity::Unknown)};

  std::thread Thread;

  void Run();
  CURLcode Transfer(bool& Finished);
  void CloseHandles();
  // Cuts every socket of the connection: whatever libcurl waits on ends at once.
  void CutSockets();
  // The bytes still queued in the connection's sockets; closes the drained
  // ones libcurl let go (all of them with All).
  int64_t Queued(bool All);

  static int DebugHook(CURL* Easy, curl_infotype Type, char* Data, size_t Size, void* User);
  static int Progress(void* User, curl_off_t DlTotal, curl_off_t DlNow, curl_off_t UlTotal, curl_off_t UlNow);
  static size_t ReadFile(char* Buffer, size_t Size, size_t Count, void* User);
  static size_t WriteListing(char* Data, size_t Size, size_t Count, void* User);
  static curl_socket_t OpenSocket(void* User, curlsocktype Purpose, curl_sockaddr* Address);
  static int CloseSocket(void* User, curl_socket_t Fd);
};

void TFtpClient::TShared::Run() {
  std::unique_lock<std::mutex> lock(Mutex);
  while (true) {
    Wake.wait(lock, [this] { return Job != TJob::None; });
    const TJob job = Job;
    lock.unlock();
    bool finished = true;
    CURLcode rc = CURLE_OK;
    if (job == TJob::Transfer)
      rc = Transfer(finished);
    else
      CloseHandles();
    lock.lock();
    Result = rc;
    Finishing = finished;
    Done = true;
    Job = TJob::None;
    Finished.notify_all();
    if (job == TJob::Stop) return;
  }
}

CURLcode TFtpClient::TShared::Transfer(bool& Finished) {
  Finished = false;
  CURLcode rc = CURLE_RECV_ERROR;
  curl_multi_add_handle(Multi, Easy);
  while (!Stop) {
    int running = 0;
    if (curl_multi_perform(Multi, &running) != CURLM_OK) {
      Finished = true;
      break;
    }
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(Multi, &left))
      if (m->msg == CURLMSG_DONE && m->easy_handle == Easy) {
        rc = m->data.result;
        Finished = true;
      }
    if (Finished || running == 0) {
      Finished = true;
      break;
    }
    // libcurl can stop between two steps of a put with no socket to wait
    // on and nothing to wake it (after EPSV, before it connects the data
    // connection): called again at once, not at the end of the wait.
    fd_set r, w, x;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&x);
    int highest = -1;
    curl_multi_fdset(Multi, &r, &w, &x, &highest);
    curl_multi_poll(Multi, nullptr, 0, highest < 0 ? 1 : kPollMs, nullptr);
  }
  curl_multi_remove_handle(Multi, Easy);
  return rc;
}

void TFtpClient::TShared::CloseHandles() {
  if (Easy) curl_easy_cleanup(Easy);
  if (Multi) curl_multi_cleanup(Multi);  // closes the connection with QUIT
  if (Quote) curl_slist_free_all(Quote);
  Easy = nullptr;
  Multi = nullptr;
  Quote = nullptr;
}

void TFtpClient::TShared::CutSockets() {
  std::lock_guard<std::mutex> lock(Mutex);
  for (const int fd : Sockets) ::shutdown(fd, SHUT_RDWR);
}

int64_t TFtpClient::TShared::Queued(bool All) {
  std::lock_guard<std::mutex> lock(Mutex);
  int64_t queued = 0;
  for (const int fd : Sockets) queued += QueuedBytes(fd);
  size_t kept = 0;
  for (const int fd : Draining) {
    const int64_t n = QueuedBytes(fd);
    if (n == 0 || All) {
      ::close(fd);
      continue;
    }
    queued += n;
    Draining[kept++] = fd;
  }
  Draining.resize(kept);
  return queued;
}

int TFtpClient::TShared::DebugHook(CURL* E, curl_infotype Type, char* Data, size_t Size, void* User) {
  auto* s = static_cast<TShared*>(User);
  if (Type == CURLINFO_HEADER_IN) s->Heard += Size;
  if (Type != CURLINFO_HEADER_IN && Type != CURLINFO_HEADER_OUT) return 0;
  s->Partial.append(Data, Size);
  size_t e;
  while ((e = s->Partial.find('\n')) != std::string::npos) {
    std::string line = s->Partial.substr(0, e);
    s->Partial.erase(0, e + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (Type == CURLINFO_HEADER_OUT && line.size() >= 4) {
      const std::string word = line.substr(0, 4);
      if (word == "USER" || word == "user") {
        // The login starts: whether this connection speaks TLS is settled.
        curl_tlssessioninfo* info = nullptr;
        const bool tls = curl_easy_getinfo(E, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info && info->internals;
        if (!tls)
          s->Security = static_cast<int>(TSecurity::Plain);
        else {
          int unknown = static_cast<int>(TSecurity::Unknown);
          s->Security.compare_exchange_strong(unknown, static_cast<int>(TSecurity::Tls));
        }
      }
      if (word == "PASS" || word == "pass") line = "PASS ****";
    }
    std::lock_guard<std::mutex> lock(s->Mutex);
    s->Lines.push_back(std::move(line));
  }
  return 0;
}

int TFtpClient::TShared::Progress(void* User, curl_off_t, curl_off_t DlNow, curl_off_t, curl_off_t UlNow) {
  auto* s = static_cast<TShared*>(User);
  s->Moved = static_cast<int64_t>(DlNow + UlNow);
  s->Sent = static_cast<int64_t>(UlNow);
  return s->Stop ? 1 : 0;
}

size_t TFtpClient::TShared::ReadFile(char* Buffer, size_t Size, size_t Count, void* User) {
  auto* s = static_cast<TShared*>(User);
  if (s->Stop) return CURL_READFUNC_ABORT;
  ssize_t n;
  do n = ::read(s->Fd, Buffer, Size * Count);
  while (n < 0 && errno == EINTR);
  return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

size_t TFtpClient::TShared::WriteListing(char* Data, size_t Size, size_t Count, void* User) {
  auto* s = static_cast<TShared*>(User);
  const size_t n = Size * Count;
  if (s->Listing.size() + n > kMaxListingBytes) return 0;
  s->Listing.append(Data, n);
  return n;
}

curl_socket_t TFtpClient::TShared::OpenSocket(void* User, curlsocktype, curl_sockaddr* Address) {
  auto* s = static_cast<TShared*>(User);
  const int fd = ::socket(Address->family, Address->socktype | SOCK_CLOEXEC, Address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  std::lock_guard<std::mutex> lock(s->Mutex);
  s->Sockets.insert(fd);
  return fd;
}

int TFtpClient::TShared::CloseSocket(void* User, curl_socket_t Fd) {
  auto* s = static_cast<TShared*>(User);
  std::lock_guard<std::mutex> lock(s->Mutex);
  s->Sockets.erase(Fd);
  // A put's data connection ends while the server still takes what was
  // queued for it: the socket stays, half closed, so that the silence is
  // measured from when the server took the last byte.
  if (!s->Stop && QueuedBytes(Fd) > 0 && ::shutdown(Fd, SHUT_WR) == 0) {
    s->Draining.push_back(Fd);
    return 0;
  }
  return ::close(Fd);
}

TFtpClient::TFtpClient(TSettings Settings) : FSettings(std::move(Settings)) { CurlGlobal::EnsureInit(); }

TFtpClient::~TFtpClient() {
  OnLog = nullptr;
  OnWork = nullptr;
  if (!FShared) return;
  CloseConnection();
  {
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    FShared->Job = TShared::TJob::Stop;
    FShared->Done = false;
  }
  FShared->Wake.notify_one();
  FShared->Thread.join();
  FShared->Queued(true);
}

bool TFtpClient::NameUsable(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\\') == std::string::npos && !HasControl(Name);
}

TSecurity TFtpClient::Security() const {
  return FShared ? static_cast<TSecurity>(FShared->Security.load()) : TSecurity::Unknown;
}

std::string TFtpClient::Scrub(std::string Text) const {
  const std::string& pw = FSettings.Password;
  if (pw.size() < 3) return Text;  // shorter ones would blot out ordinary words
  for (size_t p = Text.find(pw); p != std::string::npos; p = Text.find(pw, p + 4)) Text.replace(p, pw.size(), "****");
  return Text;
}

bool TFtpClient::Fail(const std::string& Why) {
  FError = Scrub(Why);
  return false;
}

void TFtpClient::CloseConnection() {
  FConnected = false;
  if (FShared && FShared->Easy) RunJob(false, false, 0);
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

bool TFtpClient::RunJob(bool Transfer, bool Upload, int64_t Total) {
  TShared& s = *FShared;
  s.Stop = false;
  s.Moved = 0;
  s.Sent = 0;
  {
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Job = Transfer ? TShared::TJob::Transfer : TShared::TJob::Close;
    s.Done = false;
  }
  s.Wake.notify_one();
  const auto interval = std::chrono::milliseconds(std::max<int32_t>(1, FSettings.EventIntervalMs));
  const auto silence = std::chrono::milliseconds(
      std::max<int32_t>(1, Transfer ? FSettings.SilenceTimeoutMs : std::min(FSettings.SilenceTimeoutMs, kQuitGraceMs)));
  auto lastMove = TClock::now();
  int64_t lastMoved = 0, lastQueued = 0;
  uint64_t lastHeard = s.Heard;
  bool stopped = false;
  TWork w;
  w.Phase = TWorkPhase::Work;
  w.Upload = Upload;
  w.Total = Total;
  while (true) {
    std::vector<std::string> lines;
    bool done = false;
    {
      std::unique_lock<std::mutex> lock(s.Mutex);
      s.Finished.wait_for(lock, interval, [&s] { return s.Done; });
      done = s.Done;
      lines.swap(s.Lines);
    }
    for (const std::string& l : lines)
      if (OnLog) OnLog(Scrub(l));
    if (done) break;
    const int64_t queued = s.Queued(false);
    const int64_t moved = s.Moved;
    const uint64_t heard = s.Heard;
    const auto now = TClock::now();
    if (moved != lastMoved || queued != lastQueued || heard != lastHeard) {
      lastMove = now;
      lastMoved = moved;
      lastQueued = queued;
      lastHeard = heard;
    }
    if (Transfer && OnWork) {
      w.Done = Upload ? std::max<int64_t>(0, s.Sent - queued) : moved;
      OnWork(w);
    }
    const bool silent = now - lastMove > silence;
    if (!stopped && (silent || (Transfer && FAbort))) {
      FSilent = FSilent || (silent && !FAbort);
      stopped = true;
      s.Stop = true;
      if (Transfer) curl_multi_wakeup(s.Multi);
      s.CutSockets();
    }
  }
  s.Queued(true);
  return !stopped && s.Finishing;
}

bool TFtpClient::Perform(bool Upload, int64_t Total) {
  FAbort = false;
  FSilent = false;
  FBusy = true;
  TWork w;
  w.Upload = Upload;
  w.Total = Total;
  if (OnWork) OnWork(w);
  const bool finished = RunJob(true, Upload, Total);
  CURL* e = FShared->Easy;
  CURLcode rc = FShared->Result;
  curl_off_t done = 0;
  curl_easy_getinfo(e, Upload ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T, &done);
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  FBusy = false;
  w.Phase = TWorkPhase::End;
  w.Done = done;
  if (OnWork) OnWork(w);

  if (!finished || FQuitAfter) {
    const bool quit = FQuitAfter;
    FQuitAfter = false;
    CloseConnection();
    if (quit) return Fail("disconnected");
    if (FSilent)
      return Fail("nothing moved and the server said nothing for " + std::to_string(FSettings.SilenceTimeoutMs / 1000) +
                  " s");
    return Fail("aborted");
  }
  // A listing of a folder with nothing in it: some servers answer NLST with
  // 450 or 550 rather than an empty list.
  if (!Upload && rc == CURLE_FTP_COULDNT_RETR_FILE && (code == 450 || code == 550)) rc = CURLE_OK;
  FTlsRefused = rc == CURLE_USE_SSL_FAILED;
  std::string why;
  if (FTlsRefused) {
    why = "the server refused TLS, which this host spoke before; nothing was sent in the clear";
  } else if (rc != CURLE_OK) {
    why = FShared->ErrorBuffer[0] ? std::string(FShared->ErrorBuffer) : std::string(curl_easy_strerror(rc));
    if (code > 0) why += " (" + std::to_string(code) + ")";
  }
  FConnected = ConnectionSurvives(rc);
  if (!FConnected) CloseConnection();
  return rc == CURLE_OK ? true : Fail(why);
}

namespace {

// The options every transfer of a client shares.
void SetCommon(CURL* E, const TSettings& S, bool RequireTls, char* ErrorBuffer) {
  curl_easy_setopt(E, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(E, CURLOPT_USERNAME, S.User.c_str());
  curl_easy_setopt(E, CURLOPT_PASSWORD, S.Password.c_str());
  curl_easy_setopt(E, CURLOPT_USE_SSL, static_cast<long>(RequireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(E, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!S.CaFile.empty()) curl_easy_setopt(E, CURLOPT_CAINFO, S.CaFile.c_str());
  curl_easy_setopt(E, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  if (S.Active) curl_easy_setopt(E, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(E, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(S.ConnectTimeoutMs));
  curl_easy_setopt(E, CURLOPT_SERVER_RESPONSE_TIMEOUT, kCurlAnswerLimitS);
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
  if (!FShared) {
    FShared = std::make_unique<TShared>();
    FShared->Thread = std::thread([s = FShared.get()] { s->Run(); });
  }
  TShared& s = *FShared;
  if (!s.Easy) {
    FConnected = false;
    s.Multi = curl_multi_init();
    s.Easy = curl_easy_init();
    s.Quote = curl_slist_append(nullptr, "*OPTS UTF8 ON");
    if (!s.Multi || !s.Easy || !s.Quote) {
      CloseConnection();
      return Fail("cannot start an FTP transfer");
    }
  }
  CURL* e = s.Easy;
  curl_easy_reset(e);
  s.ErrorBuffer[0] = 0;
  s.Partial.clear();
  // A client that logged in over TLS never logs in in the clear again.
  SetCommon(e, FSettings, FSettings.RequireTls || Security() == TSecurity::Tls, s.ErrorBuffer);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &TShared::DebugHook);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, &s);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &TShared::Progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &s);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &TShared::OpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &s);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &TShared::CloseSocket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &s);
  curl_easy_setopt(e, CURLOPT_URL, Url.c_str());
  // Once per connection, before its first CWD; "*": a refusal is no failure.
  if (!FConnected) curl_easy_setopt(e, CURLOPT_QUOTE, s.Quote);
  return true;
}

bool TFtpClient::List(std::vector<std::string>& Names) {
  Names.clear();
  FError.clear();
  if (!Prepare(FolderUrl())) return false;
  TShared& s = *FShared;
  s.Listing.clear();
  curl_easy_setopt(s.Easy, CURLOPT_DIRLISTONLY, 1L);
  curl_easy_setopt(s.Easy, CURLOPT_TRANSFERTEXT, 1L);
  curl_easy_setopt(s.Easy, CURLOPT_WRITEFUNCTION, &TShared::WriteListing);
  curl_easy_setopt(s.Easy, CURLOPT_WRITEDATA, &s);
  if (!Perform(false, 0)) return false;
  Names = SplitNames(s.Listing);
  s.Listing.clear();
  return true;
}

bool TFtpClient::Put(const std::string& LocalFile, const std::string& RemoteName, TTransferType Type) {
  FError.clear();
  if (!NameUsable(RemoteName)) return Fail("remote name refused: " + Printable(RemoteName));
  const int fd = ::open(LocalFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(LocalFile + (errno == ENOENT ? " not found" : " cannot be read"));
  const bool ok = Put(fd, RemoteName, Type);
  ::close(fd);
  return ok;
}

bool TFtpClient::Put(int Fd, const std::string& RemoteName, TTransferType Type) {
  FError.clear();
  if (!NameUsable(RemoteName)) return Fail("remote name refused: " + Printable(RemoteName));
  struct stat st {};
  if (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail("not a regular file: " + Printable(RemoteName));
  const off_t at = ::lseek(Fd, 0, SEEK_CUR);
  const int64_t size = at >= 0 && at <= st.st_size ? st.st_size - at : st.st_size;
  if (!Prepare(FolderUrl() + Http::PercentEncode(RemoteName, false))) return false;
  TShared& s = *FShared;
  s.Fd = Fd;
  curl_easy_setopt(s.Easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(s.Easy, CURLOPT_READFUNCTION, &TShared::ReadFile);
  curl_easy_setopt(s.Easy, CURLOPT_READDATA, &s);
  curl_easy_setopt(s.Easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(s.Easy, CURLOPT_TRANSFERTEXT, Type == TTransferType::Ascii ? 1L : 0L);
  const bool ok = Perform(true, size);
  s.Fd = -1;
  return ok;
}

} // namespace Ftp
