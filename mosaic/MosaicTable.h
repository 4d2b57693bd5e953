#pragma once
// The mosaic as the raster module offers it, seen alike by the module and the program (whose
// BuildMosaic, in MosaicForward.cpp, calls through here).

#include "mosaic/Mosaic.h"

namespace mosaic_detail {

struct MosaicRaster {
    mosaic::MosaicResult (*buildMosaic)(const mosaic::MosaicOptions& options,
                                        const mosaic::MosaicProgress& progress);
    std::string (*checkRasterSettings)(const mosaic::RasterSettings& settings, DataType product,
                                       const std::filesystem::path& output);
};

} // namespace mosaic_detail
