#include "foundation/Low.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/QldIoLog.h"
#include "platform/Utf8Text.h"

namespace Low {

// ---- The random generator -------------------------------------------------

namespace {
uint32_t g_seed = 0;
inline uint32_t Step() {
  g_seed = g_seed * 134775813u + 1u;
  return g_seed;
}
} // namespace

int32_t Random(int32_t n) {
  uint64_t product = uint64_t{static_cast<uint32_t>(n)} * uint64_t{Step()};
  return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

double Random() { return static_cast<double>(Step()) * (1.0 / 4294967296.0); }

void RandomFill(double* Out, size_t N) {
  uint32_t seed = g_seed;
  for (size_t i = 0; i < N; ++i) {
    seed = seed * 134775813u + 1u;
    Out[i] = static_cast<double>(seed) * (1.0 / 4294967296.0);
  }
  g_seed = seed;
}

uint32_t RandSeed() { return g_seed; }
void ResetRandomForTests(uint32_t seed) { g_seed = seed; }

// ---- Tokens ----------------------------------------------------------------

namespace {
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
} // namespace

std::string_view NextToken(std::string_view Src, size_t& Pos, const TCharSet& Delims, bool Quotes) {
  const size_t n = Src.size();
  const char* const s = Src.data();
  if (Pos >= n) {
    Pos = n;
    return {};
  }
  size_t i = Pos;
  while (i < n && IsBlank(s[i])) ++i;
  if (i >= n) {
    Pos = i;
    return {};
  }
  size_t p = i;
  if (Quotes && s[p] == '"') {
    ++p;
    while (p < n && s[p] != '"') ++p;
    // The closing quote does not end the token; scanning goes on from it.
  }
  while (p < n && !Delims.Contains(s[p])) ++p;
  const std::string_view tok(s + i, p - i);
  if (p < n) {
    while (p < n && IsBlank(s[p])) ++p;
    if (p < n && Delims.Contains(s[p])) ++p;
    while (p < n && IsBlank(s[p])) ++p;
  }
  Pos = p;
  return tok;
}

void GetToken(std::string_view Src, size_t& Pos, const TCharSet& Delims, bool Quotes, std::string& Tok) {
  Tok.assign(NextToken(Src, Pos, Delims, Quotes));
}

void GetToken(std::string& Src, const TCharSet& Delims, bool Quotes, std::string& Tok) {
  size_t pos = 0;
  GetToken(std::string_view(Src), pos, Delims, Quotes, Tok);
  Src.erase(0, pos);
}

std::string_view Unquoted(std::string_view S) {
  if (!S.empty() && S.front() == '"' && S.back() == '"') {
    if (S.size() == 1) return {};
    return S.substr(1, S.size() - 2);
  }
  return S;
}

std::string StripQuotes(std::string_view S) { return std::string(Unquoted(S)); }

// ---- Scrambler ---------------------------------------------------------------

namespace {

// A fixed permutation of 0..93, the program's own substitution table.
constexpr std::array<uint8_t, 94> kScrambleTable = {
    57, 12, 88, 3,  70, 41, 26, 93, 8,  64, 35, 79, 19, 50, 1,  85, 30, 67, 46, 14, 91, 23, 60, 5,
    76, 38, 53, 17, 82, 44, 9,  71, 28, 59, 0,  87, 33, 65, 21, 48, 80, 11, 55, 39, 92, 6,  74, 27,
    62, 16, 84, 42, 2,  69, 31, 52, 89, 24, 77, 10, 45, 63, 36, 81, 18, 58, 7,  73, 29, 90, 47, 13,
    66, 40, 86, 22, 54, 4,  78, 34, 61, 15, 83, 49, 25, 68, 37, 56, 20, 75, 43, 32, 51, 72};

constexpr std::array<uint8_t, 94> MakeInverse() {
  std::array<uint8_t, 94> inv{};
  for (uint8_t i = 0; i < 94; ++i) inv[kScrambleTable[i]] = i;
  return inv;
}
constexpr std::array<uint8_t, 94> kUnscrambleTable = MakeInverse();

constexpr bool IsPermutation() {
  std::array<bool, 94> seen{};
  for (uint8_t v : kScrambleTable) {
    if (v >= 94 || seen[v]) return false;
    seen[v] = true;
  }
  return true;
}
static_assert(IsPermutation(), "the scramble table must be a permutation");

} // namespace

void ScrambleText(std::string_view Text, bool Decode, std::string& Result) {
  const size_t len = Text.size();
  Result.assign(Text);
  for (size_t i = 0; i < len; ++i) {
    auto c = static_cast<uint8_t>(Text[i]);
    if (c < 33 || c > 126) continue;
    const unsigned shift = static_cast<unsigned>((i * 7 + len * 3 + 11) % 94);
    unsigned out;
    if (!Decode) {
      out = kScrambleTable[(c - 33u + shift) % 94];
    } else {
      out = (kUnscrambleTable[c - 33u] + 94u - shift) % 94;
    }
    Result[i] = static_cast<char>(33 + out);
  }
}

// ---- Text ------------------------------------------------------------------

std::string UpperCase(std::string_view S) {
  std::string r(S);
  for (char& c : r) c = UpperChar(c);
  return r;
}

std::string LowerCase(std::string_view S) {
  std::string r(S);
  for (char& c : r) c = LowerChar(c);
  return r;
}

int CompareText(std::string_view A, std::string_view B) {
  const size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(UpperChar(A[i])), b = static_cast<unsigned char>(UpperChar(B[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  const char* a = A.data();
  const char* b = B.data();
  for (size_t i = 0, n = A.size(); i < n; ++i)
    if (a[i] != b[i] && UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

size_t FoldedHash(std::string_view S) {
  // Eight bytes at a time, each word made upper-case; the words are
  // multiplied independently of one another and mixed once at the end.
  const size_t n = S.size();
  uint64_t h = n * 0x9E3779B97F4A7C15u;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, S.data() + i, 8);
    h = std::rotl(h, 23) ^ (UpperWord(w) * 0xFF51AFD7ED558CCDu);
  }
  if (i < n) {
    uint64_t w = 0;
    std::memcpy(&w, S.data() + i, n - i);
    h = std::rotl(h, 23) ^ (UpperWord(w) * 0xC4CEB9FE1A85EC53u);
  }
  h *= 0xFF51AFD7ED558CCDu;
  return static_cast<size_t>(h ^ (h >> 32));
}

bool IsValidUtf8(std::string_view S) { return Utf8Text::IsValid(S); }

std::string ValidUtf8(std::string_view S) { return Utf8Text::Valid(S); }

namespace {

// S decoded as CP932; bytes that are not CP932 become U+FFFD, and Errors
// counts them (a character cut at the end is not counted).
std::string FromCp932(std::string_view S, size_t& Errors) {
  Errors = 0;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    Errors = S.size() + 1;
    return ValidUtf8(S);
  }
  std::string out;
  out.resize(S.size() * 3 + 16);
  char* in = const_cast<char*>(S.data());
  size_t inLeft = S.size();
  char* op = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(op - out.data());
      out.resize(out.size() * 2);
      op = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // A byte that is not CP932 either: keep a replacement mark and go on.
    if (errno != EINVAL) ++Errors;
    if (outLeft < 3) {
      size_t used = static_cast<size_t>(op - out.data());
      out.resize(out.size() * 2);
      op = out.data() + used;
      outLeft = out.size() - used;
    }
    *op++ = '\xEF';
    *op++ = '\xBF';
    *op++ = '\xBD';
    outLeft -= 3;
    ++in;
    --inLeft;
  }
  out.resize(static_cast<size_t>(op - out.data()));
  iconv_close(cd);
  return out;
}

} // namespace

namespace {

// How the bytes of a text file are taken: as UTF-8 (its byte-order mark and
// bad sequences aside) or as CP932. Cp932 holds the decoded text when that
// is the answer.
enum class TFileEncoding { Utf8, Utf8WithFaults, Cp932 };

TFileEncoding JudgeFileBytes(std::string_view Text, std::string* Cp932, size_t* Cp932Faults) {
  // Count the bad parts; one that runs into the end of the text is a cut
  // last character and does not count against UTF-8.
  size_t bad = 0, i = 0, badLen = 0;
  bool cut = false;
  const size_t n = Text.size();
  while ((i = Utf8Text::AsciiEnd(Text, i)) < n) {
    const auto c = static_cast<unsigned char>(Text[i]);
    const size_t len = Utf8Text::SequenceLength(Text, i, badLen);
    if (len > 0) {
      i += len;
      continue;
    }
    i += badLen;
    if (i == n && c >= 0xC2 && c <= 0xF4)
      cut = true;
    else
      ++bad;
  }
  if (bad == 0 && !cut) return TFileEncoding::Utf8;
  if (bad > 0) {
    // Bad UTF-8: the text is taken in the encoding under which it has fewer
    // faults, UTF-8 on a tie.
    size_t cp932Errors = 0;
    std::string cp932 = FromCp932(Text, cp932Errors);
    if (cp932Errors < bad) {
      if (Cp932) *Cp932 = std::move(cp932);
      if (Cp932Faults) *Cp932Faults = cp932Errors;
      return TFileEncoding::Cp932;
    }
  }
  return TFileEncoding::Utf8WithFaults;
}

// Every byte-order mark at the start: a text can hold more than one (saved
// by two editors in turn), and one kept as a character would be read as a
// mark once the text is written back, so that the first line read
// otherwise the second time.
std::string_view WithoutBom(std::string_view Bytes) {
  while (Bytes.starts_with("\xEF\xBB\xBF")) Bytes.remove_prefix(3);
  return Bytes;
}

} // namespace

void DecodeFileBytes(std::string& Bytes) {
  const std::string_view text = WithoutBom(Bytes);
  std::string cp932;
  switch (JudgeFileBytes(text, &cp932, nullptr)) {
  case TFileEncoding::Utf8:
    Bytes.erase(0, Bytes.size() - text.size());
    return;
  case TFileEncoding::Cp932:
    Bytes = std::move(cp932);
    return;
  case TFileEncoding::Utf8WithFaults:
    Bytes = ValidUtf8(text);
    return;
  }
}

bool FileBytesAreCp932(std::string_view Bytes, bool* Clean) {
  size_t faults = 0;
  const bool cp932 = JudgeFileBytes(WithoutBom(Bytes), nullptr, &faults) == TFileEncoding::Cp932;
  if (Clean) *Clean = cp932 && faults == 0;
  return cp932;
}

bool ToCp932(std::string_view Utf8, std::string& Out, size_t* Substituted) {
  Out.clear();
  if (Substituted) *Substituted = 0;
  if (Utf8.empty()) return true;
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  Out.resize(Utf8.size() + 16);  // never longer than the UTF-8 it comes from
  char* in = const_cast<char*>(Utf8.data());
  size_t inLeft = Utf8.size();
  char* op = Out.data();
  size_t outLeft = Out.size();
  bool ok = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &op, &outLeft) != static_cast<size_t>(-1)) break;
    if (!Substituted || outLeft == 0 || (errno != EILSEQ && errno != EINVAL)) {
      ok = false;
      break;
    }
    // A character CP932 has not (or a bad sequence): one "?" for it.
    size_t skip = 1;
    const auto c = static_cast<unsigned char>(*in);
    if (c >= 0xC0) {
      while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80 && skip < 4) ++skip;
    }
    in += skip;
    inLeft -= skip;
    *op++ = '?';
    --outLeft;
    ++*Substituted;
  }
  if (ok) ok = iconv(cd, nullptr, nullptr, &op, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) {
    Out.clear();
    return false;
  }
  Out.resize(static_cast<size_t>(op - Out.data()));
  return true;
}

