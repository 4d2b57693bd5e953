#pragma once
// The plan as --list prints it: one tile a line in plan order, then the counts.

#include "planning/TilePlan.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

// "<code>\t<url>\t<file name>", and "\tpresent" for a tile already on disk.
void PrintPlannedTile(std::FILE* out, const planning::PlannedTile& tile, bool present);

// "<n> tiles planned: <present> present, <to fetch> to fetch, about <size>", where the size is
// what the tiles to fetch are estimated to download in all (`bytesToFetch`); with nothing to
// fetch the size is left out.
void PrintPlanCounts(std::FILE* out, int present, int toFetch, std::int64_t bytesToFetch);

} // namespace cli
