#pragma once
// The geoids the products' heights are measured from, and what turns them into heights above
// the ellipsoid: PROJ's grid of the geoid and the 3D CRS the heights then belong to.

namespace mosaic_detail {

struct Geoid {
    int verticalEpsg;    // the heights' datum (EGM96 height 5773, ...)
    const char* name;    // "EGM96", as the raster's metadata says which was taken off
    const char* grid;    // the grid's name in PROJ's data (found under older names too)
    int ellipsoidalEpsg; // the CRS of the same points with heights above the ellipsoid
};

// The geoid of heights in the datum `verticalEpsg`, nullptr for one Kestrune has none for.
const Geoid* GeoidOf(int verticalEpsg);

} // namespace mosaic_detail
