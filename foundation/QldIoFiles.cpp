#include "foundation/QldIoFiles.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ErrorText(const std::string& FileName, const std::string& Action, int Code) {
  return "cannot " + Action + " " + FileName + ": " + std::generic_category().message(Code);
}

} // namespace

EFileError::EFileError(const std::string& FileName, const std::string& Action, int Code)
    : EInOutError(ErrorText(FileName, Action, Code)), FileName_(FileName), Code_(Code) {}

namespace QldIo {

namespace {

std::function<void(int32_t)>& RetrySleep() {
  static std::function<void(int32_t)> sleep;
  return sleep;
}

void Sleep(int32_t DelayMs) {
  if (RetrySleep()) {
    RetrySleep()(DelayMs);
    return;
  }
  if (DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
}

// 0, or the errno of the refusal to replace a read-only file.
int CheckNotReadOnly(const std::string& FileName) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return EACCES;
  return 0;
}

int TryWriteFile(std::string_view S, const std::string& FileName) {
  if (int e = CheckNotReadOnly(FileName)) return e;
  return Low::SafeWriteFile(FileName, S);
}

} // namespace

// ---- Whole files -------------------------------------------------------------

std::string ReadFileToString(const std::string& FileName) {
  std::string bytes;
  if (int e = Low::ReadWholeFile(FileName, bytes)) throw EFileError(FileName, "read", e);
  return bytes;
}

std::string ReadStreamToString(std::istream& Stream) {
  std::string s{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  if (Stream.bad()) throw EInOutError("cannot read the stream");
  return s;
}

void WriteStringToFile(std::string_view S, const std::string& FileName) {
  if (int e = TryWriteFile(S, FileName)) throw EFileError(FileName, "write", e);
}

void WriteStringToStream(std::string_view S, std::ostream& Stream) {
  Stream.write(S.data(), static_cast<std::streamsize>(S.size()));
  if (!Stream) throw EInOutError("cannot write the stream");
}

bool IsTransientError(int Code) {
  switch (Code) {
  case EBUSY:
  case ETXTBSY:
  case EAGAIN:
#if EWOULDBLOCK != EAGAIN
  case EWOULDBLOCK:
#endif
  case EINTR:
  case ENFILE:
  case EDEADLK:
  case ENOLCK:
    return true;
  default:
    return false;
  }
}

void RetryTransient(const std::function<int()>& Attempt, const std::string& FileName, const std::string& Action,
                    int32_t MaxRetries, int32_t DelayMs) {
  int32_t failures = 0;
  for (;;) {
    const int e = Attempt();
    if (e == 0) return;
    ++failures;
    if (!IsTransientError(e) || failures > MaxRetries) throw EFileError(FileName, Action, e);
    Sleep(DelayMs);
  }
}

void SetRetrySleep(std::function<void(int32_t)> SleepFn) { RetrySleep() = std::move(SleepFn); }

void WriteStringToFileRetry(std::string_view S, const std::string& FileName, int32_t MaxRetries, int32_t DelayMs) {
  RetryTransient([&] { return TryWriteFile(S, FileName); }, FileName, "write", MaxRetries, DelayMs);
}

// ---- Folders -------------------------------------------------------------------

void ForceFileFolder(const std::string& FileName) {
  const fs::path folder = fs::path(FileName).parent_path();
  if (folder.empty()) return;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec) throw EFileError(folder.string(), "create the folder", ec.value());
}

} // namespace QldIo
