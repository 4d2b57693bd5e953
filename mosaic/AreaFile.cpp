#include "mosaic/AreaFile.h"

#include "mosaic/AreaChecks.h"
#include "mosaic/GdalSupport.h"
#include "platform/Utf8Path.h"

#include <cpl_conv.h>

#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mosaic {

namespace {

using namespace mosaic_detail;

// GDAL's C interface has its own release function for each kind of handle, hence one deleter per
// kind.
struct SrsFree {
    void operator()(OGRSpatialReferenceH srs) const { OSRDestroySpatialReference(srs); }
};
struct TransformFree {
    void operator()(OGRCoordinateTransformationH transform) const {
        OCTDestroyCoordinateTransformation(transform);
    }
};
struct FeatureFree {
    void operator()(OGRFeatureH feature) const { OGR_F_Destroy(feature); }
};
struct GeometryFree {
    void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};
using GeometryPtr = std::unique_ptr<void, GeometryFree>;
using TransformPtr = std::unique_ptr<void, TransformFree>;

constexpr const char* kAroundTheEarth =
    "goes more than once around the earth: no box of longitudes holds it";

// A ring's westmost and eastmost longitude.
std::pair<double, double> LongitudeSpan(const planning::Ring& ring) {
    const auto [west, east] = std::minmax_element(
        ring.begin(), ring.end(),
        [](const planning::GeoPoint& a, const planning::GeoPoint& b) { return a.lon < b.lon; });
    return {west->lon, east->lon};
}

void Shift(planning::Ring& ring, double degrees) {
    for (planning::GeoPoint& point : ring)
        point.lon += degrees;
}

// An area across the antimeridian held as one piece east of -180 that runs on past 180: a
// polygon split at 180 (as GeoJSON asks) has its western part moved a whole turn east beside
// its eastern one.
void JoinAcross180(planning::AreaShape& shape) {
    const auto endsAt = [](const planning::AreaPolygon& polygon, double lon) {
        const auto [west, east] = LongitudeSpan(polygon.rings.front());
        return lon < 0 ? west <= -180 && east <= 0 : east >= 180;
    };
    const bool eastPart = std::any_of(shape.polygons.begin(), shape.polygons.end(),
                                      [&](const auto& polygon) { return endsAt(polygon, 180); });
    if (!eastPart)
        return;
    for (planning::AreaPolygon& polygon : shape.polygons)
        if (endsAt(polygon, -180))
            for (planning::Ring& ring : polygon.rings)
                Shift(ring, 360);
}

// What the reading of one file has found so far.
struct Reader {
    planning::AreaShape shape;
    bool emptyGeometry = false;  // a feature without a point
    bool aroundTheEarth = false; // a ring around a pole, or wider than the earth

    void TakeRing(OGRGeometryH ring, planning::AreaPolygon& polygon) {
        planning::Ring points;
        const int count = OGR_G_GetPointCount(ring);
        for (int i = 0; i < count; ++i) {
            planning::GeoPoint point{OGR_G_GetX(ring, i), OGR_G_GetY(ring, i)};
            // A step of more than half the earth is the short way across 180 (179 to -179):
            // the ring runs on past 180 instead.
            while (!points.empty() && point.lon - points.back().lon > 180.0)
                point.lon -= 360.0;
            while (!points.empty() && point.lon - points.back().lon < -180.0)
                point.lon += 360.0;
            points.push_back(point);
        }
        // A ring of fewer than three points encloses nothing.
        if (points.size() < 3)
            return;
        if (std::fabs(points.front().lon - points.back().lon) > 180.0)
            aroundTheEarth = true; // it winds around a pole
        // Held with its west within -180 to 180, and a hole beside its outline.
        auto [west, east] = LongitudeSpan(points);
        const double turns =
            polygon.rings.empty()
                ? std::floor((west + 180.0) / 360.0)
                : std::round((west - LongitudeSpan(polygon.rings[0]).first) / 360.0);
        Shift(points, -360.0 * turns);
        if (east - west > 360.0)
            aroundTheEarth = true;
        polygon.rings.push_back(std::move(points));
    }

    // Expects a polygon with straight edges. It adds one polygon to the shape or, without a usable
    // outline, sets emptyGeometry.
    void TakePolygon(OGRGeometryH polygon) {
        if (OGR_G_IsEmpty(polygon)) {
            emptyGeometry = true;
            return;
        }
        planning::AreaPolygon taken;
        // OGR gives the outline as ring 0 and the holes after it, and the rings keep that order. A
        // hole that is too short is dropped alone.
        for (int i = 0; i < OGR_G_GetGeometryCount(polygon); ++i) {
            TakeRing(OGR_G_GetGeometryRef(polygon, i), taken);
            if (taken.rings.empty())
                break; // no outline: its holes are holes in nothing
        }
        if (taken.rings.empty())
            emptyGeometry = true;
        else
            shape.polygons.push_back(std::move(taken));
    }

    // Polygons, multi-polygons and collections of them, curves made straight; points and lines
    // have no inside and are passed over.
    void TakeGeometry(OGRGeometryH geometry) {
        // Flattening removes the Z and M variants, so a polygon with heights is treated like a
        // flat one. In OGR's type tree a plain polygon is a kind of curve polygon, and a
        // multi-polygon a kind of collection.
        const OGRwkbGeometryType type = OGR_GT_Flatten(OGR_G_GetGeometryType(geometry));
        if (OGR_GT_IsSubClassOf(type, wkbCurvePolygon)) {
            if (OGR_G_IsEmpty(geometry)) {
                emptyGeometry = true;
                return;
            }
            // The linear geometry is a new object owned here, also when the polygon was straight
            // already; 0 leaves the angle step for arcs to GDAL.
            GeometryPtr straight(OGR_G_GetLinearGeometry(geometry, 0, nullptr));
            if (straight)
                TakePolygon(straight.get());
        } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
            // Recursion handles collections within collections; the parts still belong to the
            // parent geometry.
            for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
                TakeGeometry(OGR_G_GetGeometryRef(geometry, i));
        }
    }
};

