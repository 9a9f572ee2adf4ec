#pragma once
// The FTP server of the benchmarks that upload: the tests' pyftpdlib script
// (QUELDA_FTP_SERVER_SCRIPT, defined for those benchmarks) serving an empty
// folder under the temporary folder to one user on 127.0.0.1, started once
// for the run and stopped at its end. Port is 0 when it did not start.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace FtpBenchServer {

inline const char* const kUser = "bench";
inline const char* const kPassword = "bench-pass";

struct TServer {
  pid_t Pid = -1;
  int Port = 0;
  std::string Root;
  explicit TServer(const std::string& Name)
      : Root((std::filesystem::temp_directory_path() / Name).string()) {
    std::filesystem::remove_all(Root);
    std::filesystem::create_directories(Root + "/pub");
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    Pid = ::fork();
    if (Pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::execl("/usr/bin/python3", "python3", QUELDA_FTP_SERVER_SCRIPT, Root.c_str(), kUser, kPassword,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    Port = line.empty() ? 0 : std::stoi(line);
  }
  ~TServer() {
    ::kill(Pid, SIGTERM);
    ::waitpid(Pid, nullptr, 0);
  }
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;
};

} // namespace FtpBenchServer
