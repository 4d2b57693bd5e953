#include "cli/PlanListing.h"

namespace cli {

void PrintPlannedTile(std::FILE* out, const planning::PlannedTile& tile, bool present) {
    std::fprintf(out, "%s\t%s\t%s%s\n", tile.code.c_str(), tile.url.c_str(), tile.fileName.c_str(),
                 present ? "\tpresent" : "");
}

void PrintPlanCounts(std::FILE* out, int present, int toFetch) {
    const int planned = present + toFetch;
    std::fprintf(out, "%d %s planned: %d present, %d to fetch\n", planned,
                 planned == 1 ? "tile" : "tiles", present, toFetch);
}

} // namespace cli
