#pragma once
// The coverage service the NLCD tests ask: the WCS test server cutting its answers out of a
// synthetic Albers raster of class codes.

#include "tests/support/fixtures/Fixtures.h"

#include <filesystem>

namespace integration {

inline constexpr const char* kCoverageId = "NLCD_2021_Land_Cover_L48";
inline constexpr const char* kServicePath = "/geoserver/mrlc_download/NLCD_2021_Land_Cover_L48/wcs";

// The raster the service cuts from: the product's 30 m grid, around the tile N36W99
// (36..39 N, 99..96 W) with some margin, far from the tile N36W105.
inline std::filesystem::path MakeServiceCoverage(const std::filesystem::path& path) {
    fixtures::NlcdOptions options;
    options.cellSize = 30;
    options.west = -300015;
    options.north = 1800015;
    options.width = 360 * 30;
    options.height = 420 * 30;
    fixtures::MakeNlcdGeoTiff(path, options);
    return path;
}

} // namespace integration
