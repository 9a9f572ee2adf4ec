/*
 * Registers file types with the desktop for the current user and finds the text editor that user
 * has chosen. Register is the hub: it merges the wanted extensions with those the installed
 * desktop entry already names, builds the entry and the MIME package as text, writes both with the
 * icons under the data folder, then runs the two database tools. The desktop entry is also the
 * only record of earlier registrations, so it has to be read before it is overwritten. Failures
 * after the first check do not stop the work; they gather in one list of problems that decides the
 * result.
 */
#include "app/FileTypes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QldIoLog.h"
#include "platform/Resources.h"
#include "platform/WorkFolders.h"

// POSIX leaves this declaration to the program; Run hands it to the tools so that they start with
// this program's own environment.
extern char** environ;

namespace FileTypes {

namespace {

constexpr char kProgramIcon[] = "quelda.svg";
// Both the front of every type name written and the test by which RegisteredExts knows its own
// types again: changing it makes types in an existing entry go unrecognised.
constexpr char kMimePrefix[] = "application/x-quelda-";
constexpr char kEntryName[] = "/applications/quelda.desktop";

// "application/x-quelda-vindle" -> "application-x-quelda-vindle".
std::string IconName(std::string_view MimeType) {
  // The name becomes a file name under "mimetypes/", where a slash would start another folder.
  std::string name(MimeType);
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
}

// The icon resource of an icon index: "1" the vindle icon, "2" the qld
// icon, any other the program's.
const char* IconResource(const std::string& IconIndex) {
  if (IconIndex == "1") return "quelda-vindle.svg";
  if (IconIndex == "2") return "quelda-qld.svg";
  return kProgramIcon;
}

// The escapes of a desktop entry's string value, and their undoing.
std::string EscapeValue(std::string_view Text) {
  // Works in one pass over the input, so a backslash it has just added is not escaped again.
  // UnescapeValue turns the result back into the same text.
  std::string value;
  for (char c : Text) {
    switch (c) {
    case '\\': value += "\\\\"; break;
    case '\n': value += "\\n"; break;
    case '\t': value += "\\t"; break;
    case '\r': value += "\\r"; break;
    default: value += c;
    }
  }
  return value;
}

std::string UnescapeValue(std::string_view Value) {
  std::string text;
  for (size_t i = 0; i < Value.size(); ++i) {
    // A backslash at the very end has nothing to escape and stays as it is, which also keeps the
    // read of the following character inside the value.
    if (Value[i] != '\\' || i + 1 == Value.size()) {
      text += Value[i];
      continue;
    }
    switch (Value[++i]) {
    case 's': text += ' '; break;
    case 'n': text += '\n'; break;
    case 't': text += '\t'; break;
    case 'r': text += '\r'; break;
    case '\\': text += '\\'; break;
    // An unknown escape keeps its backslash, so "\$" comes through whole for the Exec quoting, a
    // second layer that ExecWords reads.
    default: text += '\\'; text += Value[i];
    }
  }
  return text;
}

// The keys of one group of a desktop-entry style file (desktop entries,
// mimeapps.list, mimeinfo.cache): the raw values, the first of each key.
std::vector<std::pair<std::string, std::string>> GroupKeys(const std::string& Text, std::string_view Group) {
  // A vector rather than a map, searched from the front; the groups read here are expected to be
  // short, and the file's order is kept.
  std::vector<std::pair<std::string, std::string>> keys;
  bool inside = false;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    std::string_view line(Text.data() + start, end - start);
    // Moved on before any of the tests below, since each "continue" would otherwise read the same
    // line for ever.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Every header line sets this anew, so keys of "[Desktop Action edit]" are not taken for
      // those of "[Desktop Entry]", although both groups have an Exec. Lines before the first
      // header belong to no group and are passed over.
      inside = line == "[" + std::string(Group) + "]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!inside || eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // A repeated key is dropped here, so the first one wins even when the group is opened a second
    // time further down.
    bool seen = false;
    for (const auto& kv : keys) seen = seen || kv.first == key;
    if (!seen) keys.emplace_back(std::string(key), std::string(value));
  }
  return keys;
}

std::string KeyValue(const std::vector<std::pair<std::string, std::string>>& Keys, std::string_view Key) {
  for (const auto& kv : Keys)
    if (kv.first == Key) return kv.second;
  // A missing key and a key with an empty value look the same to callers, which treat both as
  // nothing to use.
  return std::string();
}

// A file's text; empty when it cannot be read. Association files are small:
// one past 1 MiB is not one.
std::string SmallFileText(const std::string& FileName) {
  std::string bytes;
  // Missing, unreadable and oversized files all give empty text, so callers go on to the next
  // folder or list without an error.
  return Low::ReadWholeFile(FileName, bytes, 1 << 20) == 0 ? bytes : std::string();
}

// The desktop ids of a list value "a.desktop;b.desktop;".
std::vector<std::string> DesktopIds(const std::string& Value) {
  // Empty items are skipped and the last id needs no semicolon: "a.desktop;;b.desktop" gives two
  // ids.
  std::vector<std::string> ids;
  size_t start = 0;
  while (start < Value.size()) {
    size_t end = Value.find(';', start);
    if (end == std::string::npos) end = Value.size();
    const std::string id = Value.substr(start, end - start);
    // An id names a file of an applications folder, never a path.
    if (!id.empty() && id.find('/') == std::string::npos && id != "." && id != "..") ids.push_back(id);
    start = end + 1;
  }
  return ids;
}

// The applications folders, most important first.
std::vector<std::string> ApplicationFolders() {
  // The user's folder stands first, so a user's entry hides a system entry of the same id in
  // EntryCommand.
  std::vector<std::string> folders{WorkFolders::DataHome() + "/applications"};
  for (const std::string& d : WorkFolders::DataDirs()) folders.push_back(d + "/applications");
  return folders;
}

// Splits an Exec command line into its arguments as written (quotes and
// escapes kept), so that it can be joined again unchanged.
std::vector<std::string_view> ExecWords(std::string_view Exec) {
  // The words are views into Exec, so the string behind it must outlive them. For example, gedit
  // "a b" %U gives three words, the second still with its quotes.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < Exec.size()) {
    while (i < Exec.size() && Exec[i] == ' ') ++i;
    if (i == Exec.size()) break;
    const size_t start = i;
    bool quoted = false;
    for (; i < Exec.size() && (quoted || Exec[i] != ' '); ++i) {
      // Inside quotes a backslash takes the next character with it, so an escaped quote does not
      // close the word. A quote left open makes the word run to the end of the line.
      if (quoted && Exec[i] == '\\' && i + 1 < Exec.size()) ++i;
      else if (Exec[i] == '"') quoted = !quoted;
    }
    words.push_back(Exec.substr(start, i - start));
  }
  return words;
}

