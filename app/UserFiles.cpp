/*
 * Reads and rewrites INI files so that a bad one is not lost. LoadIni sorts the file into one of
 * four states and UpdateIni acts on the state: an unreadable file is refused, a damaged one copied
 * aside first, a missing or sound one written directly. Nothing is kept between calls.
 */
#include "app/UserFiles.h"

#include <cerrno>
#include <system_error>
#include <sys/stat.h>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"

namespace UserFiles {

namespace {

// True for empty text too, so an empty file counts as sound.
bool OnlyBlanks(std::string_view Text) { return Text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The result is always false, so a caller can log, report and return in one statement.
bool Fail(std::string* Error, const std::string& Message) {
  QldIo::LogLine(Message);
  if (Error) *Error = Message;
  return false;
}

} // namespace

TFileState LoadIni(const std::string& FileName, TIniFile& Ini) {
  // Emptied first, so Ini holds entries only when the result is Sound.
  Ini.SetText("");
  struct stat st {};
  // Checked before reading: 1048576 bytes still pass, one more is damaged. When stat fails, the
  // read below finds the reason.
  if (::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MaxIniBytes) {
    QldIo::LogLine("damaged file " + FileName + " (" + std::to_string(st.st_size) +
                   " bytes, more than any settings file holds): defaults used, a copy is kept as .bak when it is next "
                   "written");
    return TFileState::Damaged;
  }
  std::string bytes;
  if (int e = Low::ReadWholeFile(FileName, bytes, MaxIniBytes)) {
    if (e == ENOENT || e == ENOTDIR) return TFileState::Missing;
    if (e == EFBIG) return TFileState::Damaged;  // grew past the cap while it was read (logged)
    QldIo::LogLine("cannot read " + FileName + " (" + std::generic_category().message(e) +
                   "): defaults used, the file is left as it is");
    return TFileState::Unreadable;
  }
  if (bytes.find('\0') == std::string::npos) {
    const std::string text = Low::TextFromFileBytes(bytes);
    TIniFile read(text);
    if (read.HasEntries() || OnlyBlanks(text)) {
      Ini = std::move(read);
      return TFileState::Sound;
    }
  }
  QldIo::LogLine("damaged file " + FileName + " (not INI text): defaults used, a copy is kept as .bak when it is "
                 "next written");
  return TFileState::Damaged;
}

bool UpdateIni(const std::string& FileName, const std::function<void(TIniFile&)>& Change, bool MakeFolder,
               std::string* Error) {
  TIniFile ini;
  const TFileState state = LoadIni(FileName, ini);
  if (state == TFileState::Unreadable) return Fail(Error, "not written, the file could not be read: " + FileName);
  // Only EInOutError becomes a false result; another type of exception thrown by Change reaches
  // the caller.
  try {
    if (state == TFileState::Damaged) {
      const std::string bak = FileName + ".bak";
      // Without this copy nothing is written, as the write below replaces the only original.
      if (!QldIo::CopyFileTo(FileName, bak, false))
        return Fail(Error, "not written, the damaged file could not be kept as " + bak);
      QldIo::LogLine("damaged file kept as " + bak);
    }
    Change(ini);
    if (MakeFolder) QldIo::ForceFileFolder(FileName);
    QldIo::WriteStringToFile(ini.Text(), FileName);
  } catch (const EInOutError& e) {
    return Fail(Error, e.what());
  }
  return true;
}

} // namespace UserFiles
