/*
 * Runs test servers as child processes and learns each one's port through a pipe on its standard
 * output. StartServer returns the process id, which the caller must later give to StopServer so
 * the child is ended and reaped; HttpServer ties that pair to its lifetime.
 */
#include "tests/support/TestHttpServer.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestEnv {

namespace {

// The scripts beside this file, named by the build (a compiler cache may
// hand __FILE__ over as a path relative to some other build folder).
std::string ScriptPath() { return std::string(QUELDA_TEST_SUPPORT_DIR) + "/http_server.py"; }

} // namespace

pid_t StartServer(const std::vector<std::string>& Args, int& Port) {
  std::vector<std::string> args = Args;
  // execvp wants writable, null-terminated pointers; they point into args, which must not change
  // afterwards.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string line;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(fds[0]);
  // With the parent's write end closed, a child that exits silently ends the read loop. A failed
  // execvp thus gives an empty line, Port 0 and the throw below.
  Port = line.empty() ? 0 : std::stoi(line);
  if (Port <= 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    throw std::runtime_error("the test server " + Args.at(1) + " did not start");
  }
  return pid;
}

void StopServer(pid_t Pid) {
  // The guard matters: kill with -1, the initial pid_, would signal every process the user may
  // signal.
  if (Pid > 0) {
    ::kill(Pid, SIGTERM);
    ::waitpid(Pid, nullptr, 0);
  }
}

HttpServer::HttpServer(const std::string& Root) { pid_ = StartServer({"python3", ScriptPath(), Root}, port_); }

HttpServer::~HttpServer() { StopServer(pid_); }

std::string HttpServer::Url(const std::string& Path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + Path;
}

int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back; a failed bind returns
  // 0.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

} // namespace TestEnv
