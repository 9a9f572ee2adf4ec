#pragma once
// The daily log of the QldIo unit: <work folder>/_log/yyyymmdd/log.txt, whose
// first line is "velmoran log", followed by one line per entry, each entry
// preceded by CR LF (the file does not end with a line break). An entry is
// the local time as "yyyy-mm-dd hh:nn:ss", one blank and the message.
//
// Logging never raises and never costs the caller its result: when the log
// cannot be written the entry is lost and nothing else happens.
//
// Threads: LogLine may be called from any thread (entries are written one at
// a time). The pending line of LogStamp, LogAppendText and LogFlush belongs
// to the calling thread, and a LogLine between them leaves it alone.
// SetLogClock is for tests, before any other thread logs.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace QldIo {

// Starts the pending line with the current time and one blank.
void LogStamp() noexcept;
// Adds Msg to the pending line (line breaks in it become blanks, so one entry
// stays one line).
void LogAppendText(std::string_view Msg) noexcept;
// Appends the pending line to today's log file (made with its caption line
// when missing) and empties it. False when the file could not be written.
bool LogFlush() noexcept;
// One entry: the stamp and Msg, written at once (the pending line is not used).
void LogLine(std::string_view Msg) noexcept;
// Text of outside input as a log line shows it: at most 200 bytes, cut at a
// character boundary, "..." after a cut.
std::string Excerpt(std::string_view Text);

// Today's log folder and file.
std::string LogFolder();
std::string LogFileName();

// Replaces the clock of the log (tests); an empty function restores the real
// clock.
void SetLogClock(std::function<std::time_t()> Clock);

} // namespace QldIo
