#pragma once
// What makes an area file or the area it gives unusable, found before anything is fetched: a
// name that is no file (a FIFO would block the reading until a signal, a device would be read
// for ever), a point that is not a finite number, an outline that crosses itself or polygons
// that overlap (GDAL's cut of the raster would refuse them only after the fetch).

#include "planning/AreaShape.h"

#include <ogr_api.h>

#include <filesystem>
#include <string>

namespace mosaic_detail {

// Why `file` cannot be read as an area file ("is a FIFO, not a file"), "" when it can be tried:
// a regular file, a folder (a shapefile's), or a name the system does not know (GDAL's own
// names, and its words for a missing file).
std::string AreaFileKindProblem(const std::filesystem::path& file);

// Whether some point of `geometry` (of any kind, nested or not) is NaN or infinite.
bool HasNonFinitePoint(OGRGeometryH geometry);

// Why `area` is no valid area, in GEOS's words ("Self-intersection at or near point ..."), with
// which of its polygons; "" when it is valid.
std::string AreaShapeProblem(const planning::AreaShape& area);

} // namespace mosaic_detail
