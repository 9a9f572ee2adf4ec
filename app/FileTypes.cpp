#include "app/FileTypes.h"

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

extern char** environ;

namespace FileTypes {

namespace {

constexpr TFileType kTypes[] = {kVindleType, kQldType};
constexpr char kProgramIcon[] = "quelda.svg";

// "application/x-quelda-vindle" -> "application-x-quelda-vindle".
std::string IconName(std::string_view MimeType) {
  std::string name(MimeType);
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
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
  std::string arg0 = Program;
  std::string arg1 = Arg;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    Error = std::generic_category().message(rc);
    return -1;
  }
  int status = 0;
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
  if (program.empty()) {
    QldIo::LogLine(Tool + " is not installed: " + Folder + " not updated");
    return;
  }
  std::string error;
  const int status = Run(program, Folder, error);
  if (status == 0) return;
  const std::string problem =
      Tool + " failed on " + Folder + ": " + (status < 0 ? error : "exit status " + std::to_string(status));
  QldIo::LogLine(problem);
  Problems.push_back(problem);
}

bool WriteFile(const std::string& FileName, std::string_view Bytes, std::vector<std::string>& Problems) {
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

std::string DesktopExec(const std::string& Program) {
  // Quoting of the argument...
  std::string quoted = "\"";
  for (char c : Program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // ...then the escapes of a string value, which readers undo first.
  std::string value;
  for (char c : quoted) {
    switch (c) {
    case '\\': value += "\\\\"; break;
    case '\n': value += "\\n"; break;
    case '\t': value += "\\t"; break;
    case '\r': value += "\\r"; break;
    default: value += c;
    }
  }
  return value + " %f";
}

std::string DesktopEntryText(const std::string& Program) {
  std::string mimeTypes;
  for (const TFileType& t : kTypes) mimeTypes += std::string(t.MimeType) + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quelda\n"
         "Comment=画像を閲覧・配置・公開・描画するプログラム\n"
         "Exec=" + DesktopExec(Program) + "\n"
         "Icon=quelda\n"
         "Terminal=false\n"
         "Categories=Graphics;Viewer;\n"
         "MimeType=" + mimeTypes + "\n";
}

std::string MimePackageText() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const TFileType& t : kTypes) {
    xml += std::string("  <mime-type type=\"") + t.MimeType + "\">\n";
    xml += std::string("    <comment>") + t.Comment + "</comment>\n";
    xml += "    <sub-class-of type=\"text/plain\"/>\n";
    xml += "    <icon name=\"" + IconName(t.MimeType) + "\"/>\n";
    xml += std::string("    <glob pattern=\"*.") + t.Ext + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  return xml + "</mime-info>\n";
}

bool RegisterFileTypes(std::string* Error) {
  std::vector<std::string> problems;
  const std::string data = WorkFolders::DataHome();
  const std::string program = WorkFolders::ProgramFile();
  bool entry = false;
  if (program.empty() || !Low::IsValidUtf8(program)) {
    problems.push_back("the program's own path cannot be named in a desktop entry: " + program);
    QldIo::LogLine(problems.back());
  } else {
    entry = WriteFile(data + "/applications/quelda.desktop", DesktopEntryText(program), problems);
  }
  const bool packaged = WriteFile(data + "/mime/packages/quelda.xml", MimePackageText(), problems);
  const std::string icons = data + "/icons/hicolor/scalable/";
  WriteIcon(kProgramIcon, icons + "apps/quelda.svg", problems);
  for (const TFileType& t : kTypes) WriteIcon(t.Icon, icons + "mimetypes/" + IconName(t.MimeType) + ".svg", problems);
  if (packaged) UpdateDatabase("update-mime-database", data + "/mime", problems);
  if (entry) UpdateDatabase("update-desktop-database", data + "/applications", problems);
  if (problems.empty()) return true;
  if (Error) {
    Error->clear();
    for (const std::string& p : problems) *Error += (Error->empty() ? "" : "\n") + p;
  }
  return false;
}

} // namespace FileTypes
