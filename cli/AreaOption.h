#pragma once
// --area FILE: the polygons of a vector file instead of the four edges of a box.

#include "planning/AreaShape.h"

#include <filesystem>
#include <memory>

namespace cli {

// Reads `file` into `area`. False, with the problem printed, when the file gives no area, or
// when `mosaic` (empty: none) names a raster that cannot hold the cut.
[[nodiscard]] bool ReadAreaOption(const std::filesystem::path& file,
                                  const std::filesystem::path& mosaic,
                                  std::shared_ptr<const planning::AreaShape>& area);

} // namespace cli
