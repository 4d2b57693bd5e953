#pragma once
// One raster of a box from the tiles a fetch left on disk: a cloud-optimised GeoTIFF (FILE.tif,
// FILE.tiff) or a VRT over the tiles themselves (FILE.vrt, no copy). The cells are the tiles'
// own, on their own grid, clipped to the cells that cover the box: every cell the box touches,
// also at its east and south edges, where gdal_translate -projwin would round a part of a cell
// away, but no cell that belongs to a tile the plan does not hold (Copernicus cells are centred
// on whole degrees, so a whole-degree box ends one cell short at its east and south edges).
//
// The raster is in the product's CRS, compound where its heights have a known datum (SRTM
// EPSG:4326+5773, Copernicus EPSG:4326+3855, NED EPSG:4269+5703; NLCD EPSG:5070). Tiles whose
// horizontal CRS is the product's (with or without a vertical part, by code or spelt out) are
// taken as they are; a tile in another CRS is warped onto the grid of the others (NLCD: nearest
// neighbour, on its 30 m grid when no tile is in Albers). Where tiles differ in cell width
// (Copernicus above 50, 60, 70, 80 and 85 degrees), the finest tile's grid is the raster's and
// only the coarser tiles are resampled. Every such change is named in MosaicResult::notes.
//
// Every raster declares nodata: SRTM -32768, NED -999999, NLCD the tiles' own (250 when they
// declare none), Copernicus -32767 (its tiles declare none). Tiles not on disk (ocean, withheld,
// failed), tiles on disk that are not the product's raster (MosaicResult::badTiles) and gaps
// hold it.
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

// How cells of a coarser tile are brought to the raster's finer grid; class codes (NLCD) are
// always taken by nearest neighbour.
enum class Resampling { Nearest, Bilinear, Cubic };

// "nearest", "bilinear", "cubic".
const char* ResamplingName(Resampling resampling);
// The method a name stands for; false when it stands for none.
bool ResamplingFromName(const std::string& name, Resampling& resampling);

// The grid the raster is warped onto, its options named as gdalwarp names them. All empty: the
// product's own grid, as the tiles lie.
struct OutputGrid {
    std::string targetSrs;      // --t-srs: an EPSG code, WKT or PROJ string; "" the product's
    double resolutionX = 0;     // --tr, in the target CRS's units; 0: the cell GDAL suggests
    double resolutionY = 0;     // 0: as resolutionX
    bool aligned = false;       // --tap: edges on whole multiples of the resolution
    std::filesystem::path like; // --like: that raster's CRS, extent and cells, exactly

    bool Any() const { return !targetSrs.empty() || resolutionX > 0 || !like.empty(); }
};

// What the heights are measured from: the product's geoid (as the tiles hold them), or the
// ellipsoid, the product's geoid taken off through PROJ.
enum class Heights { Orthometric, Ellipsoidal };

// What the raster becomes beyond the tiles' own cells: another grid, other heights, voids filled.
struct RasterSettings {
    OutputGrid grid;
    Heights heights = Heights::Orthometric;
    // Nodata cells inside the box or area filled by inverse-distance interpolation from valid
    // cells at most this many cells away; 0: none filled.
    int fillVoidsDistance = 0;

    bool Any() const {
        return grid.Any() || heights != Heights::Orthometric || fillVoidsDistance > 0;
    }
};

