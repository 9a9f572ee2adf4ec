#pragma once
// File utilities of the QldIo unit: whole-file reads and writes (with the
// retrying writer for files that may be busy for a moment), folders of files,
// copies, moves, the desktop trash, file times and sizes, text between marker
// lines, numbered file names and configuration text.
//
// Errors: operations that return nothing raise EFileError (an EInOutError)
// naming the file, the step and the errno; the Boolean ones report failure
// by their result.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "foundation/Low.h"

// A file step that failed: which file, what was being done, and the errno.
class EFileError : public EInOutError {
public:
  EFileError(const std::string& FileName, const std::string& Action, int Code);
  const std::string& FileName() const { return FileName_; }
  int Code() const { return Code_; }

private:
  std::string FileName_;
  int Code_ = 0;
};

namespace QldIo {

// ---- Whole files -------------------------------------------------------------

// The whole file as raw bytes (no text decoding; Low::TextFromFileBytes
// decodes text). Raises EFileError when it cannot be read.
std::string ReadFileToString(const std::string& FileName);
// From the stream's current position to its end. Raises EInOutError when the
// stream fails.
std::string ReadStreamToString(std::istream& Stream);

// Replaces the whole file with S through a temporary file in the same folder
// renamed over it, so the old content stays whole until the new one is
// complete. A read-only file (no write bit for its owner) is refused with
// EACCES. Raises EFileError.
void WriteStringToFile(std::string_view S, const std::string& FileName);
// Writes all of S; raises EInOutError when the stream fails.
void WriteStringToStream(std::string_view S, std::ostream& Stream);

// WriteStringToFile, tried again while the failure is one that can pass (a
// busy or locked file): after each such failure, while the failures do not
// exceed MaxRetries, waits DelayMs and tries again; then the last error is
// raised. A permanent failure (no permission, no such folder, disk full...)
// is raised at once. Callers usually pass 100 and 500.
void WriteStringToFileRetry(std::string_view S, const std::string& FileName, int32_t MaxRetries = 100,
                            int32_t DelayMs = 500);

// True for errno values of failures that may pass by themselves.
bool IsTransientError(int Code);
// The retry loop of WriteStringToFileRetry for any file step: Attempt returns
// 0 on success or an errno; transient failures are retried as described
// there, and the last failure is raised as EFileError(FileName, Action, errno).
void RetryTransient(const std::function<int()>& Attempt, const std::string& FileName, const std::string& Action,
                    int32_t MaxRetries, int32_t DelayMs);
// Replaces the wait between retries (tests); an empty function restores the
// real sleep.
void SetRetrySleep(std::function<void(int32_t DelayMs)> Sleep);

// ---- Folders -------------------------------------------------------------------

// Creates the folder part of FileName with all missing parents. Raises
// EFileError when a folder cannot be made.
void ForceFileFolder(const std::string& FileName);

} // namespace QldIo
