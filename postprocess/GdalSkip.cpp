/*
 * Refuses a fetch up front when the environment switches off a driver it needs. GdalSkipProblem
 * first looks for the driver's name in the setting, and only then asks ReadsGeoTiff about the
 * tiles, so a fetch that needs no GeoTIFF goes ahead regardless.
 */
#include "postprocess/GdalSkip.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace postprocess {

namespace {

// Whether GDAL_SKIP ("GTiff,JPEG" or "GTiff JPEG", any case, as GDAL reads it) names GTiff.
bool SkipsGeoTiff(const char* skip) {
    std::string name;
    for (const char* c = skip;; ++c) {
        // The end of the text closes a name just as a separator does, so the last one is compared
        // before the loop returns. Doubled separators only give empty names, which match nothing.
        if (*c == '\0' || *c == ',' || *c == ' ') {
            if (name == "gtiff")
                return true;
            name.clear();
            if (*c == '\0')
                return false;
        } else {
            // Through unsigned char, because tolower is undefined for a negative char.
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
    }
}

} // namespace

bool ReadsGeoTiff(const planning::PlannedTile& tile) {
    switch (tile.dataType) {
    case Srtm1:
        return false;
    case Nlcd2021:
        return tile.fromCoverageService; // a ZIP is only unpacked
    case Ned1:
    case Ned13:
    case Cop30:
    case Cop90:
        return true;
    }
    return false;
}

std::optional<std::string> GdalSkipProblem(const std::vector<const planning::PlannedTile*>& tiles,
                                           bool mosaic) {
    const char* skip = std::getenv("GDAL_SKIP");
    if (!skip || !SkipsGeoTiff(skip))
        return std::nullopt;
    // A mosaic needs the driver whatever the tiles are, even if the list is empty.
    const bool needed =
        mosaic || std::any_of(tiles.begin(), tiles.end(), [](const planning::PlannedTile* tile) {
            return ReadsGeoTiff(*tile);
        });
    if (!needed)
        return std::nullopt;
    return std::string("The environment variable GDAL_SKIP (\"") + skip +
           "\") switches off GDAL's GTiff driver, which " +
           (mosaic ? "the raster of the box" : "the tiles of this fetch") +
           " need. Remove GTiff from GDAL_SKIP and fetch again.";
}

} // namespace postprocess
