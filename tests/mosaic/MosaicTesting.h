#pragma once
// What the mosaic tests share: 2 x 2 tiles of each product made at test time, the same tiles
// combined by gdalbuildvrt and clipped by gdal_translate -projwin, and a raster read whole.

#include "mosaic/Mosaic.h"
#include "planning/DataType.h"

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mosaic_testing {

struct Box {
    double south, north, west, east;
};

// The tiles of one product around a box with fractional edges, in the order the plan lists
// them. `results` are what the mosaic reads (the NED ones converted by ConvertToGridFloat),
// `sources` what a user would hand gdalbuildvrt (the NED downloads themselves).
struct Tiles {
    Box box{};
    std::vector<std::filesystem::path> results;
    std::vector<std::filesystem::path> sources;
};

// Makes the four tiles in the working directory, leaving out those whose index (0 south-west,
// 1 south-east, 2 north-west, 3 north-east) is in `absent`.
Tiles MakeTiles(DataType type, const std::vector<int>& absent = {});

struct Raster {
    int width = 0;
    int height = 0;
    std::array<double, 6> transform{};
    std::string srs;
    bool hasNodata = false;
    double nodata = 0;
    std::vector<double> cells;
    std::map<std::string, std::string> metadata;
    std::vector<std::array<short, 4>> colours; // empty without a colour table
    std::string driver;
    std::string cellType; // "Int16", "Float32", ...
};

Raster ReadRaster(const std::filesystem::path& path);

// A point in degrees (WGS 84) in EPSG:5070 metres.
std::array<double, 2> AlbersPoint(double lon, double lat);

// The mosaic of `tiles` into `output`, with the metadata of a test.
mosaic::MosaicOptions OptionsFor(DataType type, const Tiles& tiles, std::filesystem::path output);

// The same cells on the same grid: nothing moved, nothing resampled, the same nodata. The
// geotransform to `tolerance` (0: to the last bits of a double).
void ExpectSameRaster(const Raster& actual, const Raster& expected, double tolerance = 0);

// The raster's CRS by its codes: "EPSG:4326+5773", "EPSG:5070"; "" when it has none.
std::string CrsCodes(const std::string& wkt);

// The height a fixture cell holds at its centre (lon, lat): a plane, so that a cell read from
// the wrong place shows at once and bilinear resampling keeps it.
double Encoded(double lon, double lat);

// A GeoTIFF tile as a server lays it out, its cells Encoded at their centres (Float32 or
// Int16 of the rounded value) or, for Byte, class codes of their position.
struct TileLayout {
    double west = 0, north = 0; // the grid's upper-left corner
    double cellX = 0, cellY = 0;
    int width = 0, height = 0;
    std::string crs;  // "EPSG:4269+5703", WKT, ...
    int cellType = 6; // GDALDataType: 6 Float32, 3 Int16, 1 Byte
    bool hasNodata = false;
    double nodata = 0;
};
void WriteTile(const std::filesystem::path& path, const TileLayout& layout);

// The class code a Byte fixture cell holds at (x, y) of its CRS.
int ClassAt(double x, double y);

// gdalbuildvrt over `sources` in their order, then gdal_translate -projwin into `output` with
// the box (for a projected CRS, the box's envelope in it) widened to the edges of the cells it
// touches. Returns the box before widening: west, north, east, south.
std::array<double, 4> PeerMosaic(const std::vector<std::filesystem::path>& sources, const Box& box,
                                 const std::filesystem::path& output);

} // namespace mosaic_testing
