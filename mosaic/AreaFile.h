#pragma once
// An area read from a vector file (GeoJSON, GeoPackage, shapefile, KML or any other layer
// GDAL's vector drivers read): every polygon of every layer, holes kept, turned into degrees
// of longitude and latitude from the layer's own CRS. Runs in the raster module, loaded on
// first use.

#include "planning/AreaShape.h"

#include <filesystem>
#include <string>

namespace mosaic {

struct [[nodiscard]] AreaFileResult {
    planning::AreaShape shape;
    std::string problem; // when the file gives no usable area: a sentence a user understands

    bool Ok() const { return problem.empty(); }
};

// Fails for a name that is no file (a FIFO, a device), a file that is no vector layer, one with
// no polygon, an empty polygon, a point that is not a finite number, a CRS that cannot be turned
// into degrees, one no box of longitudes holds (around a pole), and outlines that are not valid
// polygons (crossing themselves, overlapping each other), with GEOS's reason. An area across the
// antimeridian (split there, or with longitudes past 180) comes as one piece whose east runs on
// past 180.
AreaFileResult ReadAreaFile(const std::filesystem::path& file);

} // namespace mosaic