std::string TextFromFileBytes(std::string_view Bytes) {
  std::string text(Bytes);
  DecodeFileBytes(text);
  return text;
}

// ---- Files -------------------------------------------------------------------

int CreateTempBeside(const std::string& FileName, std::string& TempName) {
  const size_t slash = FileName.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : FileName.substr(0, slash);
  if (dir.empty()) dir.assign(1, '/');
  std::string_view base = slash == std::string::npos ? std::string_view(FileName)
                                                     : std::string_view(FileName).substr(slash + 1);
  // The temporary name adds 12 bytes to the file's own: for a long name the
  // part taken from it is shortened (never inside a UTF-8 character), so the
  // temporary stays within the folder's limit on names.
  constexpr std::string_view tail = ".tmp-XXXXXX";
  constexpr size_t added = 1 + tail.size();  // the leading "." and the tail
  const long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  const size_t limit = nameMax > 0 ? static_cast<size_t>(nameMax) : 255;
  if (base.size() + added > limit) {
    size_t keep = limit > added ? limit - added : 0;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base = base.substr(0, keep);
  }
  TempName = dir;
  if (TempName.back() != '/') TempName += '/';
  TempName += '.';
  TempName += base;
  TempName += tail;
  return ::mkstemp(TempName.data());
}

namespace {

// The process's umask, read without changing it where the system tells it
// (changing it, even for a moment, would race with files made meanwhile).
mode_t ReadUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

} // namespace

