#pragma once
// How a tile of the plan meets the shared tile cache: the key it is kept under and what the
// project does with what the cache gives it.

#include "cache/TileCache.h"
#include "planning/TilePlan.h"

namespace download {

// The product's --type name and the tile's URL: another source is another tile.
cache::CacheKey CacheKeyOf(const planning::PlannedTile& tile);
cache::CacheKey CacheKeyOf(DataType type, const std::string& url);

// Kept, for a tile published as it came (Copernicus, a coverage answer); read once for one
// unpacked or converted, whose download the worker removes.
cache::Use CacheUseOf(const planning::PlannedTile& tile);

} // namespace download
