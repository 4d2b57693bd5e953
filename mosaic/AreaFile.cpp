#include "mosaic/AreaFile.h"

#include "mosaic/GdalSupport.h"
#include "platform/Utf8Path.h"

#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <memory>

namespace mosaic {

namespace {

using namespace mosaic_detail;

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

constexpr const char* kCrossesAntimeridian =
    "crosses the antimeridian (180 degrees of longitude): it must be split there into a part "
    "east and a part west of it";

// What the reading of one file has found so far.
struct Reader {
    planning::AreaShape shape;
    bool emptyGeometry = false; // a feature without a point
    bool crossesAntimeridian = false;

    void TakeRing(OGRGeometryH ring, planning::AreaPolygon& polygon) {
        planning::Ring points;
        const int count = OGR_G_GetPointCount(ring);
        for (int i = 0; i < count; ++i) {
            const planning::GeoPoint point{OGR_G_GetX(ring, i), OGR_G_GetY(ring, i)};
            if (std::fabs(point.lon) > 180.0 ||
                (!points.empty() && std::fabs(point.lon - points.back().lon) > 180.0))
                crossesAntimeridian = true;
            points.push_back(point);
        }
        if (!points.empty() && std::fabs(points.front().lon - points.back().lon) > 180.0)
            crossesAntimeridian = true;
        // A ring of fewer than three points encloses nothing.
        if (points.size() >= 3)
            polygon.rings.push_back(std::move(points));
    }

    void TakePolygon(OGRGeometryH polygon) {
        if (OGR_G_IsEmpty(polygon)) {
            emptyGeometry = true;
            return;
        }
        planning::AreaPolygon taken;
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
        const OGRwkbGeometryType type = OGR_GT_Flatten(OGR_G_GetGeometryType(geometry));
        if (OGR_GT_IsSubClassOf(type, wkbCurvePolygon)) {
            if (OGR_G_IsEmpty(geometry)) {
                emptyGeometry = true;
                return;
            }
            GeometryPtr straight(OGR_G_GetLinearGeometry(geometry, 0, nullptr));
            if (straight)
                TakePolygon(straight.get());
        } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
            for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
                TakeGeometry(OGR_G_GetGeometryRef(geometry, i));
        }
    }
};

// From the layer's CRS to longitude and latitude in degrees; none when the layer says nothing
// (GeoJSON and KML are in degrees by definition, and so is a shapefile without its .prj, as
// far as anyone can tell).
bool DegreesTransform(OGRLayerH layer, TransformPtr& transform) {
    const OGRSpatialReferenceH layerSrs = OGR_L_GetSpatialRef(layer);
    if (!layerSrs)
        return true;
    std::unique_ptr<void, SrsFree> source(OSRClone(layerSrs));
    std::unique_ptr<void, SrsFree> degrees(OSRNewSpatialReference(nullptr));
    if (OSRImportFromEPSG(degrees.get(), 4326) != OGRERR_NONE)
        return false;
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
    DatasetPtr dataset(GDALOpenEx(platform::Utf8FromPath(file).c_str(),
                                  GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset || GDALDatasetGetLayerCount(dataset.get()) == 0) {
        result.problem = name + " is not a vector layer GDAL can read (GeoJSON, GeoPackage, "
                                "shapefile, KML...).";
        return result;
    }
    Reader reader;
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
        OGR_L_ResetReading(layer);
        while (std::unique_ptr<void, FeatureFree> feature{OGR_L_GetNextFeature(layer)}) {
            OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
            if (!geometry) {
                reader.emptyGeometry = true; // GeoJSON reads an empty polygon as none
                continue;
            }
            if (transform && OGR_G_Transform(geometry, transform.get()) != OGRERR_NONE) {
                result.problem = name + " has points that cannot be turned into degrees of "
                                        "latitude and longitude.";
                return result;
            }
            reader.TakeGeometry(geometry);
        }
    }
    // An empty feature beside real polygons is harmless; alone, it is all the file gives.
    if (reader.shape.Empty() && reader.emptyGeometry)
        result.problem = name + " holds only an empty geometry: it gives no area.";
    else if (reader.shape.Empty())
        result.problem = name + " holds no polygon: an area needs an outline with an inside.";
    else if (reader.crossesAntimeridian)
        result.problem = "The area of " + file.string() + " " + kCrossesAntimeridian + ".";
    else
        result.shape = std::move(reader.shape);
    return result;
}

} // namespace mosaic
