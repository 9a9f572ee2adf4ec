#include "foundation/QldIoFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "foundation/Low.h"
#include "foundation/QldIoLog.h"
#include "foundation/QueldeScript.h"
#include "foundation/QueldeText.h"
#include "platform/Trash.h"

namespace fs = std::filesystem;

namespace {

std::string ErrorText(const std::string& FileName, const std::string& Action, int Code) {
  return "cannot " + Action + " " + FileName + ": " + std::generic_category().message(Code);
}

} // namespace

EFileError::EFileError(const std::string& FileName, const std::string& Action, int Code)
    : EInOutError(ErrorText(FileName, Action, Code)), FFileName(FileName), FCode(Code) {}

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


bool Exists(const std::string& FileName) { return Occupied(KindAt(FileName)); }

int CopyBytes(int In, int Out) {
  char buf[65536];
  for (;;) {
    const ssize_t r = ::read(In, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return 0;
    for (ssize_t done = 0; done < r;) {
      const ssize_t w = ::write(Out, buf + done, static_cast<size_t>(r - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

// Puts the complete temporary file Tmp in place as Dst: over an existing Dst
// when Replace, else only when there is none (EEXIST).
int PlaceTemp(const std::string& Tmp, const std::string& Dst, bool Replace) {
  if (Replace) {
    if (::rename(Tmp.c_str(), Dst.c_str()) != 0) return errno;
    Low::SyncFolderOf(Dst);  // the replaced file's name now holds the copy
    return 0;
  }
  if (::link(Tmp.c_str(), Dst.c_str()) == 0) {
    ::unlink(Tmp.c_str());
    return 0;
  }
  const int e = errno;
  if (e != EPERM && e != ENOTSUP && e != EMLINK) return e;
  // A file system without hard links.
  if (Exists(Dst)) return EEXIST;
  return ::rename(Tmp.c_str(), Dst.c_str()) == 0 ? 0 : errno;
}

// Copies Src into a temporary file beside Dst and puts it in place (see
// PlaceTemp). KeepMeta keeps Src's modification time and permission bits;
// Sync waits for the copy to reach the disk first. Returns 0 or the errno; on failure Dst is untouched and no temporary stays.
int CopyInto(const std::string& Src, const std::string& Dst, bool Replace, bool KeepMeta, bool Sync = true) {
  if (!Replace && Exists(Dst)) return EEXIST;
  if (int e = CheckNotReadOnly(Dst)) return e;
  const int in = ::open(Src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  const int statErr = ::fstat(in, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
  if (statErr) {
    ::close(in);
    return statErr;
  }
  std::string tmp;
  const int out = Low::CreateTempBeside(Dst, tmp);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  int err = CopyBytes(in, out);
  ::close(in);
  if (!err && ::fchmod(out, KeepMeta ? (st.st_mode & 07777) : Low::UsualFileMode()) != 0) err = errno;
  if (!err && KeepMeta) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0) err = errno;
  }
  if (!err && Sync && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  if (!err) err = PlaceTemp(tmp, Dst, Replace);
  if (err) ::unlink(tmp.c_str());
  return err;
}

int MoveFileErr(const std::string& Src, const std::string& Dst) {
  if (::renameat2(AT_FDCWD, Src.c_str(), AT_FDCWD, Dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int e = errno;
  if (e == EINVAL || e == ENOSYS || e == ENOTSUP) {
    // A file system that cannot refuse to replace within the rename itself.
    if (Exists(Dst)) return EEXIST;
    if (::rename(Src.c_str(), Dst.c_str()) == 0) return 0;
    e = errno;
  }
  if (e != EXDEV) return e;
  // Another file system: a file is copied and the original removed; folders
  // are not moved across.
  struct stat st {};
  if (::lstat(Src.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EXDEV;
  if (int c = CopyInto(Src, Dst, false, true)) return c;
  // The copy's name must be durable before the original goes: a crash in
  // between may leave both, never neither.
  if (int s = Low::SyncFolderOf(Dst)) {
    ::unlink(Dst.c_str());
    return s;
  }
  if (::unlink(Src.c_str()) != 0) {
    const int u = errno;
    ::unlink(Dst.c_str());
    return u;
  }
  return 0;
}

int TryWriteFile(std::string_view S, const std::string& FileName, bool Sync = true) {
  if (int e = CheckNotReadOnly(FileName)) return e;
  return Low::SafeWriteFile(FileName, S, Sync);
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

void WriteStringToFileRetry(std::string_view S, const std::string& FileName, int32_t MaxRetries, int32_t DelayMs,
                            bool Sync) {
  RetryTransient([&] { return TryWriteFile(S, FileName, Sync); }, FileName, "write", MaxRetries, DelayMs);
}

// ---- What lies at a path ------------------------------------------------------

TPathKind KindAt(const std::string& Path) {
  struct stat st {};
  if (Path.empty()) return TPathKind::Nothing;
  if (::lstat(Path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TPathKind::Nothing : TPathKind::Unknown;
  if (S_ISLNK(st.st_mode) && ::stat(Path.c_str(), &st) != 0) return TPathKind::File;
  return S_ISDIR(st.st_mode) ? TPathKind::Folder : TPathKind::File;
}

// ---- Folders -------------------------------------------------------------------

void ForceFileFolder(const std::string& FileName) {
  const fs::path folder = fs::path(FileName).parent_path();
  if (folder.empty()) return;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);  // takes a folder made meanwhile by another thread as made
  if (ec) throw EFileError(folder.string(), "create the folder", ec.value());
}

// ---- Copies, moves and the trash -------------------------------------------------

void CopyFileByStream(const std::string& Src, const std::string& Dst, bool Sync) {
  if (int e = CopyInto(Src, Dst, true, false, Sync)) throw EFileError(Dst, "copy " + Src + " to", e);
}

bool CopyFileTo(const std::string& Src, const std::string& Dst, bool FailIfExists) {
  return CopyInto(Src, Dst, !FailIfExists, true) == 0;
}

bool MoveFileTo(const std::string& Src, const std::string& Dst) { return MoveFileErr(Src, Dst) == 0; }

bool DeleteToRecycleBin(const std::string& FileName) { return Trash::MoveToTrash(FileName); }

std::vector<bool> DeleteAllToRecycleBin(const std::vector<std::string>& FileNames) {
  const std::vector<std::string> why = Trash::MoveAllToTrash(FileNames);
  std::vector<bool> gone(why.size());
  for (size_t i = 0; i < why.size(); ++i) gone[i] = why[i].empty();
  return gone;
}

// ---- Times, sizes and the read-only state ---------------------------------------

bool IsNewer(const std::string& A, const std::string& B) {
  struct stat a {}, b {};
  if (::stat(A.c_str(), &a) != 0 || ::stat(B.c_str(), &b) != 0) return true;
  if (b.st_mtim.tv_sec != a.st_mtim.tv_sec) return b.st_mtim.tv_sec > a.st_mtim.tv_sec;
  return b.st_mtim.tv_nsec >= a.st_mtim.tv_nsec;
}

int64_t FileSizeOf(const std::string& FileName) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

bool ClearReadOnly(const std::string& FileName) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0) return true;
  if (st.st_mode & S_IWUSR) return true;
  return ::chmod(FileName.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

// ---- Names ---------------------------------------------------------------------

namespace {

// Where the extension of FileName begins (its dot), or npos.
size_t ExtStart(const std::string& FileName) {
  const size_t slash = FileName.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = FileName.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
  return dot;
}

} // namespace

std::string ExtractFileExt(const std::string& FileName) {
  const size_t dot = ExtStart(FileName);
  return dot == std::string::npos ? std::string() : FileName.substr(dot);
}

std::string ExtractFileName(const std::string& FileName) {
  const size_t slash = FileName.rfind('/');
  return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  const size_t dot = ExtStart(FileName);
  return (dot == std::string::npos ? FileName : FileName.substr(0, dot)) + Ext;
}

std::string ComposeFileName(const std::string& FileName, const std::string& Prefix, const std::string& Suffix) {
  const size_t slash = FileName.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = ExtStart(FileName);
  const size_t nameEnd = dot == std::string::npos ? FileName.size() : dot;
  return FileName.substr(0, nameStart) + Prefix + FileName.substr(nameStart, nameEnd - nameStart) + Suffix +
         FileName.substr(nameEnd);
}

std::string NormalFolderPath(const std::string& Folder) {
  if (Folder.empty()) return Folder;
  std::error_code ec;
  fs::path p = fs::path(Folder);
  if (p.is_relative()) {
    fs::path a = fs::absolute(p, ec);
    if (!ec) p = std::move(a);
  }
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ReadBetweenMarkers(const std::string& FileName, std::string_view OpenMark, std::string_view CloseMark) {
  return QueldeLow::TextBetweenMarkers(Low::TextFromFileBytes(ReadFileToString(FileName)), OpenMark, CloseMark);
}

std::string ReadStreamBetweenMarkers(std::istream& Stream, std::string_view OpenMark, std::string_view CloseMark) {
  return QueldeLow::TextBetweenMarkers(Low::TextFromFileBytes(ReadStreamToString(Stream)), OpenMark, CloseMark);
}

// ---- Blocks inside a user's file -----------------------------------------------------

namespace {

bool IsCp932Lead(unsigned char C) { return (C >= 0x81 && C <= 0x9F) || (C >= 0xE0 && C <= 0xFC); }
bool IsCp932Trail(unsigned char C) { return (C >= 0x40 && C <= 0x7E) || (C >= 0x80 && C <= 0xFC); }

// Finds Mark in Text from From on: as a plain substring, or, in CP932 bytes,
// only where a character begins (Boundary is a known character start at or
// before From, moved forward as the search goes, so a whole search stays
// linear).
size_t FindMark(std::string_view Text, std::string_view Mark, size_t From, bool Cp932, size_t& Boundary) {
  for (;;) {
    const size_t at = Text.find(Mark, From);
    if (at == std::string_view::npos || !Cp932) return at;
    while (Boundary < at) {
      const bool pair = IsCp932Lead(static_cast<unsigned char>(Text[Boundary])) && Boundary + 1 < Text.size() &&
                        IsCp932Trail(static_cast<unsigned char>(Text[Boundary + 1]));
      Boundary += pair ? 2 : 1;
    }
    if (Boundary == at) return at;
    From = at + 1;
  }
}

bool BeginsLine(std::string_view Text, size_t At) {
  while (At > 0 && (Text[At - 1] == ' ' || Text[At - 1] == '\t')) --At;
  return At == 0 || Text[At - 1] == '\n' || Text[At - 1] == '\r';
}

// Where Block goes in Text, by the rule; the block found, or the empty
// place for a new one (Begin == End).
void PlaceOfBlock(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                  const TBlockRule& Rule, bool Cp932, size_t& Begin, size_t& End) {
  size_t open = 0, close = 0;
  if (FindBlock(Text, OpenMark, CloseMark, Rule, open, close, Cp932)) {
    Begin = open;
    End = close + CloseMark.size();
    return;
  }
  Begin = End = Text.size();
  if (Rule.NewBlock == TBlockRule::TNew::AtEnd) return;
  size_t b1 = 0, b2 = 0;
  const size_t o = FindMark(Text, OpenMark, 0, Cp932, b1);
  const size_t c = FindMark(Text, CloseMark, 0, Cp932, b2);
  const size_t first = std::min({o, c, Text.size()});
  if (first == Text.size()) return;
  Begin = End = Rule.NewBlock == TBlockRule::TNew::BeforeStrayMarker ? first : 0;
}

// The plain-substring splice that the stream and file forms of the marker
// routines share with SpliceBlock: Input's block (first marker of each,
// close marker after the open one) replaced by OpenMark Text CloseMark.
std::string WithBlock(std::string_view Input, std::string_view Text, std::string_view OpenMark,
                      std::string_view CloseMark) {
  std::string block;
  block.reserve(OpenMark.size() + Text.size() + CloseMark.size());
  block.append(OpenMark).append(Text).append(CloseMark);
  return SpliceBlock(Input, OpenMark, CloseMark, block, TBlockRule{});
}

} // namespace

bool FindBlock(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark, const TBlockRule& Rule,
               size_t& OpenAt, size_t& CloseAt, bool Cp932) {
  if (OpenMark.empty() || CloseMark.empty()) return false;
  size_t boundary = 0;
  const size_t open = FindMark(Text, OpenMark, 0, Cp932, boundary);
  if (open == std::string_view::npos) return false;
  size_t close;
  if (!Rule.CloseAfterOpen) {
    size_t b = 0;
    close = FindMark(Text, CloseMark, 0, Cp932, b);
    if (close == std::string_view::npos || close <= open) return false;
  } else {
    close = FindMark(Text, CloseMark, open + OpenMark.size(), Cp932, boundary);
    if (close == std::string_view::npos) return false;
    if (Rule.CloseAtLineStart) {
      for (size_t c = close; c != std::string_view::npos; c = FindMark(Text, CloseMark, c + 1, Cp932, boundary))
        if (BeginsLine(Text, c)) {
          close = c;
          break;
        }
    }
  }
  OpenAt = open;
  CloseAt = close;
  return true;
}

std::string SpliceBlock(std::string_view Bytes, std::string_view OpenMark, std::string_view CloseMark,
                        std::string_view Block, const TBlockRule& Rule) {
  bool clean = false;
  const bool cp932 = Low::FileBytesAreCp932(Bytes, &clean);
  std::string encoded;
  bool asUtf8 = false;  // a clean CP932 file becomes UTF-8 as a whole
  if (cp932 && !Low::ToCp932(Block, encoded)) {
    if (clean) {
      asUtf8 = true;
      LogLine("a CP932 text file becomes UTF-8: a block written into it holds characters CP932 has not");
    } else {
      // Bytes that are no CP932 lie around the block (another encoding, or
      // damage): they stay, and the characters CP932 has not become "?".
      size_t substituted = 0;
      Low::ToCp932(Block, encoded, &substituted);
      LogLine(std::to_string(substituted) +
              " characters that CP932 has not written as \"?\" into a text file read as CP932");
    }
  }
  auto splice = [&](std::string_view Text, std::string_view Encoded, bool InCp932) {
    size_t begin = 0, end = 0;
    PlaceOfBlock(Text, OpenMark, CloseMark, Rule, InCp932, begin, end);
    std::string out;
    out.reserve(Text.size() - (end - begin) + Encoded.size() + 2);
    out.append(Text.substr(0, begin)).append(Encoded);
    if (begin == end && Rule.NewBlockEndsLine) out.append("\r\n");
    out.append(Text.substr(end));
    return out;
  };
  if (cp932 && !asUtf8) {
    std::string out = splice(Bytes, encoded, true);
    // The old block may have held the file's only bytes that are no UTF-8;
    // when the new one's CP932 bytes happen to read as UTF-8 too, the file
    // would be read back as UTF-8 and the block as other characters. A clean
    // CP932 file then becomes UTF-8 as a whole instead.
    if (!clean || encoded == Block || Low::FileBytesAreCp932(out)) return out;
    LogLine("a CP932 text file becomes UTF-8: in CP932 it would have read back as UTF-8");
    asUtf8 = true;
  }
  if (asUtf8) return splice(Low::TextFromFileBytes(Bytes), Block, false);
  return splice(Bytes, Block, false);
}

// ---- Text between marker lines ----------------------------------------------------

void ReplaceBetweenMarkersInStream(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                                   std::ostream& Out, std::istream& In) {
  WriteStringToStream(WithBlock(ReadStreamToString(In), Text, OpenMark, CloseMark), Out);
}

namespace {

// The content of InName with its block replaced (see ReplaceBetweenMarkersToFile);
// Existed tells whether InName was there.
std::string ReplacedContent(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                            const std::string& InName, bool& Existed) {
  std::string input;
  const int e = Low::ReadWholeFile(InName, input);
  Existed = e == 0;
  if (e == ENOENT) input = std::string(OpenMark) + std::string(CloseMark);
  else if (e) throw EFileError(InName, "read", e);
  return WithBlock(input, Text, OpenMark, CloseMark);
}

// Keeps the bytes of File as Bak (an older Bak goes): a second name for the
// same file where the file system allows it, else a copy. File itself is
// never moved. Returns 0 or the errno.
int KeepBackup(const std::string& File, const std::string& Bak) {
  if (::unlink(Bak.c_str()) != 0 && errno != ENOENT) return errno;
  if (::link(File.c_str(), Bak.c_str()) == 0) return 0;
  const int e = errno;
  if (e != EPERM && e != ENOTSUP && e != EMLINK) return e;
  return CopyInto(File, Bak, true, true);
}

} // namespace

void ReplaceBetweenMarkersToFile(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                                 const std::string& OutName, const std::string& InName) {
  bool existed = false;
  WriteStringToFile(ReplacedContent(Text, OpenMark, CloseMark, InName, existed), OutName);
}

void ReplaceBetweenMarkers(std::string_view Text, const std::string& FileName, std::string_view OpenMark,
                           std::string_view CloseMark) {
  bool existed = false;
  const std::string content = ReplacedContent(Text, std::string(OpenMark) + "\r\n", std::string(CloseMark) + "\r\n",
                                              FileName, existed);
  ReplaceFileKeepingBackup(content, FileName, existed);
}

void ReplaceFileKeepingBackup(std::string_view Content, const std::string& FileName, bool Existed) {
  std::string temp = ChangeFileExt(FileName, ".$$$");
  std::string bak = ChangeFileExt(FileName, ".bak");
  // A file that already bears one of the two extensions keeps its own.
  if (temp == FileName || bak == FileName) {
    temp = FileName + ".$$$";
    bak = FileName + ".bak";
  }
  // The old bytes are kept as ".bak" first; then the new file takes the name
  // in one rename, so the name never goes missing.
  if (Existed) {
    if (int e = KeepBackup(FileName, bak)) {
      // The old file stays as it is; the new content is left beside it.
      Low::SafeWriteFile(temp, Content);
      throw EFileError(FileName, "keep the backup " + bak + " of", e);
    }
  }
  if (int e = Low::SafeWriteFile(FileName, Content)) throw EFileError(FileName, "write", e);
}

// ---- Numbered names ----------------------------------------------------------------

void SplitTrailingDigits(const std::string& Name, std::string& Head, int32_t& DigitCount, int32_t& Number) {
  size_t start = Name.size();
  while (start > 0 && Name[start - 1] >= '0' && Name[start - 1] <= '9') --start;
  const std::string digits = Name.substr(start);
  int32_t value = 0;
  if (digits.empty() || !QueldeLow::TryStrToInt(digits, value))
    throw EConvertError("'" + digits + "' is not a valid integer value");
  Head = Name.substr(0, start);
  DigitCount = static_cast<int32_t>(digits.size());
  Number = value;
}

void NextFreeNumberedName(const std::string& Folder, const std::string& Ext, const std::string& Head,
                          std::string& Result, int32_t& N, int32_t Digits) {
  const std::string folder = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  const std::string ext = !Ext.empty() && Ext.front() == '.' ? Ext.substr(1) : Ext;
  const int width = Digits < 0 ? 0 : (Digits > 64 ? 64 : Digits);
  for (int32_t n = N;; ++n) {
    char num[80];
    std::snprintf(num, sizeof num, "%0*d", width, n);
    std::string candidate = folder + Head + num + "." + ext;
    if (!Exists(candidate)) {
      Result = std::move(candidate);
      N = n == INT32_MAX ? n : n + 1;
      return;
    }
    if (n == INT32_MAX) throw EFileError(folder + Head, "find a free numbered name for", EEXIST);
  }
}

std::string CopyBesideNumbered(const std::string& FileName, const std::string& Suffix, const std::string& What) {
  const std::filesystem::path path(FileName);
  std::string copy;
  int32_t n = 1;
  NextFreeNumberedName(path.parent_path().string(), path.extension().string(), path.stem().string() + Suffix, copy,
                       n, 3);
  errno = 0;
  if (!CopyFileTo(FileName, copy, true)) {
    const int e = errno ? errno : EIO;
    throw EFileError(FileName, "keep a copy " + copy + " of " + What, e);
  }
  return copy;
}

// ---- Configuration text --------------------------------------------------------------

std::string_view ConfigLineText(std::string_view Line) {
  const size_t semi = Line.find(';');
  if (semi != std::string_view::npos) Line = Line.substr(0, semi);
  return Low::TrimBlanks(Line, true);
}

void StripConfigComments(std::string& Text) {
  std::string out;
  QueldeLow::TLineCursor lines(Text);
  for (std::string_view line; lines.Next(line);) {
    const std::string_view l = ConfigLineText(line);
    if (l.empty()) continue;
    out.append(l);
    out += "\r\n";
  }
  Text = std::move(out);
}

} // namespace QldIo
