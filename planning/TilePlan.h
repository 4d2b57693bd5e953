#pragma once
// The tiles of a checked box, in plan order: column by column from west to east, each column
// from south to north. Each tile's names and places are worked out here once; the existence
// test, the transfer and the worker all read them from the plan.

#include "planning/TileExtent.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace planning {

struct PlannedTile {
    int index = 0; // position in plan order, from 0
    int lat = 0;   // south-west corner
    int lon = 0;
    DataType dataType = Srtm1;
    std::string code;
    std::string url;
    std::string fileName; // the download, relative to the output directory
    // Where post-processing leaves the tile, relative to the output directory: a file (SRTM) or
    // the tile's folder. Something there means the tile is on disk.
    std::string resultPath;
    std::int64_t estimate = 0; // bytes, until the transfer announces the real size
    // An NLCD tile asked of a coverage service: the download is the tile's GeoTIFF itself
    // (NLCD2021_N36W99.tif), not a ZIP.
    bool fromCoverageService = false;
    // The directory the two paths above are relative to, absolute; empty: the working one.
    std::filesystem::path outputDirectory;
};

// Where the tile's download and its result are on disk (UTF-8): under its output directory.
std::string DownloadOnDisk(const PlannedTile& tile);
std::string ResultOnDisk(const PlannedTile& tile);

// Calls `visit` for every tile of `extent`, its URL under `sourcePrefix` (for NLCD: a request to
// it when it is a coverage service).
void ForEachTile(const TileExtent& extent, DataType type, const std::string& sourcePrefix,
                 const std::function<void(const PlannedTile&)>& visit);

// Whether something (file or folder) exists at the tile's result path, under its output
// directory, and can be a tile of its product (TileOnDisk.h). A status query that fails for any
// reason counts as absent: the tile is then fetched again.
bool TileExists(const PlannedTile& tile);

} // namespace planning