// The Exec command of an installed desktop entry Id with its field codes
// taken out; empty when there is no such entry, it is hidden, or it runs
// nothing.
std::string EntryCommand(const std::string& Id) {
  for (const std::string& folder : ApplicationFolders()) {
    const std::string text = SmallFileText(folder + "/" + Id);
    if (text.empty()) continue;
    const auto keys = GroupKeys(text, "Desktop Entry");
    // A hidden entry ends the search instead of moving on: in a more important folder it stands
    // for the application being removed, even if a later folder still has it.
    if (KeyValue(keys, "Hidden") == "true") return std::string();
    // The string escapes come off before the line is split, because the quoting was applied
    // beneath them. The result is kept in a named variable since the words below point into it.
    const std::string exec = UnescapeValue(KeyValue(keys, "Exec"));
    std::string command;
    for (std::string_view w : ExecWords(exec)) {
      // Only a code standing alone as a word is dropped; one inside a longer word stays, and so
      // does "%%", which is a literal percent sign. Thus "gedit %U" becomes "gedit".
      if (w.size() == 2 && w[0] == '%' && std::string_view("fFuUdDnNickvm").find(w[1]) != std::string_view::npos)
        continue;
      if (!command.empty()) command += ' ';
      command += w;
    }
    return command;
  }
  return std::string();
}

