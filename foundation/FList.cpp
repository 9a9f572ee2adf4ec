#include "foundation/FList.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A mask made ready for many names: every name, a fixed ending after one
// leading "*" (the usual "*.jpg"), or the general wildcard match.
class TCompiledMask {
public:
  explicit TCompiledMask(const std::string& Mask) : Mask_(Mask) {
    if (Mask == "*" || Mask == "*.*") {
      Kind_ = Kind::All;
    } else if (Mask.size() > 1 && Mask[0] == '*' && Mask.find_first_of("*?", 1) == std::string::npos) {
      Kind_ = Kind::Ending;
      Ending_ = Low::UpperCase(std::string_view(Mask).substr(1));
    }
  }
  bool Matches(std::string_view Name) const {
    switch (Kind_) {
    case Kind::All:
      return true;
    case Kind::Ending: {
      if (Name.size() < Ending_.size()) return false;
      const char* p = Name.data() + (Name.size() - Ending_.size());
      for (size_t i = 0; i < Ending_.size(); ++i) {
        const char c = p[i];
        if (Low::UpperChar(c) != Ending_[i]) return false;
      }
      return true;
    }
    default:
      return FList::MatchesMask(Name, Mask_);
    }
  }

private:
  enum class Kind : uint8_t { All, Ending, General };
  Kind Kind_ = Kind::General;
  std::string Mask_;
  std::string Ending_;
};

enum class TVerdict : uint8_t { Unknown, Listed, Dropped };

// One folder entry; its name lives in the scan's name store (NUL-terminated).
struct TEntry {
  uint32_t Offset = 0;
  uint32_t Length = 0;
  unsigned char Type = DT_UNKNOWN;
  TVerdict Verdict = TVerdict::Unknown;
  bool Known = false;  // Info has been read from the file
  TInfo Info;
};

// Whether the search delivers the entry and the wanted attributes take it,
// asking the file only when the name and listed type cannot tell.
TVerdict Judge(int DirFd, const char* Name, TEntry& E, int32_t AttrMask, bool Normal) {
  const std::string_view name(Name, E.Length);
  int32_t bits = QuickBits(name, E.Type);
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
  if (Value == Directory_) return;
  Directory_ = Value;
  DoDirChange();
}

void TFileList::SetFileType(TFileType Value) {
  if (!(Value == FileType_)) FileType_ = Value;
}

void TFileList::DoChange() {
  if (OnChange) OnChange(*this);
}

void TFileList::DoDirChange() {
  if (OnDirChange) OnDirChange(*this);
}

const TInfo& TFileList::Info(size_t Index) const {
  TInfo& info = Infos_.at(Index);
  if (!Known_[Index]) {
    Known_[Index] = 1;
    const std::string path = Scanned_ + (Scanned_.back() == '/' ? "" : "/") + Items_[Index];
    if (!Describe(AT_FDCWD, path.c_str(), Items_[Index], info)) info = TInfo{};
  }
  return info;
}

void TFileList::Update() {
  Items_.clear();
  Infos_.clear();
  Known_.clear();
  Scanned_ = Directory_.empty() ? "/" : Directory_;
  if (FileType_.Empty() || Masks.empty()) return;
  const int32_t attrMask = FileType_.Bits();
  const bool normal = FileType_.Contains(TFileAttr::ftNormal);

  // The folder is read once; each mask is then a search over its entries.
  DIR* dir = ::opendir(Scanned_.c_str());
  if (!dir) return;
  std::string names;   // every name, each followed by a NUL
  std::vector<TEntry> entries;
  while (const dirent* d = ::readdir(dir)) {
    TEntry e;
    e.Offset = static_cast<uint32_t>(names.size());
    e.Length = static_cast<uint32_t>(std::strlen(d->d_name));
    e.Type = d->d_type;
    names.append(d->d_name, e.Length + 1);
    entries.push_back(e);
  }
  const int dirFd = ::dirfd(dir);

  std::vector<uint32_t> listed;  // entry numbers, once per mask that took them
  for (const std::string& text : Masks) {
    const TCompiledMask mask(text);
    for (uint32_t i = 0; i < entries.size(); ++i) {
      TEntry& e = entries[i];
      const char* name = names.data() + e.Offset;
      if (!mask.Matches(std::string_view(name, e.Length))) continue;
      if (e.Verdict == TVerdict::Unknown) e.Verdict = Judge(dirFd, name, e, attrMask, normal);
      if (e.Verdict == TVerdict::Listed) listed.push_back(i);
    }
  }
  ::closedir(dir);

  // Without regard to case (as Low::CompareText orders), then by the exact
  // bytes, so the order never depends on the folder's own order.
  const std::string keys = Low::UpperCase(names);
  std::sort(listed.begin(), listed.end(), [&](uint32_t A, uint32_t B) {
    const TEntry& a = entries[A];
    const TEntry& b = entries[B];
    const std::string_view ka(keys.data() + a.Offset, a.Length), kb(keys.data() + b.Offset, b.Length);
    const int c = ka.compare(kb);
    if (c != 0) return c < 0;
    return std::string_view(names.data() + a.Offset, a.Length) < std::string_view(names.data() + b.Offset, b.Length);
  });
  Items_.reserve(listed.size());
  Infos_.reserve(listed.size());
  Known_.reserve(listed.size());
  for (uint32_t i : listed) {
    const TEntry& e = entries[i];
    Items_.emplace_back(names.data() + e.Offset, e.Length);
    Infos_.push_back(e.Info);
    Known_.push_back(e.Known ? 1 : 0);
  }
}
