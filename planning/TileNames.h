#pragma once
// The names of one tile, from its south-west corner in whole degrees: its code, the file the
// server holds, the path where its result lies, and its URL.

#include "planning/DataType.h"

#include <string>

namespace planning {

// N38W105 (SRTM), n39w105 (both NED products: named after the north-west corner), N36W99 (NLCD),
// N46_00_E006_00 (both Copernicus products; S02_00_E031_00 spans 2 S to 1 S).
std::string TileCode(DataType type, int lat, int lon);

// The remote file name, which is also the local download name: N38W105.SRTMGL1.hgt.zip,
// USGS_1_n39w105.tif, USGS_13_n39w105.tif, NLCD2021_N36W99.ZIP,
// Copernicus_DSM_COG_10_N46_00_E006_00_DEM.tif (GLO-30; GLO-90 has _COG_30_).
std::string RemoteFileName(DataType type, int lat, int lon);

// Relative to the output directory: where post-processing leaves the tile (SRTM/N38W105.hgt,
// NED_1/USGS_1_n39w105, NED_13/USGS_13_n39w105, NLCD_2021/NLCD2021_N36W99,
// COP30/Copernicus_DSM_COG_10_N46_00_E006_00_DEM.tif). Something there means the tile is on disk.
std::string ResultPath(DataType type, int lat, int lon);

// The tile's URL under a checked source prefix (which ends in "/"): the file name for SRTM and
// NLCD; "1/TIFF/current/" or "13/TIFF/current/", the code, "/" and the file name for NED; the
// file name without ".tif", "/" and the file name for Copernicus.
std::string TileUrl(DataType type, const std::string& sourcePrefix, int lat, int lon);

} // namespace planning