// The types this program registered before, as its desktop entry names them.
std::vector<std::string> RegisteredExts() {
  const std::string text = SmallFileText(WorkFolders::DataHome() + kEntryName);
  std::vector<std::string> exts;
  const std::string list = KeyValue(GroupKeys(text, "Desktop Entry"), "MimeType");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string type = list.substr(start, end - start);
    start = end + 1;
    if (type.rfind(kMimePrefix, 0) != 0) continue;
    // sizeof counts the closing zero, hence the 1 taken off: the prefix is 21 characters long, so
    // "application/x-quelda-qld" leaves "qld".
    const std::string ext = type.substr(sizeof(kMimePrefix) - 1);
    // The entry may have been edited by hand, so each extension is checked again before it goes
    // back into file texts, and repeats are dropped.
    if (IsRegistrableExt(ext) && std::find(exts.begin(), exts.end(), ext) == exts.end()) exts.push_back(ext);
  }
  return exts;
}

// The executable Name as found on PATH; empty when it is not installed.
std::string FindOnPath(const std::string& Name) {
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    // An empty entry would mean the current folder: never used.
    if (!dir.empty() && dir.front() == '/') {
      const std::string full = dir + "/" + Name;
      struct stat st {};
      // A folder or a file without execute permission does not end the search; a later PATH entry
      // of the same name can still be found.
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0) return full;
    }
    start = end + 1;
  }
  return std::string();
}

// Runs Program with one argument, its output to /dev/null, and waits.
// Returns the exit status, or -1 with Error set.
int Run(const std::string& Program, const std::string& Arg, std::string& Error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // argv needs writable characters, so the arguments are copied into strings that live until the
  // call returns.
  std::string arg0 = Program;
  std::string arg1 = Arg;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  // Takes Program as a path and does not search PATH, which is why FindOnPath supplies the full
  // name. The error comes back as the return value, not in errno.
  const int rc = posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    Error = std::generic_category().message(rc);
    return -1;
  }
  int status = 0;
  // A signal arriving during the wait gives EINTR, which is no failure: the wait is taken up
  // again, so the child's status is still collected.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      Error = std::generic_category().message(errno);
      return -1;
    }
  }
  if (!WIFEXITED(status)) {
    Error = "ended by a signal";
    return -1;
  }
  return WEXITSTATUS(status);
}

// Runs the database tool Tool on Folder when it is installed.
void UpdateDatabase(const std::string& Tool, const std::string& Folder, std::vector<std::string>& Problems) {
  const std::string program = FindOnPath(Tool);
  // A tool that is not installed is logged but not added to Problems, so the registration can
  // still succeed without it.
  if (program.empty()) {
    QldIo::LogLine(Tool + " is not installed: " + Folder + " not updated");
    return;
  }
  std::string error;
  const int status = Run(program, Folder, error);
  if (status == 0) return;
  // A negative status means Run itself failed and has filled in the reason; otherwise the tool ran
  // and its exit status is the reason.
  const std::string problem =
      Tool + " failed on " + Folder + ": " + (status < 0 ? error : "exit status " + std::to_string(status));
  QldIo::LogLine(problem);
  Problems.push_back(problem);
}

bool WriteFile(const std::string& FileName, std::string_view Bytes, std::vector<std::string>& Problems) {
  // Turns the file layer's exception into an entry in Problems, so that one failed file does not
  // keep the others from being written.
  try {
    QldIo::ForceFileFolder(FileName);
    QldIo::WriteStringToFile(Bytes, FileName);
    return true;
  } catch (const EInOutError& e) {
    QldIo::LogLine(e.what());
    Problems.push_back(e.what());
    return false;
  }
}

bool WriteIcon(const std::string& Resource, const std::string& FileName, std::vector<std::string>& Problems) {
  std::string bytes;
  if (!Resources::Find(Resource, bytes)) {
    Problems.push_back("the icon " + Resource + " is missing from the program");
    QldIo::LogLine(Problems.back());
    return false;
  }
  return WriteFile(FileName, bytes, Problems);
}

} // namespace

