#pragma once
// The tiles, all on the raster's grid, as one VRT of exactly the box's cells. Where only one
// tile covers cells they are copied as they are (a simple source: GDAL reads them several
// times faster than through a nodata test); where tiles overlap, the later one wins but for
// its nodata cells, exactly as gdalbuildvrt composes them.

#include "mosaic/RasterGrid.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mosaic_detail {

struct CombinedRaster {
    RasterGrid grid;
    GridCells cells;
    std::string wkt;
    OGRSpatialReferenceH srs = nullptr; // the same CRS, for its axis order
    GDALDataType cellType = GDT_Unknown;
    double nodata = 0;
    std::vector<std::pair<std::string, std::string>> metadata;
    bool categorical = false; // class codes: overviews pick a cell, never average
};

// The VRT's text. Tiles are named relative to `folder` where they lie below it (a VRT that is
// kept), else by their full name; an empty `folder` names them all in full.
std::string CombinedVrt(const std::vector<SurveyedTile>& tiles, const CombinedRaster& raster,
                        const std::filesystem::path& folder);

} // namespace mosaic_detail
