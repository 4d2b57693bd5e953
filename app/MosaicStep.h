#pragma once
// The step after the workers: one raster of the box from the tiles a fetch left on disk.

#include "download/TileOutcome.h"
#include "mosaic/Mosaic.h"

#include <filesystem>

// The raster each product's tile leaves for the mosaic, relative to the output directory: the
// .hgt for SRTM, the GridFloat .flt for NED, the GeoTIFF in the tile folder for NLCD.
std::filesystem::path TileRasterPath(const planning::PlannedTile& tile);

// The mosaic of `outcome`'s box into `output`: every planned tile's raster in plan order (those
// not on disk become nodata), the product, its source, datum, today's date and its licence.
mosaic::MosaicOptions MosaicOptionsFor(const FetchOutcome& outcome,
                                       const std::filesystem::path& output);

// Whether any tile of the fetch is on disk to build a mosaic from.
bool AnyTileOnDisk(const FetchOutcome& outcome);
