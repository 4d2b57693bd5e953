#pragma once
// The plan as --list prints it: one tile a line in plan order, then the counts.

#include "planning/TilePlan.h"

#include <cstdio>

namespace cli {

// "<code>\t<url>\t<file name>", and "\tpresent" for a tile already on disk.
void PrintPlannedTile(std::FILE* out, const planning::PlannedTile& tile, bool present);

// "<n> tiles planned: <present> present, <to fetch> to fetch"
void PrintPlanCounts(std::FILE* out, int present, int toFetch);

} // namespace cli
