// The count of changes to names and relations of items.

#include "items/QueldaRelations.h"

namespace QueldaRelations {

namespace {
uint64_t g_generation = 0;
} // namespace

void Changed() noexcept { ++g_generation; }

uint64_t Generation() noexcept { return g_generation; }

} // namespace QueldaRelations
