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
#include <vector>

#include "foundation/Low.h"

// A file step that failed: which file, what was being done, and the errno.
class EFileError : public EInOutError {
public:
  EFileError(const std::string& FileName, const std::string& Action, int Code);
  const std::string& FileName() const { return FFileName; }
  int Code() const { return FCode; }

private:
  std::string FFileName;
  int FCode = 0;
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
// is raised at once. Callers usually pass 100 and 500. Sync as
// Low::SafeWriteFile's.
void WriteStringToFileRetry(std::string_view S, const std::string& FileName, int32_t MaxRetries = 100,
                            int32_t DelayMs = 500, bool Sync = true);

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

// ---- What lies at a path ------------------------------------------------------

// What a path names, by one rule for links: a link counts as what it leads
// to, and a link that leads nowhere (or cannot be followed) as a file, for
// it holds its name and goes to the trash like one.
enum class TPathKind : uint8_t {
  Nothing,  // no such name (ENOENT, ENOTDIR)
  File,     // anything that is no folder
  Folder,
  Unknown,  // the path cannot be looked at (EACCES, EIO...): something may be there
};
TPathKind KindAt(const std::string& Path);
// A File or a Folder lies there.
inline bool Occupied(TPathKind Kind) { return Kind == TPathKind::File || Kind == TPathKind::Folder; }

// ---- Folders -------------------------------------------------------------------

// Creates the folder part of FileName with all missing parents (also when
// another thread or program makes them at the same time). Raises EFileError
// when a folder cannot be made.
void ForceFileFolder(const std::string& FileName);


// ---- Copies, moves and the trash -------------------------------------------------

// Copies Src's bytes into a new Dst (a fresh file: the time of the copy, the
// usual permission bits), replacing an existing Dst only once the copy is
// complete. A read-only Dst is refused. Raises EFileError. Without Sync the
// copy does not wait for the disk (Low::SafeWriteFile's Sync): for output
// that can be made again (web pages).
void CopyFileByStream(const std::string& Src, const std::string& Dst, bool Sync = true);
// Copies Src to Dst keeping its modification time and permission bits; with
// FailIfExists an existing Dst is left alone and the result is false. An
// existing Dst is replaced only once the copy is complete; a read-only Dst is
// refused. False on any failure.
bool CopyFileTo(const std::string& Src, const std::string& Dst, bool FailIfExists);
// Renames or moves Src to Dst, also across file systems (a file is then
// copied, the copy's folder flushed, and only then the original removed).
// False when Dst exists or the move fails; Src then stays where it was.
bool MoveFileTo(const std::string& Src, const std::string& Dst);
// Moves a file or folder to the desktop trash, silently. False when that
// fails; the file then stays where it was (never deleted instead).
bool DeleteToRecycleBin(const std::string& FileName);
// The same for many files at once, far faster than one by one: for each
// name, whether it went.
std::vector<bool> DeleteAllToRecycleBin(const std::vector<std::string>& FileNames);

// ---- Times, sizes and the read-only state ---------------------------------------

// True when B's modification time is not earlier than A's, and also when
// either file does not exist.
bool IsNewer(const std::string& A, const std::string& B);
// The file's size; 0 when there is no such file (or it is a folder).
int64_t FileSizeOf(const std::string& FileName);
// When the file exists and is read-only (no write bit for its owner), gives
// the owner the write bit. False when the file stays read-only.
bool ClearReadOnly(const std::string& FileName);

// ---- Names ---------------------------------------------------------------------

// The file's extension with its dot ("" when none; the dot that starts a
// hidden name such as ".profile" does not start an extension).
std::string ExtractFileExt(const std::string& FileName);
// The file's name without its folder.
std::string ExtractFileName(const std::string& FileName);
// FileName with its extension replaced by Ext (which brings its own dot).
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);
// Folder of FileName (with its "/", when there is one) + Prefix + the bare
// name without extension + Suffix + the extension.
std::string ComposeFileName(const std::string& FileName, const std::string& Prefix, const std::string& Suffix);
// Folder as one spelling for comparing and storing: absolute (a relative
// path is taken from the current folder), "." and ".." segments and doubled
// "/" resolved by the text alone (links are not followed), without a
// trailing "/" (the root stays "/"). Empty stays empty.
std::string NormalFolderPath(const std::string& Folder);

// ---- Blocks inside a user's file -----------------------------------------------------
// A block is the text from an open marker to a close marker (both plain
// ASCII substrings) inside a file whose other text belongs to the user. The
// rule says which markers make the block and where a new block goes in a
// text that has none; readers and the writer of one kind of block share it.

struct TBlockRule {
  // The block ends at the first close marker after the open marker; without
  // this, at the first close marker of the text, and a close marker before
  // the first open marker means there is no block.
  bool CloseAfterOpen = false;
  // Of the close markers after the open marker, the first one that begins a
  // line (after blanks) ends the block, so a value that holds the marker
  // inside a line never does; without such a line, the first one.
  bool CloseAtLineStart = false;
  // Where a new block goes in a text without a block. Whatever the choice,
  // a text that holds no marker gets it after all of the text.
  enum class TNew : uint8_t {
    AtEnd,              // after all of the text
    BeforeStrayMarker,  // in front of the first marker (where a reader meets it first)
    FirstWhenStray,     // in front of all of the text when it holds a marker
  };
  TNew NewBlock = TNew::AtEnd;
  // A new block (in a text that had none) is followed by CR LF.
  bool NewBlockEndsLine = false;
};

