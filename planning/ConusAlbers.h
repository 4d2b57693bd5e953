#pragma once
// The land-cover product's own grid: CONUS Albers equal-area conic on the GRS 80 ellipsoid
// (EPSG:5070: standard parallels 29.5 and 45.5 N, origin 23 N 96 W, no false easting or
// northing), with 30 m cells whose edges lie at 15 m plus a multiple of 30 m. Planning has no
// projection library, and this one projection is a few lines of closed formulas.

namespace planning {

struct AlbersPoint {
    double x = 0.0; // metres east of 96 W
    double y = 0.0; // metres north of 23 N
};

// Projects a geographic point (degrees; NAD83, which differs from WGS 84 by far less than a cell).
AlbersPoint ConusAlbers(double lonDegrees, double latDegrees);

struct AlbersEnvelope {
    double xMin = 0.0, yMin = 0.0, xMax = 0.0, yMax = 0.0;
};

// The smallest box of whole 30 m cells that holds the projected degree rectangle: its edges are
// followed point by point, since the parallels are arcs whose highest point need not be a corner.
AlbersEnvelope ConusAlbersEnvelope(double west, double south, double east, double north);

} // namespace planning
