/*
 * Projects degrees onto the Albers plane and widens a projected rectangle to the cell grid. The
 * formulas run in one direction only, from degrees to metres. ConusAlbersEnvelope sends points of
 * the rectangle's four edges through ConusAlbers, keeps their extremes and moves these outwards to
 * cell edges.
 */
#include "planning/ConusAlbers.h"

#include "planning/CoverageRequest.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace planning {

namespace {

constexpr double kSemiMajor = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257222101;
constexpr double kE2 = kFlattening * (2.0 - kFlattening);
constexpr double kCell = kNlcdCellMetres;
constexpr double kGridOffset = kNlcdGridOffsetMetres;
// The extremes are sampled, not solved for: more steps bring the box closer to the true top of a
// curved parallel, at four projections each.
constexpr int kStepsPerEdge = 64;

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Snyder's q and m for the ellipsoid (Map Projections: A Working Manual, equations 3-12, 14-15).
double Q(double phi) {
    const double e = std::sqrt(kE2);
    const double s = std::sin(phi);
    return (1.0 - kE2) *
           (s / (1.0 - kE2 * s * s) - std::log((1.0 - e * s) / (1.0 + e * s)) / (2.0 * e));
}

double M(double phi) {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1.0 - kE2 * s * s);
}

struct Constants {
    double n, c, rho0;
};

// The constants depend only on the fixed parallels and origin, so they are computed once, at the
// first call; initialisation of a local static is thread-safe.
const Constants& Albers() {
    static const Constants constants = [] {
        const double phi1 = Radians(29.5), phi2 = Radians(45.5), phi0 = Radians(23.0);
        const double m1 = M(phi1), m2 = M(phi2);
        const double n = (m1 * m1 - m2 * m2) / (Q(phi2) - Q(phi1));
        const double c = m1 * m1 + n * Q(phi1);
        return Constants{n, c, kSemiMajor * std::sqrt(c - n * Q(phi0)) / n};
    }();
    return constants;
}

} // namespace

// At 96 W theta is 0, so x is 0; at 23 N on that meridian rho equals rho0, so y is 0 too.
// Longitudes are not wrapped: 181 and -179 give different points.
AlbersPoint ConusAlbers(double lonDegrees, double latDegrees) {
    const Constants& k = Albers();
    const double rho = kSemiMajor * std::sqrt(k.c - k.n * Q(Radians(latDegrees))) / k.n;
    const double theta = k.n * Radians(lonDegrees + 96.0);
    return {rho * std::sin(theta), k.rho0 - rho * std::cos(theta)};
}

AlbersEnvelope ConusAlbersEnvelope(double west, double south, double east, double north) {
    // Starts inside out, so that the first point taken sets all four sides.
    AlbersEnvelope box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto take = [&box](double lon, double lat) {
        const AlbersPoint p = ConusAlbers(lon, lat);
        box.xMin = std::min(box.xMin, p.x);
        box.xMax = std::max(box.xMax, p.x);
        box.yMin = std::min(box.yMin, p.y);
        box.yMax = std::max(box.yMax, p.y);
    };
    // Both ends are included, so the four corners are always among the points.
    for (int i = 0; i <= kStepsPerEdge; ++i) {
        const double t = static_cast<double>(i) / kStepsPerEdge;
        const double lon = west + (east - west) * t;
        const double lat = south + (north - south) * t;
        take(lon, south);
        take(lon, north);
        take(west, lat);
        take(east, lat);
    }
    // Edges are snapped relative to the 15 m offset: 100 goes down to 75 and up to 105, while a
    // value already on an edge, such as 75, stays there.
    auto down = [](double v) {
        return std::floor((v - kGridOffset) / kCell) * kCell + kGridOffset;
    };
    auto up = [](double v) { return std::ceil((v - kGridOffset) / kCell) * kCell + kGridOffset; };
    return {down(box.xMin), down(box.yMin), up(box.xMax), up(box.yMax)};
}

} // namespace planning
