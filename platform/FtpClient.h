#pragma once
// A small FTP client over libcurl, for publishing a folder of web pages:
// one control connection per client object, used for the listing and every
// put, closed by Quit (or when the object goes).
//
// - The user name and password go to the server's login only: never into a
//   URL, and the protocol log shows the password command as "PASS ****".
// - FTPS is tried (AUTH TLS) with verification on: a server that offers TLS
//   with a certificate that does not verify fails the call. A server that
//   refuses AUTH TLS is spoken to in the clear, and Security() says so from
//   the moment the user name goes out; with RequireTls, or once a login of
//   the client went over TLS, such a server fails the call before the user
//   name is sent (TlsRefused()).
// - Names go in UTF-8 after "OPTS UTF8 ON" (a refusal of it is no failure);
//   a name holding a control character, "/" or "\" is refused before
//   anything is sent.
// - One CWD to the remote folder ("/x" absolute, else below the login
//   folder); the listing is names only, and an NLST answered 450 or 550 (as
//   some servers answer for an empty folder) is an empty listing.
// - The protocol runs on a thread of the client's own, which touches
//   nothing but its libcurl handles and the client's shared state. The
//   calling thread waits for each call, and meanwhile hands on the protocol
//   lines (OnLog) and calls OnWork at least every EventIntervalMs, however
//   slowly the server takes the bytes: its window keeps painting, and Abort
//   and Quit act within an interval.
// - A call fails when nothing moves for SilenceTimeoutMs: no byte sent or
//   received, none of the bytes queued for the server taken by it, no line
//   of an answer. A long transfer that keeps moving never times out, nor
//   does a server still reading what was queued for it when the last byte
//   left.
//
// The client belongs to the thread that made it; its callbacks run there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ftp {

enum class TTransferType { Ascii, Binary };

struct TSettings {
  std::string Host;  // "name" or "name:port"
  std::string User;
  std::string Password;
  std::string Remote;    // the remote folder; empty: the login folder
  bool Active = false;   // the server connects back (PORT) instead of passive mode
  bool RequireTls = false;  // a server that refuses AUTH TLS fails the call
  std::string CaFile;    // certificates to trust for FTPS; empty: the system's
  int32_t ConnectTimeoutMs = 15000;
  int32_t SilenceTimeoutMs = 30000;  // the longest time with nothing moving
  int32_t EventIntervalMs = 50;      // OnWork at least this often during a transfer
};

enum class TWorkPhase { Begin, Work, End };

struct TWork {
  TWorkPhase Phase = TWorkPhase::Begin;
  bool Upload = true;
  int64_t Done = 0;   // bytes the server took so far (sent, less what still waits in our queue)
  int64_t Total = 0;  // bytes announced; 0 when unknown
};

// How the logins of a client went.
enum class TSecurity {
  Unknown,  // no user name sent yet
  Tls,      // every login went over TLS
  Plain,    // a login went without TLS: the password crossed the wire in the clear
};

class TFtpClient {
public:
  explicit TFtpClient(TSettings Settings);
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // One line per command sent and per answer line received.
  std::function<void(const std::string&)> OnLog;
  // Begin and End once per put or listing, Work in between.
  std::function<void(const TWork&)> OnWork;

  // True while the control connection is open (after a listing or put that
  // left it usable).
  bool Connected() const { return FConnected; }
  // Connects and logs in when needed, then lists the names of the remote
  // folder. False on failure, with the reason in LastError().
  bool List(std::vector<std::string>& Names);
  // Sends LocalFile (a regular file, not reached through a symbolic link at
  // its end) as RemoteName into the remote folder, replacing a file of that
  // name.
  bool Put(const std::string& LocalFile, const std::string& RemoteName, TTransferType Type);
  // The same for a regular file open for reading (Fd stays open); read from
  // where it stands to its end.
  bool Put(int Fd, const std::string& RemoteName, TTransferType Type);
  // The transfer under way stops soon (from OnWork, or from an event handler
  // it runs); its call fails with "aborted".
  void Abort();
  // Ends the connection ("QUIT"); during a transfer, aborts it first and
  // quits when it has stopped.
  void Quit();

  // Why the last call failed; never holds the password.
  const std::string& LastError() const { return FError; }
  // The last call failed because TLS was required and the server refused it.
  bool TlsRefused() const { return FTlsRefused; }
  TSecurity Security() const;
  // A name the server will be given: not empty, no "/", "\" or control
  // character, not "." or "..".
  static bool NameUsable(const std::string& Name);

private:
  struct TShared;
  std::string FolderUrl() const;
  bool Prepare(const std::string& Url);
  bool Perform(bool Upload, int64_t Total);
  // Runs the job set up on the handles on the client's thread; true when it
  // finished by itself (not stopped by Abort, Quit or the silence).
  bool RunJob(bool Transfer, bool Upload, int64_t Total);
  bool Fail(const std::string& Why);
  void CloseConnection();
  std::string Scrub(std::string Text) const;

  TSettings FSettings;
  std::unique_ptr<TShared> FShared;
  std::string FError;
  bool FConnected = false;
  bool FBusy = false;
  bool FAbort = false;
  bool FQuitAfter = false;
  bool FSilent = false;
  bool FTlsRefused = false;
};

} // namespace Ftp
