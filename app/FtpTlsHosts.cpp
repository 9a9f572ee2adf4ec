/*
 * Keeps a list of FTP hosts in a text file under the settings folder and answers whether a host is
 * on it. Each call reads the file afresh and compares by Key, so letter case and an omitted
 * default port make no difference. Remember and Forget rewrite the file only when the list
 * changes, and an unreadable file stops them before writing.
 */
#include "app/FtpTlsHosts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/Low.h"
#include "foundation/QldIoFiles.h"
#include "foundation/QueldeText.h"
#include "platform/WorkFolders.h"

namespace FtpTlsHosts {

namespace {

constexpr char kCaption[] = "# Quelda: FTP hosts that spoke TLS, one a line";

// The hosts of the store; false (Error set) when it exists but cannot be read.
bool ReadHosts(std::vector<std::string>& Hosts, std::string* Error) {
  Hosts.clear();
  std::string text;
  const int rc = Low::ReadWholeFile(StoreFileName(), text, int64_t{1} << 20);
  if (rc == ENOENT) return true;
  if (rc != 0) {
    if (Error) *Error = StoreFileName() + ": " + std::strerror(rc);
    return false;
  }
  QueldeLow::TLineCursor cursor(text);
  for (std::string_view line; cursor.Next(line);) {
    if (line.empty() || line.front() == '#') continue;
    // Lines pass through Key again, so hand-edited "Name" and "name:21" become one entry.
    const std::string key = Key(std::string(line));
    if (std::find(Hosts.begin(), Hosts.end(), key) == Hosts.end()) Hosts.push_back(key);
  }
  return true;
}

bool WriteHosts(const std::vector<std::string>& Hosts, std::string* Error) {
  // ReadHosts skips lines starting with "#", so the caption is written anew each time, and other
  // comment lines do not survive a rewrite.
  std::string text = std::string(kCaption) + "\n";
  for (const std::string& h : Hosts) text += h + "\n";
  try {
    QldIo::ForceFileFolder(StoreFileName());
    QldIo::WriteStringToFile(text, StoreFileName());
    return true;
  } catch (const std::exception& e) {
    if (Error) *Error = e.what();
    return false;
  }
}

} // namespace

std::string StoreFileName() { return WorkFolders::SettingsFolder() + "/ftp-tls-hosts"; }

std::string Key(const std::string& Host) {
  std::string key = Low::LowerCase(Host);
  // A port is the digits after the last ":" that follows the name ("]" of
  // an IPv6 address, or a name holding a single ":").
  const size_t colon = key.find_last_of(':');
  const size_t bracket = key.find_last_of(']');
  const bool v6 = !key.empty() && key.front() == '[';
  // "name:2121" has a port and stays. "[::1]" has its last colon inside the brackets and becomes
  // "[::1]:21". A bare "::1" has several colons, so its last digit is not taken for a port.
  const bool port = colon != std::string::npos && colon + 1 < key.size() &&
                    (v6 ? bracket != std::string::npos && colon == bracket + 1 : key.find(':') == colon) &&
                    key.find_first_not_of("0123456789", colon + 1) == std::string::npos;
  if (!port) key += ":21";
  return key;
}

bool SpokeTls(const std::string& Host) {
  std::vector<std::string> hosts;
  if (!ReadHosts(hosts, nullptr)) return true;  // unknown: the safe side
  return std::find(hosts.begin(), hosts.end(), Key(Host)) != hosts.end();
}

bool Remember(const std::string& Host, std::string* Error) {
  std::vector<std::string> hosts;
  if (!ReadHosts(hosts, Error)) return false;
  const std::string key = Key(Host);
  // A known host is a success without a write.
  if (std::find(hosts.begin(), hosts.end(), key) != hosts.end()) return true;
  hosts.push_back(key);
  return WriteHosts(hosts, Error);
}

bool Forget(const std::string& Host, std::string* Error) {
  std::vector<std::string> hosts;
  if (!ReadHosts(hosts, Error)) return false;
  const std::string key = Key(Host);
  const auto it = std::find(hosts.begin(), hosts.end(), key);
  // Forgetting a host that is not listed succeeds too.
  if (it == hosts.end()) return true;
  hosts.erase(it);
  return WriteHosts(hosts, Error);
}

} // namespace FtpTlsHosts
