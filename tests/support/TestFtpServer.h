#pragma once
// A real FTP server for tests: tests/support/ftp_server.py (pyftpdlib) on
// 127.0.0.1 with a free port, serving one folder to one user, with the
// faults that script offers. Stopped when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace TestEnv {

struct FtpServerOptions {
  std::string User = "quelda";
  std::string Password = "s3cret-Pa55";
  std::string Journal;     // file that gets every command received
  bool JournalConnects = false;  // and a line for each connection, before its commands
  bool Nlst550 = false;    // NLST of an empty folder answers 550
  int RefuseStor = 0;      // the n-th STOR answers 550
  int DropStor = 0;        // the n-th STOR drops the connection mid-file
  int Throttle = 0;        // bytes a second on data connections (in bursts)
  int Slow = 0;            // bytes a second, smoothly, through a small receive buffer
  int Port = 0;            // the port to listen on; 0: a free one
  int OptsUtf8 = 501;      // the answer to "OPTS UTF8 ON"
  std::string TlsFolder;   // AUTH TLS offered; the CA to trust is TlsFolder/ca.pem
};

class FtpServer {
public:
  FtpServer(const std::string& Root, const FtpServerOptions& Options);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>", as an FTP host setting.
  std::string Host() const;

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The journal's lines: "<session> <command>".
std::vector<std::string> JournalLines(const std::string& Journal);

} // namespace TestEnv
