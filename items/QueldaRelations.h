#pragma once
// The count of changes to what relations between items read besides tree
// links and Ids (which TQuelda::TreeGeneration counts): item names, the
// control names of virtual images and the types of stems and seats. A
// collection of such relations (the stems of a scene by type, the members
// of each control group) is kept while both counts stand still.
//
// TQuelda::SetScript counts every script it runs on an item; code that
// writes one of those fields of an item in a tree directly calls Changed.
// Main thread only, as all of the item tree.

#include <cstdint>

namespace QueldaRelations {

void Changed() noexcept;
uint64_t Generation() noexcept;

} // namespace QueldaRelations
