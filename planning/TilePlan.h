#pragma once
// The tiles of a checked box, in plan order: column by column from west to east, each column
// from south to north.

#include "planning/TileExtent.h"
#include "planning/TileJob.h"

#include <functional>
#include <string>

namespace planning {

struct PlannedTile {
    int lat = 0; // south-west corner
    int lon = 0;
    std::string code;
    std::string url;
    std::string fileName;
    std::string existencePath;
};

// Calls `visit` for every tile of `extent`, its URL under `sourcePrefix`.
void ForEachTile(const TileExtent& extent, DataType type, const std::string& sourcePrefix,
                 const std::function<void(const PlannedTile&)>& visit);

// Whether something (file or folder) exists at the tile's existence path, relative to the
// working directory. A status query that fails for any reason counts as absent: the tile is
// then fetched again.
bool TileExists(const PlannedTile& tile);

// The job that fetches a tile: all zero but its URL, file name, product and size estimate.
TileJob MakeJob(const PlannedTile& tile, DataType type);

} // namespace planning
