/*
 * Narrows a tile extent to the tiles an area touches. Counting and visiting both go through
 * TileTouches, so they apply the same test to a tile, and a null shape lets every tile through.
 */
#include "planning/AreaPlan.h"

namespace planning {

namespace {

bool TileTouches(const AreaShape* shape, int lat, int lon, int size) {
    const auto touches = [&](int west) {
        return BoxTouchesArea(
            *shape, GeoEnvelope{static_cast<double>(west), static_cast<double>(lat),
                                static_cast<double>(west + size), static_cast<double>(lat + size)});
    };
    // An area across the antimeridian holds the tiles west of it past 180.
    return !shape || touches(lon) || (lon < 0 && touches(lon + 360));
}

} // namespace

int PlannedCount(const TileExtent& extent, const AreaShape* shape) {
    // Without a shape the extent's own count stands, and no tile is tested.
    if (!shape)
        return extent.plannedCount;
    int count = 0;
    for (int c = 0; c < extent.columns; c += extent.step)
        for (int r = 0; r < extent.rows; r += extent.step)
            count += TileTouches(shape, extent.lat0 + r, extent.lon0 + c, extent.step);
    return count;
}

void ForEachTileInArea(const TileExtent& extent, DataType type, const std::string& sourcePrefix,
                       const AreaShape* shape,
                       const std::function<void(const PlannedTile&)>& visit) {
    int index = 0;
    ForEachTile(extent, type, sourcePrefix, [&](PlannedTile tile) {
        if (!TileTouches(shape, tile.lat, tile.lon, extent.step))
            return;
        // Replaces the index given by ForEachTile, so the numbers have no gaps: if only the first
        // and third of three tiles touch the area, they become 0 and 1.
        tile.index = index++;
        visit(tile);
    });
}

} // namespace planning
