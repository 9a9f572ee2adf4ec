#pragma once
// The private store of FTP passwords, so that no password is ever written
// into a picture folder's option file (which travels with the folder).
//
// One file, WorkFolders::SettingsFolder() + "/ftp-passwords", readable by
// its owner only: it is created with mode 0600 before any password goes in,
// and given that mode again before each rewrite. One line per host and user:
// host, user and password separated by tabs, each with "%", control bytes
// and DEL written as "%XX", so any text comes back unchanged. Lines it does
// not understand are kept. A store that exists but cannot be read is never
// replaced. Nothing here writes a password to the daily log.

#include <string>

namespace FtpPasswords {

std::string StoreFileName();

// The password kept for Host and User (exact text); false when there is none
// or the store cannot be read.
bool Find(const std::string& Host, const std::string& User, std::string& Password);

// Keeps Password for Host and User, replacing an older one; an empty
// Password removes the entry. False, with the reason in Error (which never
// holds the password), when the store was not written.
bool Store(const std::string& Host, const std::string& User, const std::string& Password,
           std::string* Error = nullptr);

} // namespace FtpPasswords
