#pragma once
// A small blocking FTP client over libcurl, for publishing a folder of web
// pages: one control connection per client object, used for the listing
// and every put, closed by Quit (or when the object goes).
//
// - The user name and password go to the server's login only: never into a
//   URL, and the protocol log shows the password command as "PASS ****".
// - FTPS is tried (AUTH TLS) with verification on: a server that offers TLS
//   with a certificate that does not verify fails the run; only a server that
//   refuses AUTH TLS is spoken to in the clear.
// - Names go in UTF-8 after "OPTS UTF8 ON" (a refusal of it is no failure);
//   a name holding a control character, "/" or "\" is refused before
//   anything is sent.
// - One CWD to the remote folder ("/x" absolute, else below the login
//   folder); the listing is names only, and an NLST answered 450 or 550 (as
//   some servers answer for an empty folder) is an empty listing.
// - A transfer keeps calling OnWork at least every EventIntervalMs, so the
//   caller can paint its window and Abort or Quit the transfer under way.
//
// Everything runs on the calling thread.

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
  std::string CaFile;    // certificates to trust for FTPS; empty: the system's
  int32_t ConnectTimeoutMs = 15000;
  int32_t ResponseTimeoutMs = 30000;  // the longest wait for one answer
  int32_t StallTimeoutMs = 60000;     // a transfer that moves no byte this long fails
  int32_t EventIntervalMs = 50;       // OnWork at least this often during a transfer
};

enum class TWorkPhase { Begin, Work, End };

struct TWork {
  TWorkPhase Phase = TWorkPhase::Begin;
  bool Upload = true;
  int64_t Done = 0;   // bytes moved so far
  int64_t Total = 0;  // bytes announced; 0 when unknown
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
  // Sends LocalFile (a regular file) as RemoteName into the remote folder,
  // replacing a file of that name.
  bool Put(const std::string& LocalFile, const std::string& RemoteName, TTransferType Type);
  // The transfer under way stops soon (from OnWork, or from an event handler
  // it runs); its call fails with "aborted".
  void Abort();
  // Ends the connection ("QUIT"); during a transfer, aborts it first and
  // quits when it has stopped.
  void Quit();

  // Why the last call failed; never holds the password.
  const std::string& LastError() const { return FError; }
  // A name the server will be given: not empty, no "/", "\" or control
  // character, not "." or "..".
  static bool NameUsable(const std::string& Name);

private:
  struct TCurl;
  std::string FolderUrl() const;
  bool Prepare(const std::string& Url);
  bool Perform(bool Upload, int64_t Total);
  bool Fail(const std::string& Why);
  void Log(const std::string& Line);
  void CloseConnection();
  std::string Scrub(std::string Text) const;
  static int DebugHook(void* Handle, int Type, char* Data, size_t Size, void* User);

  TSettings FSettings;
  std::unique_ptr<TCurl> FCurl;
  std::string FError;
  bool FConnected = false;
  bool FBusy = false;
  bool FAbort = false;
  bool FQuitAfter = false;
};

} // namespace Ftp
