#pragma once
// Opening a document or a web address with the program the desktop
// associates with it (QDesktopServices behind the installed host), so that
// tests put a recording host in its place and nothing is ever opened there.
// Main thread only.

#include <string>

namespace Opener {

class THost {
public:
  virtual ~THost() = default;
  // Opens Target: a file path or a URL. False when nothing opened it.
  virtual bool Open(const std::string& Target) = 0;
};

// The installed host, else the desktop's.
THost& Host();
// Installs Host (not owned); nullptr puts the desktop's back.
void SetHost(THost* Host);

inline bool Open(const std::string& Target) { return Host().Open(Target); }

} // namespace Opener
