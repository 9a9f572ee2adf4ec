#pragma once
// A real HTTP server for tests: python3 tests/support/http_server.py on
// 127.0.0.1 with a free port, serving the files of one folder plus the
// special /_test/ paths listed in that script. Stopped when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace TestEnv {

class HttpServer {
public:
  explicit HttpServer(const std::string& Root);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" + Path (Path begins with "/").
  std::string Url(const std::string& Path) const;

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Starts Args (a program and its arguments) as a server that prints its port
// on the first line of its output; returns its process, and the port in
// Port. Throws when it does not start. StopServer ends it.
pid_t StartServer(const std::vector<std::string>& Args, int& Port);
void StopServer(pid_t Pid);

// A loopback port that nothing listens on (connections are refused).
int ClosedPort();

} // namespace TestEnv
