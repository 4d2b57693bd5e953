#pragma once
// An NLCD tile asked of a coverage service (OGC WCS 2.0.1 GetCoverage) instead of fetched as a
// ZIP: the request names the tile's envelope on the product's own Albers grid, so the service
// cuts whole cells out of its raster and no class code is ever resampled.

#include "planning/ConusAlbers.h"

#include <string>

namespace planning {

// The coverage every request names unless the source's own query names one.
inline constexpr const char* kNlcdCoverageId = "NLCD_2021_Land_Cover_L48";

// The GetCoverage URL for the 3x3-degree tile whose south-west corner is (lat, lon), under the
// coverage service `service` (a checked source ending in "/wcs", with or without a query).
// service, version, request, coverageId and format are added unless the query already holds
// them; the two subsets are always added: X(x0,x1) and Y(y0,y1) in EPSG:5070 metres.
std::string CoverageTileUrl(const std::string& service, int lat, int lon);

// The envelope that request names, in EPSG:5070 metres: the answer must cover exactly this.
AlbersEnvelope CoverageTileEnvelope(int lat, int lon);

// The cell size of the product's grid, in metres, and where its cell edges lie: at 15 m past a
// multiple of 30.
inline constexpr double kNlcdCellMetres = 30.0;
inline constexpr double kNlcdGridOffsetMetres = 15.0;

// The class codes of the NLCD legend (those of Alaska included); a cell holds one of them or
// the raster's nodata.
inline constexpr int kNlcdLegendCodes[] = {11, 12, 21, 22, 23, 24, 31, 41, 42, 43,
                                           51, 52, 71, 72, 73, 74, 81, 82, 90, 95};

// The same request as `tileUrl` (made by CoverageTileUrl for the tile at lat, lon) for the part
// of the tile the box between the given degrees takes: the box's envelope on the Albers grid
// (whole 30 m cells, one more on each side) within the tile's envelope. The parts of a box's
// tiles together cover its whole envelope, as the whole tiles do, corners included.
std::string CoveragePartUrl(const std::string& tileUrl, int lat, int lon, double west, double south,
                            double east, double north);

} // namespace planning
