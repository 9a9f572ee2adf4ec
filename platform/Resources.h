#pragma once
// Resources compiled into the program: small files (bitmaps, cursors, texts)
// looked up by name, as the resource(...) statement and picture items name
// them. Names are flat words compared without regard to ASCII case; there
// is no path, so a name can never reach outside the program.
//
// Main thread only: the table of resources is one unguarded global (made on
// first use), so worker threads must not call these routines.
//
// Adding a resource: put the file into platform/resources/ (its file name is
// the resource name) and re-run cmake; it is compiled in through Qt's
// resource system under ":/quelda/". Code may also add resources at run time
// with Resources::Add (generated data, tests).

#include <string>
#include <string_view>
#include <vector>

namespace Resources {

// The bytes of the resource Name; false (Bytes untouched) when there is none.
bool Find(std::string_view Name, std::string& Bytes);
// Adds a resource, or replaces the one of the same name.
void Add(std::string_view Name, std::string Bytes);
// The names of every resource, compiled in or added.
std::vector<std::string> Names();

} // namespace Resources
