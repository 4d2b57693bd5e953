#pragma once
// A small picture of a tile on disk, for the tile map: elevation as a hillshade (lit from the
// north-west), land cover in the colours of its own classes. Read from the raster's overviews
// where it has them, else sampled, so a picture costs a fraction of reading the tile.

#include <cstdint>
#include <string>
#include <vector>

struct TilePreview {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows from the north, 4 bytes a cell; nodata transparent
    std::string problem;            // why there is no picture, when there is none
    bool Empty() const { return width == 0 || height == 0; }
};

// The picture of the raster at `path` (any format GDAL reads), at most `size` cells each way.
TilePreview MakeTilePreview(const std::string& path, int size);