// Where the block of Text lies: OpenAt where its open marker begins, CloseAt
// where its close marker begins. False when there is none. Cp932 takes Text
// as CP932 bytes, in which a marker counts only where a character begins.
bool FindBlock(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark, const TBlockRule& Rule,
               size_t& OpenAt, size_t& CloseAt, bool Cp932 = false);

// The one way a block is rewritten inside a user's file: Bytes, the file as
// it lies on disk, with its block (open marker to close marker, both
// included) replaced by Block, every other byte kept as it was. The markers
// are found in the bytes; only Block (UTF-8, markers included) is encoded,
// in the file's own encoding: CP932 when the file's text is CP932 (so a
// Shift-JIS file stays Shift-JIS, and Latin-1 or EUC-JP bytes around the
// block stay as they were), else as it is. When CP932 cannot hold Block, a
// file whose every byte was a CP932 character becomes UTF-8 as a whole
// (nothing is lost), as it does when its new bytes would all read as UTF-8
// (the block would read back as other characters); in another one, whose bytes around the block stay, the
// characters that CP932 has not become "?" (both logged). A text without a block gets Block where the rule
// puts a new one.
std::string SpliceBlock(std::string_view Bytes, std::string_view OpenMark, std::string_view CloseMark,
                        std::string_view Block, const TBlockRule& Rule);

// ---- Text between marker lines ----------------------------------------------------
// Markers are plain substrings; the first occurrence of each counts. The text
// read is UTF-8 (or CP932 from older files, turned into UTF-8). The text
// around a replaced block keeps its bytes and encoding (SpliceBlock).

// The text between the markers in the file; empty when they are missing or
// out of order. Raises EFileError when the file cannot be read.
std::string ReadBetweenMarkers(const std::string& FileName, std::string_view OpenMark, std::string_view CloseMark);
std::string ReadStreamBetweenMarkers(std::istream& Stream, std::string_view OpenMark, std::string_view CloseMark);
// Reads the rest of In and writes it to Out with the block between the
// markers replaced by Text; when the markers are missing or out of order the
// whole input is kept and the block (markers and Text) appended after it.
void ReplaceBetweenMarkersInStream(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                                   std::ostream& Out, std::istream& In);
// The same from the file InName into the file OutName; a missing InName
// counts as a file holding just the two markers, so OutName gets just the
// block. Raises EFileError.
void ReplaceBetweenMarkersToFile(std::string_view Text, std::string_view OpenMark, std::string_view CloseMark,
                                 const std::string& OutName, const std::string& InName);
// Replaces the block between the marker lines OpenMark and CloseMark (each
// taken with CR LF) of FileName by Text (which the caller ends with CR LF):
// the old bytes are first kept as FileName with the extension ".bak" (an
// older ".bak" goes; a second name for the file, or a copy), then the new
// file is renamed over FileName, so the name never goes missing. A missing
// file is created with just the block. The old content is never lost: when
// the backup cannot be made the file stays as it is, the new content is left
// as FileName with the extension ".$$$", and EFileError is raised.
void ReplaceBetweenMarkers(std::string_view Text, const std::string& FileName, std::string_view OpenMark,
                           std::string_view CloseMark);
// The whole of FileName replaced by Content the same safe way: with
// Existed (FileName was there), its old bytes first kept as ".bak" (or the
// file left as it is, Content beside it as ".$$$", and EFileError raised),
// then a temporary file, flushed, renamed over FileName. For rewrites of a
// user's file whose new content the caller has made from the old.
void ReplaceFileKeepingBackup(std::string_view Content, const std::string& FileName, bool Existed);

// ---- Numbered names ----------------------------------------------------------------

// Splits "abc0042" into Head "abc", DigitCount 4 and Number 42. Raises
// EConvertError when Name does not end in a digit or the number is too big.
void SplitTrailingDigits(const std::string& Name, std::string& Head, int32_t& DigitCount, int32_t& Number);
// The first of Folder/Head + N (at least Digits digits, zero-padded) + "." +
// Ext, counting N up, that does not exist; N is left at its number plus one.
// Ext may come with or without its dot; an empty Folder means the current
// folder.
void NextFreeNumberedName(const std::string& Folder, const std::string& Ext, const std::string& Head,
                          std::string& Result, int32_t& N, int32_t Digits);
// A copy of FileName beside it under the first free name made of its stem,
// Suffix, three digits counting from 001 and its extension
// ("rose-unreadable001.qld"); the copy's path. Raises EFileError, naming
// What, when the copy cannot be made.
std::string CopyBesideNumbered(const std::string& FileName, const std::string& Suffix, const std::string& What);

// ---- Configuration text --------------------------------------------------------------

// Cuts every line at its first ";", trims blanks and control characters
// around it and drops it when empty; each remaining line ends with CR LF.
void StripConfigComments(std::string& Text);
// What StripConfigComments keeps of one line (empty when it drops it).
std::string_view ConfigLineText(std::string_view Line);

} // namespace QldIo
