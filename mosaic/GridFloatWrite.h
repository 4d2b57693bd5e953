#pragma once
// The raster of the box as GridFloat (FILE.flt): Float32 cells written by GDAL's EHdr driver,
// the .prj it writes beside them, and a seven-line .hdr whose corner is the grid's own lower-left
// corner (not the half-cell-off corner of the tiles' headers), in every digit a double holds.

#include "mosaic/GdalSupport.h"

#include <filesystem>
#include <string>

namespace mosaic_detail {

// Whether `output` names a GridFloat raster (.flt in any case).
bool IsGridFloatOutput(const std::filesystem::path& output);

// Writes `source` at `path` (.flt) with its .hdr and .prj. False with `reason` when it could not:
// cells that are not square, which the header cannot say, or a write GDAL refused.
bool WriteGridFloat(GDALDatasetH source, const std::filesystem::path& path, std::string& reason);

// The files beside a GridFloat raster at `path`: its .hdr and .prj.
std::filesystem::path HeaderOf(const std::filesystem::path& path);
std::filesystem::path ProjectionOf(const std::filesystem::path& path);

} // namespace mosaic_detail
