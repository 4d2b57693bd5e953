/*
 * Derives a tile's cache key and cache use from its plan alone, so equal product and URL give
 * equal keys.
 */
#include "download/TileCacheUse.h"

#include "planning/Products.h"

namespace download {

cache::CacheKey CacheKeyOf(const planning::PlannedTile& tile) {
    return CacheKeyOf(tile.dataType, tile.url);
}

cache::CacheKey CacheKeyOf(DataType type, const std::string& url) {
    return {std::string(planning::ProductOf(type).shortName), url};
}

cache::Use CacheUseOf(const planning::PlannedTile& tile) {
    // The coverage flag counts whatever the data type is.
    const bool keptAsItCame =
        tile.dataType == Cop30 || tile.dataType == Cop90 || tile.fromCoverageService;
    return keptAsItCame ? cache::Use::Kept : cache::Use::ReadOnce;
}

} // namespace download
