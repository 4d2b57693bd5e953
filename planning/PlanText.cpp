/*
 * Formats counts and sizes as the status lines show them. PlanSummaryText joins the tile counts
 * and calls ApproximateSize only when something is left to fetch.
 */
#include "planning/PlanText.h"

#include <cmath>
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
    // The classic locale keeps the point and adds no digit grouping, whatever the program's global
    // locale is.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(2) << mbDownloaded << "  of  " << mbTotal;
    return text.str();
}

std::string ApproximateSize(std::int64_t bytes) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Rounded first, so 999.7 MB reads "1.0 GB" rather than "1000 MB".
    const double megabytes = std::round(static_cast<double>(bytes) / 1e6);
    // The rounded value only chooses the unit; gigabytes are computed from the bytes again, so
    // 1.94e9 gives "1.9 GB". Below half a megabyte the text is "0 MB".
    if (megabytes < 1000)
        text << std::fixed << std::setprecision(0) << megabytes << " MB";
    else
        text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / 1e9 << " GB";
    return text.str();
}

std::string PlanSummaryText(int tiles, int onDisk, int notOnServer, std::int64_t bytesToFetch) {
    std::string text = std::to_string(tiles) + (tiles == 1 ? " tile, " : " tiles, ") +
                       std::to_string(onDisk) + " on disk, ";
    if (notOnServer > 0)
        text += std::to_string(notOnServer) + " not on the server, ";
    // Tiles missing on the server count as settled: with 4 tiles, 3 on disk and 1 missing, 4 < 4
    // fails and `bytesToFetch` is ignored.
    text += onDisk + notOnServer < tiles ? "about " + ApproximateSize(bytesToFetch) + " to download"
                                         : "nothing to download";
    return text;
}

} // namespace planning