// The polygons in the file's own CRS, while every layer has one and the same, not in degrees.
class OwnGeometry {
public:
    void Layer(OGRLayerH layer, bool inDegrees) {
        m_mixed = m_mixed || inDegrees;
        const OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
        char* wkt = nullptr;
        const std::string text =
            srs && OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt ? std::string(wkt) : "";
        CPLFree(wkt);
        if (m_crs.empty() && !m_mixed)
            m_crs = text;
        else if (text != m_crs)
            m_mixed = true;
    }
    void Take(OGRGeometryH geometry) { OGR_G_AddGeometry(m_polygons.get(), geometry); }
    void Into(planning::AreaShape& shape) const {
        char* wkt = nullptr;
        if (m_mixed || m_crs.empty() || OGR_G_GetGeometryCount(m_polygons.get()) == 0 ||
            OGR_G_ExportToWkt(m_polygons.get(), &wkt) != OGRERR_NONE)
            return;
        shape.ownGeometryWkt = wkt;
        shape.ownCrsWkt = m_crs;
        CPLFree(wkt);
    }

private:
    GeometryPtr m_polygons{OGR_G_CreateGeometry(wkbGeometryCollection)};
    std::string m_crs;
    bool m_mixed = false;
};

// From the layer's CRS to longitude and latitude in degrees; none when the layer says nothing
// (GeoJSON and KML are in degrees by definition, and so is a shapefile without its .prj, as
// far as anyone can tell).
bool DegreesTransform(OGRLayerH layer, TransformPtr& transform) {
    // An unset transform together with true means that the coordinates are used as they stand.
    const OGRSpatialReferenceH layerSrs = OGR_L_GetSpatialRef(layer);
    if (!layerSrs)
        return true;
    // A copy, because its axis mapping is changed below and the original belongs to the layer.
    std::unique_ptr<void, SrsFree> source(OSRClone(layerSrs));
    std::unique_ptr<void, SrsFree> degrees(OSRNewSpatialReference(nullptr));
    if (OSRImportFromEPSG(degrees.get(), 4326) != OGRERR_NONE)
        return false;
    // EPSG:4326 puts latitude first; this order makes x the longitude on both sides, as TakeRing
    // reads it. It is set before the comparison, so that axis order alone does not make the two
    // differ.
    OSRSetAxisMappingStrategy(source.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(degrees.get(), OAMS_TRADITIONAL_GIS_ORDER);
    if (OSRIsSame(source.get(), degrees.get()))
        return true;
    transform.reset(OCTNewCoordinateTransformation(source.get(), degrees.get()));
    return transform != nullptr;
}

} // namespace

AreaFileResult ReadAreaFile(const std::filesystem::path& file) {
    RegisterDrivers();
    const GdalMessages messages;
    AreaFileResult result;
    const std::string name = "The area file " + file.string();
    if (const std::string problem = AreaFileKindProblem(file); !problem.empty()) {
        result.problem = name + " " + problem + ".";
        return result;
    }
    DatasetPtr dataset(GDALOpenEx(platform::Utf8FromPath(file).c_str(),
                                  GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset || GDALDatasetGetLayerCount(dataset.get()) == 0) {
        result.problem = name + " is not a vector layer GDAL can read (GeoJSON, GeoPackage, "
                                "shapefile, KML...).";
        return result;
    }
    Reader reader;
    OwnGeometry own;
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset.get()); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), i);
        TransformPtr transform;
        if (!DegreesTransform(layer, transform)) {
            result.problem = name +
                             " is in a coordinate system that cannot be turned into "
                             "degrees of latitude and longitude" +
                             (messages.LastError().empty() ? "." : ": " + messages.LastError());
            return result;
        }
        own.Layer(layer, !transform);
        OGR_L_ResetReading(layer);
        while (std::unique_ptr<void, FeatureFree> feature{OGR_L_GetNextFeature(layer)}) {
            OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
            if (!geometry) {
                reader.emptyGeometry = true; // GeoJSON reads an empty polygon as none
                continue;
            }
            // Checked before anything else: a NaN passes every comparison of the later rules.
            if (HasNonFinitePoint(geometry)) {
                result.problem = name + " has a point whose coordinates are not finite numbers "
                                        "(NaN or infinite).";
                return result;
            }
            if (transform)
                own.Take(geometry);
            if (transform && OGR_G_Transform(geometry, transform.get()) != OGRERR_NONE) {
                result.problem = name + " has points that cannot be turned into degrees of "
                                        "latitude and longitude.";
                return result;
            }
            reader.TakeGeometry(geometry);
        }
    }
    JoinAcross180(reader.shape);
    if (reader.shape.Envelope().east - reader.shape.Envelope().west > 360.0)
        reader.aroundTheEarth = true;
    // An empty feature beside real polygons is harmless; alone, it is all the file gives.
    if (reader.shape.Empty() && reader.emptyGeometry)
        result.problem = name + " holds only an empty geometry: it gives no area.";
    else if (reader.shape.Empty())
        result.problem = name + " holds no polygon: an area needs an outline with an inside.";
    else if (reader.aroundTheEarth)
        result.problem = "The area of " + file.string() + " " + kAroundTheEarth + ".";
    else if (const std::string problem = AreaShapeProblem(reader.shape); !problem.empty())
        result.problem = "The area of " + file.string() + " " + problem + ".";
    else
        result.shape = std::move(reader.shape);
    own.Into(result.shape);
    return result;
}

} // namespace mosaic
