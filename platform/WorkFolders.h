#pragma once
// Where the program keeps its own files on this system: the work folder (logs,
// remote mirrors, the system picture cache), the application-data folder, the
// settings folder and the folder of new pools.

#include <string>
#include <vector>

namespace WorkFolders {

// $QUELDA_WORK, else ~/velmoranwork. No trailing slash.
std::string WorkFolder();
// $XDG_DATA_HOME/Quelda (default ~/.local/share/Quelda).
std::string AppDataFolder();
// $XDG_DATA_HOME itself (default ~/.local/share): where desktop entries, MIME
// types and icons of the current user go.
std::string DataHome();
// $XDG_CONFIG_HOME (default ~/.config).
std::string ConfigHome();
// The system's folders of the same kinds, most important first:
// $XDG_CONFIG_DIRS (default /etc/xdg) and $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share); entries that are not absolute are skipped.
std::vector<std::string> ConfigDirs();
std::vector<std::string> DataDirs();
// $XDG_CONFIG_HOME/ORMIELAB (default ~/.config/ORMIELAB).
std::string SettingsFolder();
// ~/dodovadore: where new pools (empty picture folders made on request) go.
std::string PoolsFolder();
// The running program's file (absolute, links resolved) and its folder.
std::string ProgramFile();
std::string ProgramFolder();

} // namespace WorkFolders
