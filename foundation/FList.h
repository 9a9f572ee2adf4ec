#pragma once
// The folder scanner: the entries of one folder that match any of several
// wildcard masks and carry chosen attributes, sorted by name without regard
// to case, each with its time, size and attribute bits.
//
// Attributes on this system: a folder is a directory (16); a regular file is
// an archive file (32); other kinds of entries (devices, pipes, sockets) are
// system entries (4); a name that begins with "." (other than "." and "..")
// is hidden (2); an entry without the owner's write bit is read-only (1).
// There are no volume labels (8).

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum class TFileAttr : uint8_t { ftReadOnly, ftHidden, ftSystem, ftVolumeID, ftDirectory, ftArchive, ftNormal };

// A set of TFileAttr; each member is the bit 2 to the power of its ordinal.
class TFileType {
public:
  constexpr TFileType() = default;
  constexpr TFileType(std::initializer_list<TFileAttr> Attrs) {
    for (TFileAttr a : Attrs) Include(a);
  }
  constexpr bool Contains(TFileAttr A) const { return (FBits >> static_cast<unsigned>(A)) & 1u; }
  constexpr TFileType& Include(TFileAttr A) {
    FBits = static_cast<uint8_t>(FBits | (1u << static_cast<unsigned>(A)));
    return *this;
  }
  constexpr TFileType& Exclude(TFileAttr A) {
    FBits = static_cast<uint8_t>(FBits & ~(1u << static_cast<unsigned>(A)));
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  // The search-attribute mask: the sum of the members' bits.
  constexpr int32_t Bits() const { return FBits; }
  friend constexpr bool operator==(TFileType A, TFileType B) { return A.FBits == B.FBits; }

private:
  uint8_t FBits = 0;
};

// One listed entry: last-write time (packed DOS date and time, local time),
// size (the low 32 bits) and attribute bits.
struct TInfo {
  int32_t Time = 0;
  int32_t Size = 0;
  int32_t Attr = 0;
};

class TFileList {
public:
  TFileList() = default;
  virtual ~TFileList() = default;

  // The folder to search.
  const std::string& Directory() const { return FDirectory; }
  // Stores a different folder (exact comparison) and calls DoDirChange; does
  // not rescan.
  void SetDirectory(const std::string& Value);
  // The wanted attributes; [ftNormal] at first.
  TFileType FileType() const { return FFileType; }
  void SetFileType(TFileType Value);

  // The wildcard masks ("*" and "?", without regard to case; "*.*" is every
  // name). Callers fill the list directly.
  std::vector<std::string> Masks;
  // After Update: the name (no folder part) of each accepted entry, once
  // per mask it matched, sorted by name.
  const std::vector<std::string>& Items() const { return FItems; }
  // The time, size and attributes of Items()[Index]. Only what the filter
  // needs is read during Update; the rest is read from the file on the first
  // request (all zero when it has gone by then).
  const TInfo& Info(size_t Index) const;

  std::function<void(TFileList& Sender)> OnChange;
  std::function<void(TFileList& Sender)> OnDirChange;

  // Searches the folder again, replacing the whole list. For each mask in
  // turn, every matching entry is delivered except hidden, system and
  // directory entries whose bit is not among the wanted attributes; a
  // delivered entry is listed when the wanted attributes hold ftNormal or
  // share a bit with the entry's. An entry that matches two masks is listed
  // twice; "." and ".." are listed like other folders. A missing folder, an
  // empty FileType or no masks give an empty list.
  void Update();

protected:
  // Calls OnChange (no operation of the scanner itself does).
  virtual void DoChange();
  // Calls OnDirChange.
  virtual void DoDirChange();

private:
  std::string FDirectory;
  TFileType FFileType{TFileAttr::ftNormal};
  std::vector<std::string> FItems;
  std::string FScanned;  // the folder of the last Update
  mutable std::vector<TInfo> FInfos;
  mutable std::vector<uint8_t> FKnown;
};

namespace FList {

constexpr int32_t faReadOnly = 1;
constexpr int32_t faHidden = 2;
constexpr int32_t faSysFile = 4;
constexpr int32_t faVolumeID = 8;
constexpr int32_t faDirectory = 16;
constexpr int32_t faArchive = 32;

// Wildcard match of a whole name: "*" any run, "?" one character, ASCII
// letters without regard to case; "*.*" matches every name.
bool MatchesMask(std::string_view Name, std::string_view Mask);
// The packed DOS date and time of T in local time; times before 1980 or
// after 2107 are clamped to the first or last time that can be packed.
int32_t PackDosTime(std::time_t T);

} // namespace FList
