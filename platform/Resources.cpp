/*
 * Keeps one map of byte blobs, keyed by the name in ASCII upper case. The map is filled on first
 * use with the paths of the files under :/quelda, not their contents, so Find reads such a file
 * through Qt on each call, while bytes handed to Add stay in the map.
 */
#include "platform/Resources.h"

#include <QDir>
#include <QFile>
#include <map>

namespace Resources {

namespace {

std::string Upper(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

struct TEntry {
  std::string Name;
  std::string QtPath;  // empty for resources added at run time
  std::string Bytes;
};

std::map<std::string, TEntry>& Table() {
  static std::map<std::string, TEntry> table = [] {
    std::map<std::string, TEntry> t;
    const QDir dir(QStringLiteral(":/quelda"));
    for (const QString& name : dir.entryList(QDir::Files)) {
      const std::string n = name.toStdString();
      t[Upper(n)] = TEntry{n, dir.filePath(name).toStdString(), std::string()};
    }
    return t;
  }();
  return table;
}

} // namespace

bool Find(std::string_view Name, std::string& Bytes) {
  if (Name.empty()) return false;
  const auto it = Table().find(Upper(Name));
  if (it == Table().end()) return false;
  const TEntry& e = it->second;
  // An entry stored by Add has no QtPath, so one that replaced a compiled-in file is served from
  // memory.
  if (e.QtPath.empty()) {
    Bytes = e.Bytes;
    return true;
  }
  QFile f(QString::fromStdString(e.QtPath));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = f.readAll();
  Bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  return true;
}

void Add(std::string_view Name, std::string Bytes) {
  Table()[Upper(Name)] = TEntry{std::string(Name), std::string(), std::move(Bytes)};
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  // The order is that of the upper-cased keys, but each name keeps its own spelling.
  for (const auto& [key, e] : Table()) out.push_back(e.Name);
  return out;
}

} // namespace Resources