std::string MimeTypeOf(const std::string& Ext) { return kMimePrefix + Low::LowerCase(Ext); }

bool IsRegistrableExt(const std::string& Ext) {
  // With this check an extension holds no slash, dot, semicolon, quote or angle bracket, so the
  // other methods put it into file names, the MimeType list and XML without escaping.
  if (Ext.empty() || Ext.size() > 32) return false;
  for (char c : Ext)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '+' && c != '-') return false;
  return true;
}

std::string GetTextOpenCommand() {
  // The lists in the freedesktop MIME-applications order: the
  // user's configuration, the system's, then the data folders; in each
  // folder the current desktop's own lists before the common one.
  std::vector<std::string> desktops;
  // A desktop list such as "KDE:GNOME" gives "kde" and "gnome", and so "kde-mimeapps.list", then
  // "gnome-mimeapps.list", then "mimeapps.list" in each folder. A name with a slash would point
  // outside the folder and is left out.
  if (const char* d = std::getenv("XDG_CURRENT_DESKTOP")) {
    std::string list = d;
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::string name = Low::LowerCase(list.substr(start, end - start));
      if (!name.empty() && name.find('/') == std::string::npos) desktops.push_back(name);
      start = end + 1;
    }
  }
  std::vector<std::string> folders{WorkFolders::ConfigHome()};
  for (const std::string& d : WorkFolders::ConfigDirs()) folders.push_back(d);
  for (const std::string& d : ApplicationFolders()) folders.push_back(d);
  std::vector<std::string> lists;
  for (const std::string& folder : folders) {
    for (const std::string& desktop : desktops) lists.push_back(folder + "/" + desktop + "-mimeapps.list");
    lists.push_back(folder + "/mimeapps.list");
  }
  // Goes past ids whose entry is absent, hidden or without a command, so a default that has been
  // uninstalled gives way to the next in the list.
  const auto firstInstalled = [](const std::string& Value) {
    for (const std::string& id : DesktopIds(Value)) {
      std::string command = EntryCommand(id);
      if (!command.empty()) return command;
    }
    return std::string();
  };
  // The group is the outer loop: a default in the least important list still comes before an added
  // association in the user's own.
  for (const char* group : {"Default Applications", "Added Associations"})
    for (const std::string& list : lists) {
      const std::string command = firstInstalled(KeyValue(GroupKeys(SmallFileText(list), group), "text/plain"));
      if (!command.empty()) return command;
    }
  // Without a choice of the user's: the applications that say they open
  // plain text, as the desktop database lists them.
  for (const std::string& folder : ApplicationFolders()) {
    const std::string cache = SmallFileText(folder + "/mimeinfo.cache");
    const std::string command = firstInstalled(KeyValue(GroupKeys(cache, "MIME Cache"), "text/plain"));
    if (!command.empty()) return command;
  }
  return "Error";
}

std::string DesktopExec(const std::string& Program) {
  // Quoting of the argument, then the escapes of a string value, which
  // readers undo first.
  std::string quoted = "\"";
  // Two layers meet here. For the path /opt/a$b this loop gives "/opt/a\$b" in quotes, and
  // EscapeValue then doubles the backslash, so the file holds "/opt/a\\$b" %f. A percent sign is
  // doubled so that it is not read as a field code.
  for (char c : Program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted) + " %f";
}

std::string DesktopEntryText(const std::string& Program, const std::vector<std::string>& Exts,
                             const std::string& Editor) {
  // Each type ends with a semicolon, as in
  // "application/x-quelda-vindle;application/x-quelda-qld;". RegisteredExts reads this list back
  // on the next registration, so leaving a type out here forgets it.
  std::string mimeTypes;
  for (const std::string& ext : Exts) mimeTypes += MimeTypeOf(ext) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quelda\n"
         "Comment=画像を閲覧・配置・公開・描画するプログラム\n"
         "Exec=" + DesktopExec(Program) + "\n"
         "Icon=quelda\n"
         "Terminal=false\n"
         "Categories=Graphics;Viewer;\n"
         "MimeType=" + mimeTypes + "\n"
         "Actions=edit;\n"
         "\n"
         "[Desktop Action edit]\n"
         "Name=編集\n"
         "Exec=" + EscapeValue(Editor) + " %f\n";
}

