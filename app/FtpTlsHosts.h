#pragma once
// The FTP hosts that once spoke TLS, so that a later session to one of them
// never sends the password in the clear: a server (or anything in between)
// that refuses AUTH TLS to such a host fails the upload instead. The user
// clears a host on the upload page when its server really dropped TLS.
//
// One file, WorkFolders::SettingsFolder() + "/ftp-tls-hosts": a caption
// line, then one host a line as Key gives it. A store that exists but
// cannot be read is never replaced.

#include <string>

namespace FtpTlsHosts {

std::string StoreFileName();

// Host ("name", "name:port", "[v6]:port") as the store keeps it: ASCII
// letters lower-cased and the port always written (21 when none is given).
std::string Key(const std::string& Host);

// Whether a session to Host went over TLS before.
bool SpokeTls(const std::string& Host);
// Notes that a session to Host went over TLS. False, with the reason in
// Error, when the store was not written.
bool Remember(const std::string& Host, std::string* Error = nullptr);
// Forgets Host. False, with the reason in Error, when the store was not
// written.
bool Forget(const std::string& Host, std::string* Error = nullptr);

} // namespace FtpTlsHosts
