#pragma once
// What the mosaic tests share: 2 x 2 tiles of each product made at test time, the same tiles
// combined by gdalbuildvrt and clipped by gdal_translate -projwin, and a raster read whole.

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
};

Raster ReadRaster(const std::filesystem::path& path);

// gdalbuildvrt over `sources` in their order, then gdal_translate -projwin into `output` with
// the box (for a projected CRS, the box's envelope in it) widened to the edges of the cells it
// touches. Returns the box before widening: west, north, east, south.
std::array<double, 4> PeerMosaic(const std::vector<std::filesystem::path>& sources, const Box& box,
                                 const std::filesystem::path& output);

} // namespace mosaic_testing
