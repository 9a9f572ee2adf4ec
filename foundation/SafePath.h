#pragma once
// Paths that come from outside (file statements of layouts and board files,
// leaf ids of a remote graph, template names, script targets) stay inside the
// folder they belong to. A stored relative path is accepted only when it is
// not absolute, names no ".." segment, and no symbolic link on its way leads
// out of the folder; every refusal is written to the daily log.

#include <string>
#include <string_view>

namespace SafePath {

// Joins Folder and the stored relative path Rel ("\" read as "/", empty and
// "." segments dropped) into Full, when the result stays strictly inside
// Folder (an empty Folder stands for the current folder, and Full is then
// the cleaned relative path). Refused: an empty path, a NUL byte, a leading
// "/" or "\", a drive letter ("c:..."), a ".." segment, or a path whose
// resolved target (symbolic links followed as far as they exist) lies
// outside the resolved Folder. On refusal Full is left alone, a log line
// "path refused (What): Rel" is written, and the result is false.
bool ResolveInside(std::string_view Folder, std::string_view Rel, std::string& Full, std::string_view What);

// The same checks without joining or logging: whether Rel may be used.
bool IsSafeRelative(std::string_view Folder, std::string_view Rel);

// Whether the path Path (absolute, or relative to the current folder) lies
// strictly inside Folder once symbolic links are followed as far as they
// exist. No log line.
bool LiesInside(std::string_view Folder, std::string_view Path);

} // namespace SafePath
