#include "foundation/QldIoLog.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/WorkFolders.h"

namespace QldIo {

namespace {

std::string g_pending;

std::function<std::time_t()>& Clock() {
  static std::function<std::time_t()> clock;
  return clock;
}

std::time_t Now() { return Clock() ? Clock()() : std::time(nullptr); }

std::string FormatLocal(std::time_t t, const char* format) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::string();
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// Writes all of Data at the end of the file (one write call where the system
// allows, so concurrent writers do not interleave within an entry).
bool AppendAll(int fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t w = ::write(fd, Data.data(), Data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

std::string FolderFor(std::time_t t) { return WorkFolders::WorkFolder() + "/_log/" + FormatLocal(t, "%Y%m%d"); }

} // namespace

std::string LogFolder() { return FolderFor(Now()); }

std::string LogFileName() { return LogFolder() + "/log.txt"; }

void SetLogClock(std::function<std::time_t()> ClockFn) { Clock() = std::move(ClockFn); }

void LogStamp() noexcept {
  try {
    g_pending = FormatLocal(Now(), "%Y-%m-%d %H:%M:%S") + " ";
  } catch (...) {
    g_pending.clear();
  }
}

void LogAppendText(std::string_view Msg) noexcept {
  try {
    const size_t from = g_pending.size();
    g_pending.append(Msg);
    for (size_t i = from; i < g_pending.size(); ++i)
      if (g_pending[i] == '\r' || g_pending[i] == '\n') g_pending[i] = ' ';
  } catch (...) {
  }
}

bool LogFlush() noexcept {
  bool ok = false;
  try {
    const std::string folder = FolderFor(Now());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string file = folder + "/log.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      struct stat st {};
      std::string entry;
      // A new (or still empty) file begins with the caption line.
      if (::fstat(fd, &st) == 0 && st.st_size == 0) entry = "velmoran log";
      entry += "\r\n";
      entry += g_pending;
      ok = AppendAll(fd, entry);
      if (::close(fd) != 0) ok = false;
    }
  } catch (...) {
    ok = false;
  }
  g_pending.clear();
  return ok;
}

void LogLine(std::string_view Msg) noexcept {
  LogStamp();
  LogAppendText(Msg);
  LogFlush();
}

} // namespace QldIo
