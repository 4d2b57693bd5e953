#pragma once
// An area given as polygons rather than a box: the outline a user read from a vector file, in
// degrees of longitude and latitude. Only the tiles it touches are planned, and the raster of
// the box is cut to it.

#include <string>
#include <vector>

namespace planning {

struct GeoPoint {
    double lon = 0.0;
    double lat = 0.0;
};

// A closed ring; the last point need not repeat the first.
using Ring = std::vector<GeoPoint>;

// The first ring is the outline, the others are holes in it.
struct AreaPolygon {
    std::vector<Ring> rings;
};

struct GeoEnvelope {
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
};

struct AreaShape {
    std::vector<AreaPolygon> polygons;
    // The shape is a box itself (one given across the antimeridian): the raster of the box
    // keeps every cell of it, as it does for a box.
    bool wholeBox = false;
    // The polygons as the file gives them, in its own CRS, for the cut: WKT of the geometry and
    // of the CRS, so that an edge straight in the file's CRS stays straight (not straight in
    // degrees). Empty when the file is in degrees.
    std::string ownGeometryWkt;
    std::string ownCrsWkt;

    bool Empty() const { return polygons.empty(); }
    // The smallest box that holds every ring (all zero when empty).
    GeoEnvelope Envelope() const;
};

// A box across the antimeridian as an area that keeps all its cells: `box.east` lies past 180
// (178 to 182 for 178 E to 178 W), where the fields of a box cannot hold it.
AreaShape WholeBoxArea(const GeoEnvelope& box);

// Whether the inside of the box from west to east and south to north shares any point with the
// inside of `shape` (holes are outside it). An area that only runs along the box's edge or
// touches its corner does not count: the neighbouring tile of an area ending on a whole degree
// is not pulled in.
bool BoxTouchesArea(const AreaShape& shape, const GeoEnvelope& box);

} // namespace planning
