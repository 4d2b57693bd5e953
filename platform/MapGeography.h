#pragma once
// The world the tile map draws behind the tiles, read once from the data compiled into the
// program: land rings, country and US state borders as lines in degrees, and the place names.
// Data that cannot be read leaves its layer empty rather than failing.

#include "platform/PlaceNames.h"

#include <string_view>
#include <vector>

namespace platform {

// Points in degrees (longitude, latitude) with their bounds, so a view skips what it cannot see.
struct GeoLine {
    std::vector<std::pair<double, double>> points;
    double west = 0, south = 0, east = 0, north = 0;
};

// Rows of "lon,lat lon,lat ...", each a ring (`rings`, three points or more) or a line (two or
// more); lines starting with '#' and pairs that are not two numbers are skipped.
std::vector<GeoLine> ReadGeoLines(std::string_view rows, bool rings);

struct MapGeography {
    std::vector<GeoLine> land;           // rings, filled with the non-zero rule
    std::vector<GeoLine> countryBorders; // lines
    std::vector<GeoLine> stateBorders;   // lines
};

const MapGeography& TheMapGeography();
const PlaceNames& MapPlaceNames();

} // namespace platform
