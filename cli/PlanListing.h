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

// A download size as the plan line gives it: "120 MB" below 1 GB, else "1.9 GB" (decimal
// units, as the dialog's question before a large fetch).
std::string ApproximateSize(std::int64_t bytes);

} // namespace cli
