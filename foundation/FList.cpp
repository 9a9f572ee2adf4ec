#include "foundation/FList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "foundation/Low.h"

namespace FList {

bool MatchesMask(std::string_view Name, std::string_view Mask) {
  if (Mask == "*.*" || Mask == "*") return true;
  // Greedy match with one back-tracking point: the last "*" seen.
  size_t n = 0, m = 0;
  size_t starM = std::string_view::npos, starN = 0;
  while (n < Name.size()) {
    if (m < Mask.size() && Mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < Mask.size() && (Mask[m] == '?' || Low::UpperChar(Mask[m]) == Low::UpperChar(Name[n]))) {
      ++m;
      ++n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < Mask.size() && Mask[m] == '*') ++m;
  return m == Mask.size();
}

int32_t PackDosTime(std::time_t T) {
  std::tm tm{};
  if (!localtime_r(&T, &tm)) return 0;
  const int year = tm.tm_year + 1900;
  if (year < 1980) return (1 << 21) | (1 << 16);                                  // 1980-01-01 00:00:00
  if (year > 2107) return static_cast<int32_t>(0xFF9FBF7Du);                      // 2107-12-31 23:59:58
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(tm.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(tm.tm_mday);
  const uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
                        static_cast<uint32_t>((tm.tm_sec > 59 ? 59 : tm.tm_sec) / 2);
  return static_cast<int32_t>((date << 16) | time);
}

} // namespace FList

namespace {

int32_t KindBits(mode_t Mode) {
  if (S_ISDIR(Mode)) return FList::faDirectory;
  if (S_ISREG(Mode)) return FList::faArchive;
  return FList::faSysFile;
}

bool IsHiddenName(std::string_view Name) { return Name.size() > 1 && Name[0] == '.' && Name != ".."; }

// The time, size and attributes of the entry Name of the folder DirFd (or of
// the path Name with AT_FDCWD), links followed (a dangling link is described
// by the link). False when the entry has gone.
bool Describe(int DirFd, const char* Path, std::string_view Name, TInfo& Info) {
  struct stat st {};
  if (::fstatat(DirFd, Path, &st, 0) != 0 && ::fstatat(DirFd, Path, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  int32_t attr = KindBits(st.st_mode);
  if (IsHiddenName(Name)) attr |= FList::faHidden;
  if (!(st.st_mode & S_IWUSR)) attr |= FList::faReadOnly;
  Info.Attr = attr;
  Info.Size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu));
  Info.Time = FList::PackDosTime(st.st_mtim.tv_sec);
  return true;
}

// The attribute bits that the name and the listed entry type tell (all but
// read-only); -1 when the type is not listed and the file must be asked.
int32_t QuickBits(std::string_view Name, unsigned char Type) {
  const int32_t hidden = IsHiddenName(Name) ? FList::faHidden : 0;
  switch (Type) {
  case DT_DIR:
    return hidden | FList::faDirectory;
  case DT_REG:
    return hidden | FList::faArchive;
  case DT_UNKNOWN:
  case DT_LNK:
    return -1;
  default:
    return hidden | FList::faSysFile;
  }
}

constexpr int32_t kExcludable = FList::faHidden | FList::faSysFile | FList::faVolumeID | FList::faDirectory;

// Eight bytes with the ASCII lower-case letters made upper case, every other
// byte (UTF-8 included) kept: each byte's low seven bits are tested against
// 'a' and 'z' through the carry into its top bit.
inline uint64_t UpperWord(uint64_t X) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kTops = kOnes * 0x80;
  const uint64_t low = X & ~kTops;
  const uint64_t fromA = low + kOnes * (0x80 - 'a');      // top bit: at least 'a'
  const uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);  // top bit: beyond 'z'
  const uint64_t lower = fromA & ~pastZ & ~X & kTops;
  return X - (lower >> 2);  // 0x20 off each lower-case letter
}

// The first eight of the Count bytes at P as a little-endian word, zeros
// past Count.
inline uint64_t LoadWord(const char* P, size_t Count) {
  static_assert(std::endian::native == std::endian::little, "names are read as little-endian words");
  uint64_t w = 0;
  std::memcpy(&w, P, Count < 8 ? Count : 8);
  return w;
}

// The first eight bytes of a name, folded, as a number whose order is the
// order of Low::CompareText on those bytes (a shorter name ends in zeros, and
// names hold no zero byte).
inline uint64_t FoldedKey(const char* Name, size_t Length) {
  return __builtin_bswap64(UpperWord(LoadWord(Name, Length)));
}

// The order of Low::CompareText (ASCII letters folded, bytes unsigned, a
// prefix first), eight bytes at a time.
int FoldedCompare(const char* A, const char* B, size_t LA, size_t LB) {
  const size_t n = LA < LB ? LA : LB;
  for (size_t i = 0; i < n; i += 8) {
    const uint64_t a = FoldedKey(A + i, n - i), b = FoldedKey(B + i, n - i);
    if (a != b) return a < b ? -1 : 1;
  }
  if (LA == LB) return 0;
  return LA < LB ? -1 : 1;
}

// The length of the longest common start of two names, letters folded.
size_t FoldedPrefix(const char* A, const char* B, size_t LA, size_t LB) {
  const size_t n = LA < LB ? LA : LB;
  for (size_t i = 0; i < n; i += 8) {
    const uint64_t diff = FoldedKey(A + i, n - i) ^ FoldedKey(B + i, n - i);
    if (diff != 0) return std::min(n, i + static_cast<size_t>(__builtin_clzll(diff) / 8));
  }
  return n;
}

// A mask made ready for many names: every name, a fixed ending after one
// leading "*" (the usual "*.jpg"), or the general wildcard match.
class TCompiledMask {
public:
  explicit TCompiledMask(const std::string& Mask) : FMask(Mask) {
    if (Mask == "*" || Mask == "*.*") {
      FKind = Kind::All;
    } else if (Mask.size() > 1 && Mask[0] == '*' && Mask.find_first_of("*?", 1) == std::string::npos) {
      FKind = Kind::Ending;
      FEnding = Low::UpperCase(std::string_view(Mask).substr(1));
      if (FEnding.size() <= 8) {
        uint64_t word = 0;
        std::memcpy(&word, FEnding.data(), FEnding.size());
        FEndWord = word;
      }
    }
  }
  bool Matches(std::string_view Name) const {
    switch (FKind) {
    case Kind::All:
      return true;
    case Kind::Ending: {
      const size_t n = FEnding.size();
      if (Name.size() < n) return false;
      if (n <= 8 && Name.size() >= 8)  // the last eight bytes, folded in one step
        return UpperWord(LoadWord(Name.data() + Name.size() - 8, 8)) >> (8 * (8 - n)) == FEndWord;
      // Indexed from the ending's first byte: no pointer before the name.
      const size_t from = Name.size() - n;
      for (size_t i = 0; i < n; ++i)
        if (Low::UpperChar(Name[from + i]) != FEnding[i]) return false;
      return true;
    }
    default:
      return FList::MatchesMask(Name, FMask);
    }
  }

private:
  enum class Kind : uint8_t { All, Ending, General };
  Kind FKind = Kind::General;
  std::string FMask;
  std::string FEnding;
  uint64_t FEndWord = 0;  // an ending of up to eight bytes as a little-endian word
};

enum class TVerdict : uint8_t { Listed, Dropped };

// One accepted entry; its name lives in the scan's name store.
struct TEntry {
  uint32_t Offset = 0;
  uint32_t Length = 0;
  bool Known = false;  // Info has been read from the file
  TInfo Info;
};

// One line of the list before sorting: the entry and its sort key.
struct TListed {
  uint64_t Key = 0;
  uint32_t Entry = 0;
};

// Sorts the lines by key, byte by byte from the lowest (a stable radix sort
// that skips the bytes all keys share); then each run of equal keys by Tie.
template <class F>
void SortByKey(std::vector<TListed>& Lines, F&& Tie) {
  const size_t n = Lines.size();
  std::array<std::array<uint32_t, 256>, 8> counts{};
  for (const TListed& l : Lines)
    for (unsigned b = 0; b < 8; ++b) ++counts[b][(l.Key >> (8 * b)) & 0xFF];
  std::vector<TListed> spare(n);
  TListed* from = Lines.data();
  TListed* to = spare.data();
  for (unsigned b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& at = counts[b];
    if (at[(from[0].Key >> (8 * b)) & 0xFF] == n) continue;  // one value for all
    uint32_t sum = 0;
    for (uint32_t& c : at) sum += std::exchange(c, sum);
    for (size_t i = 0; i < n; ++i) to[at[(from[i].Key >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != Lines.data()) std::copy(from, from + n, Lines.data());
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && Lines[j].Key == Lines[i].Key) ++j;
    if (j - i > 1) std::sort(Lines.begin() + static_cast<ptrdiff_t>(i), Lines.begin() + static_cast<ptrdiff_t>(j), Tie);
    i = j;
  }
}

// Whether the search delivers the entry Name (of the listed Type) and the
// wanted attributes take it, asking the file only when the name and the type
// cannot tell.
TVerdict Judge(int DirFd, const char* Name, unsigned char Type, TEntry& E, int32_t AttrMask, bool Normal) {
  const std::string_view name(Name, E.Length);
  int32_t bits = QuickBits(name, Type);
  if (bits < 0) {
    if (!Describe(DirFd, Name, name, E.Info)) return TVerdict::Dropped;
    E.Known = true;
    bits = E.Info.Attr;
  }
  if (bits & kExcludable & ~AttrMask) return TVerdict::Dropped;  // not delivered by the search
  if (Normal || (bits & AttrMask)) return TVerdict::Listed;
  if (!E.Known && (AttrMask & FList::faReadOnly)) {
    if (!Describe(DirFd, Name, name, E.Info)) return TVerdict::Dropped;
    E.Known = true;
    if (E.Info.Attr & AttrMask) return TVerdict::Listed;
  }
  return TVerdict::Dropped;
}

} // namespace

void TFileList::SetDirectory(const std::string& Value) {
  if (Value == FDirectory) return;
  FDirectory = Value;
  DoDirChange();
}

void TFileList::SetFileType(TFileType Value) {
  if (!(Value == FFileType)) FFileType = Value;
}

void TFileList::DoChange() {
  if (OnChange) OnChange(*this);
}

void TFileList::DoDirChange() {
  if (OnDirChange) OnDirChange(*this);
}

const TInfo& TFileList::Info(size_t Index) const {
  TInfo& info = FInfos.at(Index);
  if (!FKnown[Index]) {
    FKnown[Index] = 1;
    const std::string path = FScanned + (FScanned.back() == '/' ? "" : "/") + FItems[Index];
    if (!Describe(AT_FDCWD, path.c_str(), FItems[Index], info)) info = TInfo{};
  }
  return info;
}

void TFileList::Update() {
  FItems.clear();
  FInfos.clear();
  FKnown.clear();
  FScanned = FDirectory.empty() ? "/" : FDirectory;
  if (FFileType.Empty() || Masks.empty()) return;
  const int32_t attrMask = FFileType.Bits();
  const bool normal = FFileType.Contains(TFileAttr::ftNormal);

  // One pass over the folder: each entry is tried against every mask and
  // kept once for each mask it matches.
  DIR* dir = ::opendir(FScanned.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  std::vector<TCompiledMask> masks;
  masks.reserve(Masks.size());
  for (const std::string& text : Masks) masks.emplace_back(text);
  std::string names;  // the accepted names, back to back
  std::vector<TEntry> entries;
  std::vector<TListed> listed;
  size_t shared = 0;  // the start that every accepted name shares, letters folded
  while (const dirent* d = ::readdir(dir)) {
    const size_t length = std::strlen(d->d_name);
    const std::string_view name(d->d_name, length);
    uint32_t hits = 0;
    for (const TCompiledMask& mask : masks) hits += mask.Matches(name) ? 1 : 0;
    if (hits == 0) continue;
    TEntry e;
    e.Offset = static_cast<uint32_t>(names.size());
    e.Length = static_cast<uint32_t>(length);
    if (Judge(dirFd, d->d_name, d->d_type, e, attrMask, normal) != TVerdict::Listed) continue;
    shared = entries.empty() ? length : FoldedPrefix(names.data(), d->d_name, shared, length);
    names.append(name);
    listed.insert(listed.end(), hits, TListed{0, static_cast<uint32_t>(entries.size())});
    entries.push_back(e);
  }
  ::closedir(dir);

  // Without regard to case (as Low::CompareText orders), then by the exact
  // bytes, so the order never depends on the folder's own order. The keys
  // start after the part that every name shares.
  const char* store = names.data();
  for (TListed& l : listed) {
    const TEntry& e = entries[l.Entry];
    l.Key = FoldedKey(store + e.Offset + shared, e.Length - shared);
  }
  if (!listed.empty()) SortByKey(listed, [store, shared, &entries](const TListed& A, const TListed& B) {
    const TEntry& a = entries[A.Entry];
    const TEntry& b = entries[B.Entry];
    const int c = FoldedCompare(store + a.Offset + shared, store + b.Offset + shared, a.Length - shared,
                                b.Length - shared);
    if (c != 0) return c < 0;
    return std::string_view(store + a.Offset, a.Length) < std::string_view(store + b.Offset, b.Length);
  });
  FItems.reserve(listed.size());
  FInfos.reserve(listed.size());
  FKnown.reserve(listed.size());
  for (const TListed& l : listed) {
    const TEntry& e = entries[l.Entry];
    FItems.emplace_back(names.data() + e.Offset, e.Length);
    FInfos.push_back(e.Info);
    FKnown.push_back(e.Known ? 1 : 0);
  }
}
