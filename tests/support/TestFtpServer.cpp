/*
 * Translates FtpServerOptions into a command line for ftp_server.py and hands it to StartServer,
 * which blocks until the script reports its port. The object then owns the process until its
 * destructor stops it. JournalLines reads back the file named by the Journal option.
 */
#include "tests/support/TestFtpServer.h"

#include <fstream>
#include <unistd.h>

#include "tests/support/TestHttpServer.h"

namespace TestEnv {

namespace {

std::string ScriptPath() { return std::string(QUELDA_TEST_SUPPORT_DIR) + "/ftp_server.py"; }

// pyftpdlib comes as a Debian package, for the system's interpreter (which
// another python3 on the PATH may not be).
std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

} // namespace

FtpServer::FtpServer(const std::string& Root, const FtpServerOptions& O) {
  // The script path must stay second, as StartServer names Args.at(1) in its error.
  std::vector<std::string> args = {Python(), ScriptPath(), Root, O.User, O.Password};
  auto add = [&](const char* Flag, const std::string& Value) {
    args.push_back(Flag);
    args.push_back(Value);
  };
  // Options left at their defaults add no flag here; RefuseStor = 2 adds "--refuse-stor" "2".
  if (!O.Journal.empty()) add("--journal", O.Journal);
  if (O.JournalConnects) args.push_back("--journal-connects");
  if (O.Nlst550) args.push_back("--nlst-550");
  if (O.RefuseStor > 0) add("--refuse-stor", std::to_string(O.RefuseStor));
  if (O.DropStor > 0) add("--drop-stor", std::to_string(O.DropStor));
  if (O.Throttle > 0) add("--throttle", std::to_string(O.Throttle));
  if (O.Slow > 0) add("--slow", std::to_string(O.Slow));
  if (O.Port > 0) add("--port", std::to_string(O.Port));
  // Passed unconditionally, since this option has no value that means off.
  add("--opts-utf8", std::to_string(O.OptsUtf8));
  if (!O.TlsFolder.empty()) add("--tls", O.TlsFolder);
  pid_ = StartServer(args, port_);
}

FtpServer::~FtpServer() { StopServer(pid_); }

std::string FtpServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> JournalLines(const std::string& Journal) {
  std::vector<std::string> lines;
  // A missing journal gives an empty list, because the first getline fails.
  std::ifstream f(Journal);
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

} // namespace TestEnv
