#include "planning/PlanText.h"

#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace planning {

std::string PlannedCountText(int mapsToFetch) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer,
                  mapsToFetch > 1 ? "Begining download of %d maps" : "Begining download of %d map",
                  mapsToFetch);
    return buffer;
}

std::string MegabytesText(double mbDownloaded, double mbTotal) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(2) << mbDownloaded << "  of  " << mbTotal;
    return text.str();
}

} // namespace planning
