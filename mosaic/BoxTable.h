#pragma once
// The area reader and the only-the-box raster as the raster module offers them, seen alike by
// the module and the program (whose functions of the same names, in BoxForward.cpp, call
// through here).

#include "mosaic/AreaFile.h"
#include "mosaic/OnlyBox.h"

namespace mosaic_detail {

inline constexpr const char* kBoxTableSymbol = "kestrune_box_raster";

struct BoxRaster {
    mosaic::AreaFileResult (*readAreaFile)(const std::filesystem::path& file);
    mosaic::OnlyBoxResult (*buildOnlyBoxMosaic)(
        const mosaic::MosaicOptions& options, const std::vector<planning::PlannedTile>& tiles,
        mosaic::RangeSource& source, const std::filesystem::path& workFolder,
        const mosaic::MosaicProgress& progress,
        const std::function<void(const mosaic::RemoteTileOutcome&)>& tileEnded,
        const std::function<void(std::int64_t)>& received);
};

} // namespace mosaic_detail