// The cell distance --fill-voids takes when given none.
inline constexpr int kDefaultFillVoidsDistance = 100;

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
    // The folder relative tiles are under (the output directory); empty: the working one.
    std::filesystem::path tileFolder;
    // Ends in .tif, .tiff, .vrt or .flt (see CheckMosaicOutput); replaced when it exists. A .flt
    // is GridFloat: Float32 cells, a .hdr with the grid's exact lower-left corner, a .prj.
    std::filesystem::path output;
    MosaicMetadata metadata;
    Resampling resampling = Resampling::Bilinear;
    // An area read from a file within the box: cells whose centre lies outside it are nodata.
    // Only a .tif or .tiff output can hold the cut. Null for the whole box.
    std::shared_ptr<const planning::AreaShape> area;
    RasterSettings settings;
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
    // Tiles on disk that are not the product's raster (cut short, of another format or cell
    // type, unreadable): left out, so their cells are nodata, never heights of 0 m.
    struct BadTile {
        std::filesystem::path path;
        std::string reason;
    };
    std::vector<BadTile> badTiles;
    // What was done to cells beyond copying them, and what GDAL warned of, one sentence each:
    // "tiles north of 50 N resampled from 1/2400 to 1/3600 degree, bilinear".
    std::vector<std::string> notes;
    // When Ok, what was made: its size in cells, its CRS ("EPSG:4326+5773" where the CRS has
    // authority codes, else its WKT) and its declared nodata value, for the report.
    int width = 0;
    int height = 0;
    std::string crs;
    double nodata = 0;
    // Cells that held nodata and were filled (RasterSettings::fillVoidsDistance); the sidecar
    // `filledMask` (a Byte raster on the output's grid, 1 where filled) says which.
    long long filledCells = 0;
    std::filesystem::path filledMask;
    // The geoid taken off the heights ("EGM96"), "" when they are the product's own.
    std::string geoidRemoved;

    bool Ok() const { return status == Status::Ok; }
};

// The vertical datum of a product's heights: "EGM96" (SRTM), "NAVD88" (NED), "" (land cover).
const char* DefaultVerticalDatum(DataType product);

// How a bad tile's reason begins when the raster read it and one of its blocks did not
// decode: a file its shape cannot tell from a tile, so the fetch sets it aside.
inline constexpr const char* kUnreadableTileText = "cannot be read: ";

// Why a raster cut to an area cannot be a .vrt: a VRT over the tiles has no cells of its own.
inline constexpr const char* kAreaNeedsTiffText =
    "The raster of an area must be a .tif or .tiff file: a .vrt over the tiles cannot leave "
    "the cells outside the area as nodata.";

// Why a raster on another grid, with other heights or with its voids filled cannot be a .vrt.
inline constexpr const char* kSettingsNeedTiffText =
    "A raster on another grid, with ellipsoidal heights or with its voids filled must be a .tif "
    "or .tiff file: a .vrt over the tiles has no cells of its own.";

// "" when `settings` can make a raster of `product` at `output`; otherwise the usage error to
// show before anything is fetched: a CRS PROJ does not understand, a --like raster that cannot
// be read or has no CRS, ellipsoidal heights of class codes, a geoid grid that is not installed
// (named, with the folder to put it in). Loads the raster module.
[[nodiscard]] std::string CheckRasterSettings(const RasterSettings& settings, DataType product,
                                              const std::filesystem::path& output);

// Where the cells --fill-voids filled are kept beside `output`: box.tif -> box.filled.tif, a
// Byte raster on the output's grid, 1 where a cell was filled.
std::filesystem::path FilledMaskPath(const std::filesystem::path& output);

// Whether `output` names a VRT (.vrt in any case).
bool IsVrtOutput(const std::filesystem::path& output);

// "" when `output` can be written by BuildMosaic; otherwise the usage error to show: a folder
// that does not exist, a folder of that name, an extension other than .tif/.tiff/.vrt.
[[nodiscard]] std::string CheckMosaicOutput(const std::filesystem::path& output);

// Builds options.output. Cancelled or failed, neither the output nor any temporary file is
// left (an output that existed before is untouched); no tile on disk at all is a failure, and
// so is a raster in which a tile on disk left no cell. What a crash of an earlier build left
// beside the output goes first. A write error is told by its cause ("disk full").
MosaicResult BuildMosaic(const MosaicOptions& options, const MosaicProgress& progress = {});

} // namespace mosaic
