#include "cli/PlanListing.h"

#include <cmath>

namespace cli {

void PrintPlannedTile(std::FILE* out, const planning::PlannedTile& tile, bool present) {
    std::fprintf(out, "%s\t%s\t%s%s\n", tile.code.c_str(), tile.url.c_str(), tile.fileName.c_str(),
                 present ? "\tpresent" : "");
}

void PrintPlanCounts(std::FILE* out, int present, int toFetch, std::int64_t bytesToFetch) {
    const int planned = present + toFetch;
    const std::string size = toFetch > 0 ? ", about " + ApproximateSize(bytesToFetch) : "";
    std::fprintf(out, "%d %s planned: %d present, %d to fetch%s\n", planned,
                 planned == 1 ? "tile" : "tiles", present, toFetch, size.c_str());
}

std::string ApproximateSize(std::int64_t bytes) {
    char text[32];
    // Rounded first, so 999.7 MB reads "1.0 GB" rather than "1000 MB".
    const double megabytes = std::round(static_cast<double>(bytes) / 1e6);
    if (megabytes < 1000)
        std::snprintf(text, sizeof text, "%.0f MB", megabytes);
    else
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

} // namespace cli
