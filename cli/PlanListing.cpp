/*
 * Formats the plan onto the caller's stream and keeps no totals, so the caller sums the estimates
 * of absent tiles itself.
 */
#include "cli/PlanListing.h"

#include "planning/PlanText.h"

namespace cli {

void PrintPlannedTile(std::FILE* out, const planning::PlannedTile& tile, bool present) {
    std::fprintf(out, "%s\t%s\t%s%s\n", tile.code.c_str(), tile.url.c_str(), tile.fileName.c_str(),
                 present ? "\tpresent" : "");
}

void PrintPlanCounts(std::FILE* out, int present, int toFetch, std::int64_t bytesToFetch) {
    const int planned = present + toFetch;
    // Depends on the count, not the bytes: 3 present and 0 to fetch ends at "0 to fetch".
    const std::string size =
        toFetch > 0 ? ", about " + planning::ApproximateSize(bytesToFetch) : "";
    // An empty plan reads "0 tiles planned".
    std::fprintf(out, "%d %s planned: %d present, %d to fetch%s\n", planned,
                 planned == 1 ? "tile" : "tiles", present, toFetch, size.c_str());
}

} // namespace cli
