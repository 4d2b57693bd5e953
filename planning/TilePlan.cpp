/*
 * Walks a box of map tiles and hands each one to a visitor with its names, URL and relative paths
 * filled in. The disk lookups join those paths to the tile's output directory only when asked, so
 * the directory can be set after planning. Presence is judged by inspecting the result path, not
 * by mere existence.
 */
#include "planning/TilePlan.h"

#include "planning/CoverageRequest.h"
#include "planning/Products.h"
#include "planning/TileNames.h"
#include "planning/TileOnDisk.h"
#include "planning/TileSources.h"
#include "platform/Utf8Path.h"

namespace planning {

void ForEachTile(const TileExtent& extent, DataType type, const std::string& sourcePrefix,
                 const std::function<void(const PlannedTile&)>& visit) {
    // One object is reused for the whole walk, so a visitor that keeps a tile must copy it.
    // outputDirectory is left empty here.
    PlannedTile tile;
    tile.dataType = type;
    tile.estimate = EstimatedBytes(type);
    tile.index = 0;
    tile.fromCoverageService = ProductOf(type).coverageService && IsCoverageService(sourcePrefix);
    // The service sends the tile's cells uncompressed, one byte each, and announces no size:
    // about 9,000 x 11,000 of them.
    if (tile.fromCoverageService)
        tile.estimate = 100'000'000;
    // With 5 columns and a step of 2, c takes 0, 2 and 4. The step must be positive or the walk
    // never ends.
    for (int c = 0; c < extent.columns; c += extent.step) {
        for (int r = 0; r < extent.rows; r += extent.step) {
            tile.lat = extent.lat0 + r;
            // A box across the antimeridian runs on past 180; its tiles there are named from -180.
            tile.lon = WrappedLongitude(extent.lon0 + c);
            tile.code = TileCode(type, tile.lat, tile.lon);
            if (tile.fromCoverageService) {
                tile.url = CoverageTileUrl(sourcePrefix, tile.lat, tile.lon);
                tile.fileName = "NLCD2021_" + tile.code + ".tif";
            } else {
                tile.url = TileUrl(type, sourcePrefix, tile.lat, tile.lon);
                tile.fileName = RemoteFileName(type, tile.lat, tile.lon);
            }
            tile.resultPath = ResultPath(type, tile.lat, tile.lon);
            visit(tile);
            ++tile.index;
        }
    }
}

namespace {

std::string UnderOutputDirectory(const PlannedTile& tile, const std::string& relative) {
    // Without a directory the relative path goes back unchanged and resolves against the working
    // directory.
    if (tile.outputDirectory.empty())
        return relative;
    return platform::Utf8FromPath(tile.outputDirectory / platform::PathFromUtf8(relative));
}

} // namespace

std::string DownloadOnDisk(const PlannedTile& tile) {
    return UnderOutputDirectory(tile, tile.fileName);
}

std::string ResultOnDisk(const PlannedTile& tile) {
    return UnderOutputDirectory(tile, tile.resultPath);
}

bool TileExists(const PlannedTile& tile) {
    // Bad gives false just as Missing does.
    return InspectTileOnDisk(tile) == TileOnDisk::Tile;
}

} // namespace planning
