#pragma once
// Which whole-degree grid cells cover a checked box: the south-west cell, how many rows and
// columns, and the step between tiles (3 degrees for the land-cover product, 1 otherwise).

#include "planning/AreaValidation.h"
#include "planning/DataType.h"

namespace planning {

struct TileExtent {
    int lat0 = 0;    // latitude of the southernmost row
    int lon0 = 0;    // longitude of the westernmost column
    int rows = 0;    // in degrees
    int columns = 0; // in degrees
    int step = 1;    // degrees from one tile to the next
    int plannedCount = 0;
};

// `area` must have passed ValidateArea.
TileExtent ComputeExtent(const Area& area, DataType type);

} // namespace planning
