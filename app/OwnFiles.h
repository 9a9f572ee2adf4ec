#pragma once
// The names of the program's own files in a picture folder or an output
// folder, so that nothing a folder or a template names (a page, a copy, a
// block of "db.txt") is ever written over one of them: the option files,
// layouts and their backups, board and item files, meshes, strokes and
// masks, and the hidden files the program keeps (its upload list among
// them). Published names are plain names that are none of these and no
// hidden file either (a web server reads some of those, ".htaccess").
//
// Names are single file names; extensions are compared without regard to
// ASCII case.

#include <string_view>

namespace OwnFiles {

// Whether Name is a file of the program's own: "*.qlc" (option files),
// "*.qld2" and "*.bak" (layouts and the backups of layouts and option
// files), "*.qld" (board files), "*.quelde" (item files), "*.vindle",
// "*.msh", "*.strk", "*.hit", or a hidden name beginning ".quelda".
bool IsOwnFileName(std::string_view Name);

// Whether Name is a picture file by its extension: ".jpg", ".jpeg", ".png",
// ".bmp", and the two halves ".ipr" and ".rgb" of a raw picture.
bool IsPictureFileName(std::string_view Name);

// Whether a name a template or a folder gives may become a published file:
// a plain file name (no folder part), not hidden (no leading "."), and not
// one of the program's own.
bool IsPublishableName(std::string_view Name);

} // namespace OwnFiles
