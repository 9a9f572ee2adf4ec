#pragma once
// The desktop trash (freedesktop trash under $XDG_DATA_HOME/Trash, or the
// trash folder at the top of the file's own volume). Names are bytes: a
// file whose name is not UTF-8 is trashed by its raw bytes, and its info
// file holds them percent-encoded. A link is trashed as the link.

#include <string>
#include <vector>

namespace Trash {

// Moves a file or folder into the trash, where the user can restore it. When
// that fails the file stays where it was (it is never deleted instead) and
// the result is false, with the reason in Error when given.
bool MoveToTrash(const std::string& Path, std::string* Error = nullptr);

// Moves many files into the trash as MoveToTrash does each, but with one
// flush of each volume for all their info files instead of one a file, so
// that a thousand files go in a blink. The result holds, for each path,
// the empty text when it went, else why it stayed.
std::vector<std::string> MoveAllToTrash(const std::vector<std::string>& Paths);

} // namespace Trash
