#pragma once
// Each tile on disk looked at before the raster of the box is built from it: is it the
// product's raster at all (a .hgt cut short or holding a GeoTIFF, a .flt shorter than its grid,
// a tile of another cell type), where does it lie, and is its horizontal CRS the product's.

#include "mosaic/GdalSupport.h"
#include "mosaic/ProductFrame.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace mosaic_detail {

struct SurveyedTile {
    std::filesystem::path path;   // as the plan names it
    std::filesystem::path onDisk; // where it is: under the folder the tiles were given in
    std::string name;             // what GDAL opens: the tile, or its grid beside a .flt
    std::array<double, 6> transform{};
    int width = 0;
    int height = 0;
    bool productCrs = true; // false: another horizontal CRS, to be warped
    std::string crsLabel;   // the tile's own CRS when it is not the product's
    bool hasNodata = false;
    double nodata = 0;
    // How many times coarser than its cells each of its own overviews is (2, 4, ...): the raster
    // of the box takes its overviews from those every tile has rather than from all its cells.
    std::vector<int> overviewFactors;
    std::vector<std::array<short, 4>> colours; // its colour table (land cover); empty: none

    double West() const { return transform[0]; }
    double East() const { return transform[0] + width * transform[1]; }
    double North() const { return transform[3]; }
    double South() const { return transform[3] + height * transform[5]; }
};

struct BadTileFound {
    std::filesystem::path path;
    std::string reason;
};

// Looks at `names` (GDAL's names of the tiles `paths`, one for one). Tiles fit to use go to
// `tiles`, the others to `bad` with what is wrong, in a few words.
void SurveyTiles(const std::vector<std::string>& names,
                 const std::vector<std::filesystem::path>& paths,
                 const std::filesystem::path& folder, const ProductFrame& frame,
                 std::vector<SurveyedTile>& tiles, std::vector<BadTileFound>& bad);

} // namespace mosaic_detail