uint32_t UsualFileMode() {
  static const mode_t mask = ReadUmask();  // read once: the program never changes it
  return 0666 & ~mask;
}

int SafeWriteFile(const std::string& FileName, std::string_view Data, bool Sync) {
  std::string tmpl;
  const int fd = CreateTempBeside(FileName, tmpl);
  if (fd < 0) return errno ? errno : EIO;
  int err = 0;
  const char* p = Data.data();
  size_t left = Data.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (!err && Sync && ::fsync(fd) != 0) err = errno;
  // Keep the permission bits of the file being replaced, else the usual ones.
  struct stat st {};
  const bool replaces = ::stat(FileName.c_str(), &st) == 0;
  const mode_t mode = replaces ? (st.st_mode & 07777) : UsualFileMode();
  if (!err) ::fchmod(fd, mode);
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmpl.c_str(), FileName.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmpl.c_str());
    return err;
  }
  // The new bytes are in place under the name; a crash must not bring the
  // old name entry back (nor lose both).
  if (replaces && Sync) SyncFolderOf(FileName);
  return 0;
}

int SyncFolderOf(const std::string& FileName) {
  const size_t slash = FileName.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : FileName.substr(0, slash);
  if (dir.empty()) dir.assign(1, '/');
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err == EINVAL ? 0 : err;
}

