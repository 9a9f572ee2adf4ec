#pragma once
// libcurl's process-wide set-up, done once before the first transfer of any
// of the platform's clients and undone when the program ends.

namespace CurlGlobal {

void EnsureInit();

} // namespace CurlGlobal
