#include "planning/AreaShape.h"

#include <algorithm>

namespace planning {

namespace {

bool StrictlyInside(const GeoEnvelope& box, double lon, double lat) {
    return lon > box.west && lon < box.east && lat > box.south && lat < box.north;
}

// Whether the segment from a to b passes through the open box. The part of the segment inside
// the closed box (Liang-Barsky clipping) either lies along one of its edges or, apart from its
// ends, inside it; its midpoint tells which.
bool SegmentEntersBox(const GeoPoint& a, const GeoPoint& b, const GeoEnvelope& box) {
    const double dx = b.lon - a.lon, dy = b.lat - a.lat;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.lon - box.west, box.east - a.lon, a.lat - box.south, box.north - a.lat};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false; // parallel to this edge and outside it
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double middle = (t0 + t1) / 2.0;
    return StrictlyInside(box, a.lon + middle * dx, a.lat + middle * dy);
}

// Even-odd rule over every ring of the polygon, so that a point in a hole is outside.
bool PolygonHolds(const AreaPolygon& polygon, double lon, double lat) {
    bool inside = false;
    for (const Ring& ring : polygon.rings) {
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const GeoPoint& p = ring[i];
            const GeoPoint& q = ring[j];
            if ((p.lat > lat) != (q.lat > lat) &&
                lon < (q.lon - p.lon) * (lat - p.lat) / (q.lat - p.lat) + p.lon)
                inside = !inside;
        }
    }
    return inside;
}

} // namespace

AreaShape WholeBoxArea(const GeoEnvelope& box) {
    AreaShape shape;
    shape.wholeBox = true;
    shape.polygons.push_back({{{{box.west, box.south},
                                {box.east, box.south},
                                {box.east, box.north},
                                {box.west, box.north}}}});
    return shape;
}

GeoEnvelope AreaShape::Envelope() const {
    GeoEnvelope envelope;
    bool first = true;
    for (const AreaPolygon& polygon : polygons)
        for (const Ring& ring : polygon.rings)
            for (const GeoPoint& point : ring) {
                if (first) {
                    envelope = {point.lon, point.lat, point.lon, point.lat};
                    first = false;
                    continue;
                }
                envelope.west = std::min(envelope.west, point.lon);
                envelope.east = std::max(envelope.east, point.lon);
                envelope.south = std::min(envelope.south, point.lat);
                envelope.north = std::max(envelope.north, point.lat);
            }
    return envelope;
}

bool BoxTouchesArea(const AreaShape& shape, const GeoEnvelope& box) {
    const double centreLon = (box.west + box.east) / 2.0;
    const double centreLat = (box.south + box.north) / 2.0;
    for (const AreaPolygon& polygon : shape.polygons) {
        // An edge of the outline or of a hole inside the box has the polygon's inside next to
        // it, within the box.
        for (const Ring& ring : polygon.rings)
            for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                if (SegmentEntersBox(ring[j], ring[i], box))
                    return true;
        // No edge inside: the box lies wholly inside the polygon or wholly outside it.
        if (PolygonHolds(polygon, centreLon, centreLat))
            return true;
    }
    return false;
}

} // namespace planning
