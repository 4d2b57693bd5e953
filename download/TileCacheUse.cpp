#include "download/TileCacheUse.h"

#include "planning/Products.h"

namespace download {

cache::CacheKey CacheKeyOf(const planning::PlannedTile& tile) {
    return {std::string(planning::ProductOf(tile.dataType).shortName), tile.url};
}

cache::Use CacheUseOf(const planning::PlannedTile& tile) {
    const bool keptAsItCame =
        tile.dataType == Cop30 || tile.dataType == Cop90 || tile.fromCoverageService;
    return keptAsItCame ? cache::Use::Kept : cache::Use::ReadOnce;
}

} // namespace download
