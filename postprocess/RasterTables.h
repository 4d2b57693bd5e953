#pragma once
// The post-processing functions the raster module offers, as the module and the program both
// see them. The program's functions of the same names (RasterForward.cpp) call through here.

#include "planning/TilePlan.h"

#include <filesystem>
#include <optional>
#include <string>

namespace postprocess_detail {

struct PostprocessRaster {
    std::optional<std::string> (*convertToGridFloat)(const std::string& fileName,
                                                     const std::filesystem::path& tileFolder);
    std::optional<std::string> (*copernicusTileProblem)(const std::string& path,
                                                        const planning::PlannedTile& tile);
    std::optional<std::string> (*coverageTileProblem)(const std::string& path,
                                                      const planning::PlannedTile& tile);
    std::optional<std::string> (*nedPlacementProblem)(const std::string& fileName,
                                                      const planning::PlannedTile& tile);
};

} // namespace postprocess_detail
