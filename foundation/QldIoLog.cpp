#include "foundation/QldIoLog.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/WorkFolders.h"

namespace QldIo {

namespace {

// Each thread builds its own pending line; the file is written by one
// thread at a time.
thread_local std::string g_pending;
std::mutex g_fileLock;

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

std::string Stamp() { return FormatLocal(Now(), "%Y-%m-%d %H:%M:%S") + " "; }

// Msg with its line breaks turned into blanks, appended to Entry.
void AppendOneLine(std::string& Entry, std::string_view Msg) {
  const size_t from = Entry.size();
  Entry.append(Msg);
  for (size_t i = from; i < Entry.size(); ++i)
    if (Entry[i] == '\r' || Entry[i] == '\n') Entry[i] = ' ';
}

// Appends Entry to today's file (made with its caption line when missing).
bool WriteEntry(std::string_view Entry) {
  const std::string folder = FolderFor(Now());
  const std::string file = folder + "/log.txt";
  const std::lock_guard<std::mutex> hold(g_fileLock);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  std::string out;
  // A new (or still empty) file begins with the caption line.
  if (::fstat(fd, &st) == 0 && st.st_size == 0) out = "velmoran log";
  out += "\r\n";
  out += Entry;
  bool ok = AppendAll(fd, out);
  if (::close(fd) != 0) ok = false;
  return ok;
}

} // namespace

std::string LogFolder() { return FolderFor(Now()); }

std::string LogFileName() { return LogFolder() + "/log.txt"; }

void SetLogClock(std::function<std::time_t()> ClockFn) { Clock() = std::move(ClockFn); }

void LogStamp() noexcept {
  try {
    g_pending = Stamp();
  } catch (...) {
    g_pending.clear();
  }
}

void LogAppendText(std::string_view Msg) noexcept {
  try {
    AppendOneLine(g_pending, Msg);
  } catch (...) {
  }
}

bool LogFlush() noexcept {
  bool ok = false;
  try {
    ok = WriteEntry(g_pending);
  } catch (...) {
    ok = false;
  }
  g_pending.clear();
  return ok;
}

std::string Excerpt(std::string_view Text) {
  constexpr size_t kMax = 200;
  if (Text.size() <= kMax) return std::string(Text);
  size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(Text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(Text.substr(0, cut)) + "...";
}

void LogLine(std::string_view Msg) noexcept {
  // Its own entry, so that a line started with LogStamp around it stays whole.
  try {
    std::string entry = Stamp();
    AppendOneLine(entry, Msg);
    WriteEntry(entry);
  } catch (...) {
  }
}

} // namespace QldIo
