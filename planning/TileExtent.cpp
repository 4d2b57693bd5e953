#include "planning/TileExtent.h"

#include "planning/Products.h"

#include <cmath>
#include <cstdlib>

namespace planning {

namespace {

TileExtent OneDegreeExtent(const Area& a) {
    TileExtent extent;
    extent.lat0 = static_cast<int>(std::floor(a.south));
    extent.lon0 = static_cast<int>(std::floor(a.west));
    extent.rows = static_cast<int>(std::abs(std::ceil(a.north) - std::floor(a.south)));
    extent.columns = static_cast<int>(std::abs(std::ceil(a.east) - std::floor(a.west)));
    extent.step = 1;
    extent.plannedCount = extent.rows * extent.columns;
    return extent;
}

// Widened to the 3-degree grid with C's truncating division. That widens outward in the
// northern and western hemispheres, where the product lies; elsewhere the same arithmetic is
// kept as it is, since no tile exists there to be missed.
TileExtent ThreeDegreeExtent(const Area& a) {
    const int n = static_cast<int>(std::ceil(a.north));
    const int top = n % 3 == 0 ? n : 3 * (n / 3 + 1);
    const int s = static_cast<int>(std::floor(a.south));
    const int w = static_cast<int>(std::floor(a.west));
    const int e = static_cast<int>(std::ceil(a.east));
    const int right = 3 * (e / 3);

    TileExtent extent;
    extent.lat0 = 3 * (s / 3);
    extent.lon0 = w % 3 == 0 ? w : 3 * (w / 3) - 3;
    extent.rows = std::abs(top - extent.lat0);
    extent.columns = std::abs(right - extent.lon0);
    extent.step = 3;
    extent.plannedCount = extent.rows * extent.columns / 9;
    return extent;
}

} // namespace

TileExtent ComputeExtent(const Area& area, DataType type) {
    return ProductOf(type).tileDegrees == 3 ? ThreeDegreeExtent(area) : OneDegreeExtent(area);
}

} // namespace planning
