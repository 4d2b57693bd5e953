#pragma once
// The true grid of a converted NED tile, kept beside its GridFloat raster. The seven-line
// header places the grid half a cell off on purpose, so anything that needs the tile's real
// position (the mosaic of a box) reads this small VRT instead: the .flt as a raw band with the
// download's own geotransform, SRS and nodata, written as exact doubles.

#include <gdal.h>

#include <filesystem>

// The VRT that describes `fltPath`: the same folder and name with ".vrt" (USGS_1_n39w105.vrt).
std::filesystem::path TileGridPath(const std::filesystem::path& fltPath);

// Writes TileGridPath(fltPath) for the single-band Float32 `source` that GDAL translated into
// `fltPath` (cell for cell, in this machine's byte order). Returns false when the source has no
// geotransform or the file could not be written completely; nothing is left then.
[[nodiscard]] bool WriteTileGrid(GDALDatasetH source, const std::filesystem::path& fltPath);
