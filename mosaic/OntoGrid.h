#pragma once
// A tile that is not on the raster's grid (another CRS, or coarser cells) shown on it by
// GDAL's warper, as a VRT: the cells of the grid whose centres lie within the tile.

#include "mosaic/RasterGrid.h"

#include <filesystem>
#include <string>

namespace mosaic_detail {

// The tile's footprint in `srs`: west, south, east, north. False when it cannot be placed.
bool FootprintIn(const SurveyedTile& tile, OGRSpatialReferenceH srs, std::array<double, 4>& box,
                 double& suggestedCell);

// Writes a warped VRT named `vrtName` (a file, or a name in GDAL's memory files) that shows
// `tile` on `grid` in `srs`, its cells taken by `method` (a GDAL name: "near", "bilinear",
// "cubic") and nodata `nodata` where the tile has none. On success `tile` names the VRT and
// has its place on the grid; false when GDAL could not make it.
// `sameCrs`: the tile is in `srs` already (perhaps spelt otherwise): only its cells change.
bool WarpOntoGrid(SurveyedTile& tile, const RasterGrid& grid, OGRSpatialReferenceH srs,
                  bool sameCrs, const char* method, double nodata, const std::string& vrtName);

// Where a VRT output keeps a tile's warped VRT for good: beside it, named after both and after
// the grid and method (box.NLCD2021_N39W96.1f0c2d3e.vrt), so that a VRT of another box that
// still names an earlier one keeps it as it was.
std::string LastingGridName(const std::filesystem::path& output, const std::filesystem::path& tile,
                            const RasterGrid& grid, const std::string& method);

} // namespace mosaic_detail