std::string MimePackageText(const std::vector<std::string>& Exts) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const std::string& ext : Exts) {
    const std::string type = MimeTypeOf(ext);
    xml += "  <mime-type type=\"" + type + "\">\n";
    xml += "    <comment>" + ext + "ファイル</comment>\n";
    xml += "    <sub-class-of type=\"text/plain\"/>\n";
    // Has to be the name under which Register installs the type's icon file; both take it from
    // IconName.
    xml += "    <icon name=\"" + IconName(type) + "\"/>\n";
    xml += "    <glob pattern=\"*." + ext + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
}

namespace {

// One type to add. The icon index is used only to choose the icon file and is not stored in the
// entry or the package.
struct TRegistration {
  std::string Ext;
  std::string IconIndex;
};

// Registers each type of Types beside those registered before, for Program.
bool Register(const std::vector<TRegistration>& Types, const std::string& Program, std::string* Error) {
  std::vector<std::string> problems;
  // All extensions are checked before anything is written, so one refused extension leaves the
  // installed files untouched.
  for (const TRegistration& t : Types)
    if (!IsRegistrableExt(t.Ext)) problems.push_back("not an extension that can be registered: \"" + t.Ext + "\"");
  if (!problems.empty()) {
    for (const std::string& p : problems) QldIo::LogLine(p);
    if (Error) *Error = problems.front();
    return false;
  }
  const std::string data = WorkFolders::DataHome();
  // Read before the entry is written below. Types registered earlier come first and new ones are
  // added only when absent, so repeating a registration does not lengthen the list.
  std::vector<std::string> exts = RegisteredExts();
  for (const TRegistration& t : Types)
    if (std::find(exts.begin(), exts.end(), t.Ext) == exts.end()) exts.push_back(t.Ext);
  // Stays false when the entry is not written; the package and icons still are, but the desktop
  // database is then not updated.
  bool entry = false;
  if (Program.empty() || !Low::IsValidUtf8(Program)) {
    problems.push_back("the program's path cannot be named in a desktop entry: " + Program);
    QldIo::LogLine(problems.back());
  } else {
    entry = WriteFile(data + kEntryName, DesktopEntryText(Program, exts, GetTextOpenCommand()), problems);
  }
  const bool packaged = WriteFile(data + "/mime/packages/quelda.xml", MimePackageText(exts), problems);
  const std::string icons = data + "/icons/hicolor/scalable/";
  WriteIcon(kProgramIcon, icons + "apps/quelda.svg", problems);
  // Covers only the types of this call; icons of types registered earlier are not written again.
  for (const TRegistration& t : Types)
    WriteIcon(IconResource(t.IconIndex), icons + "mimetypes/" + IconName(MimeTypeOf(t.Ext)) + ".svg", problems);
  // Each tool runs only after its input was written, and after the icons. A failed icon does not
  // hold it back, but still makes the whole result false.
  if (packaged) UpdateDatabase("update-mime-database", data + "/mime", problems);
  if (entry) UpdateDatabase("update-desktop-database", data + "/applications", problems);
  if (problems.empty()) return true;
  if (Error) {
    // Clears text the caller may have left in the string, then joins the problems with one on each
    // line. On success the string is not touched.
    Error->clear();
    for (const std::string& p : problems) *Error += (Error->empty() ? "" : "\n") + p;
  }
  return false;
}

} // namespace

bool RegisterFileType(const std::string& Ext, const std::string& Program, const std::string& IconIndex,
                      std::string* Error) {
  return Register({{Ext, IconIndex}}, Program, Error);
}

bool RegisterFileTypes(std::string* Error) {
  return Register({{"vindle", "1"}, {"qld", "2"}}, WorkFolders::ProgramFile(), Error);
}

} // namespace FileTypes
