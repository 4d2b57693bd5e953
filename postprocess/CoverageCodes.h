#pragma once
// A coverage answer is the tile only when it lies on the product's grid and holds the
// product's codes: an answer shifted by a fraction of a cell, or one of another coverage (a
// service's default, another product's codes), would be kept as land cover otherwise.

#include <gdal.h>

#include <optional>
#include <string>

namespace postprocess_detail {

// Why a raster whose upper-left corner is (west, north) in EPSG:5070 metres is off the 30 m
// grid of the product by more than a millimetre; none when it is on it.
std::optional<std::string> OffGridProblem(double west, double north);

// Why the one Byte band of `dataset` holds a code that is neither an NLCD class nor its nodata,
// read whole; none when every cell is one.
std::optional<std::string> ForeignCodeProblem(GDALDatasetH dataset);

} // namespace postprocess_detail
