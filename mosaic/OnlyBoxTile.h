#pragma once
// One tile of a raster of the box read where it lies: its attempts, and the pieces of it that
// cover the box.

#include "mosaic/OnlyBox.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace mosaic_detail {

// One tile from start to end, on a worker thread: its attempts, each from the tile's start,
// with the fetch's back-off between them, on `bands` connections. `pieces` are left empty when
// nothing of it is needed.
mosaic::RemoteTileOutcome
ReadTile(const mosaic::MosaicOptions& options, const planning::PlannedTile& tile, int index,
         int bands, const mosaic::RemoteSettings& settings, const std::filesystem::path& folder,
         const std::function<bool()>& keepGoing, std::vector<std::filesystem::path>& pieces);

} // namespace mosaic_detail
