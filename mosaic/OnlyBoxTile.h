#pragma once
// One tile of a raster of the box read where it lies: its attempts, and the pieces of it that
// cover the box.

#include "mosaic/OnlyBox.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace mosaic_detail {

// One tile from start to end, on a worker thread, its bytes from `source` on `bands`
// connections into `folder`; read anew once when the server's file changes meanwhile. `pieces`
// are left empty when nothing of it is needed.
mosaic::RemoteTileOutcome ReadTile(const mosaic::MosaicOptions& options,
                                   const planning::PlannedTile& tile, int index, int bands,
                                   mosaic::RangeSource& source, const std::filesystem::path& folder,
                                   const std::function<bool()>& keepGoing,
                                   std::vector<std::filesystem::path>& pieces);

} // namespace mosaic_detail
