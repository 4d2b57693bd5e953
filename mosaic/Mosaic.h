#pragma once
// One raster of a box from the tiles a fetch left on disk: a cloud-optimised GeoTIFF (FILE.tif,
// FILE.tiff) or a VRT over the tiles themselves (FILE.vrt, no copy). The cells are the tiles'
// own, on their own grid and in their own CRS (NLCD stays in Albers), clipped to the cells
// that cover the box: every cell the box touches, also at its east and south edges, where
// gdal_translate -projwin would round a part of a cell away. Nothing is resampled. Tiles that
// are not on disk (ocean, failed) and gaps hold the tiles' nodata.
//
// Where tiles overlap (USGS tiles share 6 cells with each neighbour), the tile later in
// MosaicOptions::tiles wins, exactly as gdalbuildvrt does with its files in that order.
//
// The front ends call CheckMosaicOutput before a fetch starts and BuildMosaic after its workers
// are done, on any one thread at a time: it bounds GDAL's process-wide block cache while it runs.

#include "planning/AreaShape.h"
#include "planning/DataType.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mosaic {

// Written into the raster as metadata items (PRODUCT, SOURCE_URL, VERTICAL_DATUM, FETCH_DATE,
// LICENCE); empty ones are left out, except that an empty vertical datum takes the product's.
struct MosaicMetadata {
    std::string product;       // "SRTM 1 arc-second", ...
    std::string sourceUrl;     // where the tiles came from
    std::string verticalDatum; // "" for DefaultVerticalDatum(product)
    std::string fetchDate;     // as the front end shows it, e.g. 2026-12-18
    std::string licence;       // licence or attribution text
};

struct MosaicOptions {
    DataType product = Srtm1;
    // The box in degrees of latitude and longitude.
    double south = 0.0;
    double north = 0.0;
    double west = 0.0;
    double east = 0.0;
    // Each tile's result on disk, as the plan names it: SRTM/N38W105.hgt,
    // NED_1/USGS_1_n39w105/USGS_1_n39w105.flt, NLCD_2021/NLCD2021_N36W99/NLCD2021_N36W99.tif,
    // COP30/<name>.tif. Paths that are not there are left out (their cells become nodata).
    // A VRT output names NED tiles by their true grid: one converted before that file was kept
    // gets it written beside its .flt, from its header.
    std::vector<std::filesystem::path> tiles;
    // Ends in .tif, .tiff or .vrt (see CheckMosaicOutput); replaced when it exists.
    std::filesystem::path output;
    MosaicMetadata metadata;
    // An area read from a file within the box: cells whose centre lies outside it are nodata.
    // Only a .tif or .tiff output can hold the cut. Null for the whole box.
    std::shared_ptr<const planning::AreaShape> area;
};

// Called with the fraction done (0..1) from the thread that runs BuildMosaic; returning false
// cancels.
using MosaicProgress = std::function<bool(double fraction)>;

struct [[nodiscard]] MosaicResult {
    enum class Status { Ok, Cancelled, Failed };
    Status status = Status::Failed;
    std::string reason; // when Failed: a sentence a user understands
    // The tiles of MosaicOptions::tiles that were not on disk and so are nodata in the output.
    std::vector<std::filesystem::path> missingTiles;
    // When Ok, what was made: its size in cells and its CRS ("EPSG:4269" where the CRS has an
    // authority code, else its WKT), for the report.
    int width = 0;
    int height = 0;
    std::string crs;

    bool Ok() const { return status == Status::Ok; }
};

// The vertical datum of a product's heights: "EGM96" (SRTM), "NAVD88" (NED), "" (land cover).
const char* DefaultVerticalDatum(DataType product);

// Why a raster cut to an area cannot be a .vrt: a VRT over the tiles has no cells of its own.
inline constexpr const char* kAreaNeedsTiffText =
    "The raster of an area must be a .tif or .tiff file: a .vrt over the tiles cannot leave "
    "the cells outside the area as nodata.";

// "" when `output` can be written by BuildMosaic; otherwise the usage error to show: a folder
// that does not exist, a folder of that name, an extension other than .tif/.tiff/.vrt.
[[nodiscard]] std::string CheckMosaicOutput(const std::filesystem::path& output);

// Builds options.output. Cancelled or failed, neither the output nor any temporary file is
// left (an output that existed before is untouched); no tile on disk at all is a failure.
MosaicResult BuildMosaic(const MosaicOptions& options, const MosaicProgress& progress = {});

} // namespace mosaic
