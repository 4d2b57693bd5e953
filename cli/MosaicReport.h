#pragma once
// The raster of the box in --report: what became of it, its CRS and nodata, the tiles it left
// as nodata and why, and what it resampled or warped.

#include "mosaic/Mosaic.h"

#include <string>

namespace cli {

// The report's member `"mosaic": {...}` for the raster written to `file`.
std::string MosaicReportMember(const mosaic::MosaicResult& result, const std::string& file);

} // namespace cli
