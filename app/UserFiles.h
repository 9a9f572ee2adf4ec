#pragma once
// The settings file and each folder's option file are the user's data: a
// damaged or half-written file must never cost the user them. Every such
// INI file is read and rewritten through these two routines.
//
// - A file that is missing reads as empty.
// - A damaged file (NUL bytes, text that holds neither a section nor a
//   name=value line, or more than MaxIniBytes, which no such file reaches)
//   reads as empty with a daily-log line; before it is first replaced, its
//   bytes are copied to the file name + ".bak". So a file of any size costs
//   at most a read of MaxIniBytes.
// - A file that cannot be read reads as empty with a daily-log line, and is
//   never replaced.
// - Writes go to a temporary file renamed over the original; a failed write
//   leaves the old file, is logged and is reported to the caller.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/IniFile.h"

namespace UserFiles {

enum class TFileState : uint8_t { Missing, Sound, Damaged, Unreadable };

// The largest settings or option file read.
constexpr int64_t MaxIniBytes = int64_t{1} << 20;

// Reads FileName (UTF-8, or CP932 from older files) into Ini.
TFileState LoadIni(const std::string& FileName, TIniFile& Ini);

// Reads the file as it is now, lets Change edit it and writes the result
// back, keeping whatever Change leaves alone. With MakeFolder the file's
// folder is created when missing. False, with the reason in Error when given,
// when nothing was written.
bool UpdateIni(const std::string& FileName, const std::function<void(TIniFile&)>& Change, bool MakeFolder,
               std::string* Error = nullptr);

} // namespace UserFiles