namespace {

int Refuse(const std::string& FileName, const char* Why, int Code) {
  QldIo::LogLine(std::string(Why) + ": " + FileName);
  return Code;
}

} // namespace

int OpenRegularFile(const std::string& FileName, int64_t& Size) {
  // A FIFO or a device is refused before it is opened, and the open never
  // waits (a FIFO swapped in meanwhile is caught by the second look).
  struct stat st {};
  int err = 0;
  int fd = -1;
  if (::stat(FileName.c_str(), &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = Refuse(FileName, "not a regular file, not read", EINVAL);
  } else if ((fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    err = errno;
  } else if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = Refuse(FileName, "not a regular file, not read", EINVAL);
  }
  if (err) {
    if (fd >= 0) ::close(fd);
    errno = err;
    return -1;
  }
  Size = st.st_size;
  return fd;
}

TFileReader::TFileReader(const std::string& FileName, int64_t MaxBytes) : FName(FileName), FMaxBytes(MaxBytes) {
  FFd = OpenRegularFile(FileName, FSize);
  if (FFd < 0) {
    FError = errno;
  } else if (FSize > MaxBytes) {
    FError = Refuse(FileName, "file too big to read", EFBIG);
    ::close(FFd);
    FFd = -1;
  }
}

TFileReader::~TFileReader() {
  if (FFd >= 0) ::close(FFd);
}

int64_t TFileReader::Read(void* Buffer, size_t Count) {
  size_t got = 0;
  while (got < Count) {
    const ssize_t r = ::read(FFd, static_cast<char*>(Buffer) + got, Count - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

int64_t TFileReader::ReadAt(int64_t Offset, void* Buffer, size_t Count) const {
  size_t got = 0;
  while (got < Count) {
    const off_t at = static_cast<off_t>(Offset) + static_cast<off_t>(got);
    const ssize_t r = ::pread(FFd, static_cast<char*>(Buffer) + got, Count - got, at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

int TFileReader::ReadRest(std::string& Bytes) {
  if (FError) return FError;
  std::string out;
  out.reserve(static_cast<size_t>(FSize));
  char buf[65536];
  for (;;) {
    const int64_t r = Read(buf, sizeof buf);
    if (r < 0) return errno;
    if (r == 0) break;
    // The file may grow while it is read.
    if (static_cast<int64_t>(out.size()) + r > FMaxBytes) return Refuse(FName, "file too big to read", EFBIG);
    out.append(buf, static_cast<size_t>(r));
    // A short read met the end already: no second look at it.
    if (r < static_cast<int64_t>(sizeof buf)) break;
  }
  Bytes = std::move(out);
  return 0;
}

int ReadWholeFile(const std::string& FileName, std::string& Bytes, int64_t MaxBytes) {
  TFileReader file(FileName, MaxBytes);
  return file.ReadRest(Bytes);
}

} // namespace Low
