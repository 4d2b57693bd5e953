#pragma once
// The plan of an area given as polygons: of the tiles that cover its envelope, only those whose
// ground it touches. Without a shape, every tile of the extent.

#include "planning/AreaShape.h"
#include "planning/TilePlan.h"

namespace planning {

// How many tiles of `extent` the plan holds.
int PlannedCount(const TileExtent& extent, const AreaShape* shape);

// As ForEachTile, leaving out the tiles `shape` does not touch; the others are numbered from 0
// in plan order.
void ForEachTileInArea(const TileExtent& extent, DataType type, const std::string& sourcePrefix,
                       const AreaShape* shape,
                       const std::function<void(const PlannedTile&)>& visit);

} // namespace planning
