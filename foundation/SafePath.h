#pragma once
// Paths that come from outside (file statements of layouts and board files,
// leaf ids of a remote graph, template names, script targets) stay inside the
// folder they belong to. A stored relative path is accepted only when it is
// not absolute, names no ".." segment, and no symbolic link on its way leads
// out of the folder; every refusal is written to the daily log.

#include <memory>
#include <string>
#include <string_view>

namespace SafePath {

// While one lives on its thread, ResolveInside and IsSafeRelative remember
// which entries of the folders they look into are symbolic links, so that
// the many stored paths of one load (a layout names every picture of its
// folder) cost one read of each folder rather than an lstat per path. A
// folder is read once it has been looked into a few times; the names of its
// links are kept (dangling ones too), and every other name needs no call to
// the system; its other names too, up to a limit, for Find. A folder that cannot be read is checked name by name, as
// without a cache. What a folder held is taken as it was when it was read,
// so a cache lives for one load and is dropped at its end. Scopes nest; the
// innermost one is used.
class TFolderCache {
public:
  // Active at once unless told otherwise (a load made in steps keeps one
  // idle cache for all of them and makes it active in each; see TResume).
  explicit TFolderCache(bool Activate = true);
  ~TFolderCache();
  TFolderCache(const TFolderCache&) = delete;
  TFolderCache& operator=(const TFolderCache&) = delete;

  // The innermost live cache of this thread; nil when none.
  static TFolderCache* Active();

  // What a name inside a folder is, as far as the checks care.
  enum class TEntry { Missing, Link, Other };
  // Name (one element, no "/") in Folder (ending in "/"): from the folder's
  // listing when it has been read, else from an lstat.
  TEntry Lookup(const std::string& Folder, std::string_view Name);
  // Lookup, and also whether the name is there at all: the listing of a
  // folder that is read keeps every name too, unless there are more than a
  // cache keeps (such a folder answers from an lstat). For the loads that
  // look for many files that mostly are not there (side texts) or are
  // (every picture of a layout).
  TEntry Find(const std::string& Folder, std::string_view Name);

  // Makes an idle cache the innermost one while it lives.
  class TResume {
  public:
    explicit TResume(TFolderCache& Cache);
    ~TResume();
    TResume(const TResume&) = delete;
    TResume& operator=(const TResume&) = delete;

  private:
    TFolderCache& FCache;
  };

private:
  void Activate();
  void Deactivate() noexcept;

  struct TState;
  std::unique_ptr<TState> FState;
  TFolderCache* FOuter = nullptr;
  bool FActive = false;
};

// Joins Folder and the stored relative path Rel ("\" read as "/", except
// that a path whose "\" are taken as part of its names wins when it names
// something that is there; empty and "." segments dropped) into Full, when the result stays strictly inside
// Folder (an empty Folder stands for the current folder, and Full is then
// the cleaned relative path). Refused: an empty path, a NUL byte, a leading
// "/" or "\", a drive letter followed by a separator or by nothing ("c:",
// "c:\x"; "c:x" is an ordinary name here), a ".." segment, or a path whose
// resolved target lies outside the resolved Folder. Resolving follows every
// symbolic link, also one whose target does not exist yet: a file made
// through it would land at that target. On refusal Full is left alone, a log line
// "path refused (What): Rel" is written, and the result is false.
bool ResolveInside(std::string_view Folder, std::string_view Rel, std::string& Full, std::string_view What);

// Whether Rel begins with a drive letter: a letter and ":" followed by a
// separator or by nothing ("c:", "c:\x"). Such paths are refused; "c:x" is
// an ordinary name here, and a writer puts "./" before a name that would
// read as a drive ("./c:/x").
bool StartsWithDrive(std::string_view Rel);

// The same checks without joining or logging: whether Rel may be used.
bool IsSafeRelative(std::string_view Folder, std::string_view Rel);

// Whether the path Path (absolute, or relative to the current folder) lies
// strictly inside Folder once every symbolic link on the way of either is
// followed (dangling ones too) and ".." is applied. No log line.
bool LiesInside(std::string_view Folder, std::string_view Path);

// The longest plain file name, in bytes (the common NAME_MAX).
inline constexpr size_t MaxNameBytes = 255;

// Whether Name may stand as one file name inside a folder as it is: not
// empty, not "." or "..", at most MaxNameBytes bytes, and holding no "/",
// "\", NUL or other control character (bytes below 32 and DEL). No log line.
bool IsPlainFileName(std::string_view Name);

} // namespace SafePath
