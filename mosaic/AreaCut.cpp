#include "mosaic/AreaCut.h"

#include "mosaic/ProductFrame.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <ogr_api.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace mosaic_detail {

namespace {

std::string Number(double value) {
    char text[64];
    CPLsnprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The area's polygons as a GeoJSON geometry, in degrees (WGS 84).
std::string AreaGeometryJson(const planning::AreaShape& area) {
    std::string text = R"({"type":"MultiPolygon","coordinates":[)";
    const char* polygonSeparator = "";
    for (const planning::AreaPolygon& polygon : area.polygons) {
        text += polygonSeparator;
        polygonSeparator = ",";
        text += "[";
        const char* ringSeparator = "";
        for (const planning::Ring& ring : polygon.rings) {
            text += ringSeparator;
            ringSeparator = ",";
            text += "[";
            for (std::size_t i = 0; i <= ring.size(); ++i) {
                // GeoJSON rings repeat their first point at the end.
                const planning::GeoPoint& point = ring[i % ring.size()];
                text += i > 0 ? ",[" : "[";
                text += Number(point.lon);
                text += ',';
                text += Number(point.lat);
                text += ']';
            }
            text += "]";
        }
        text += "]";
    }
    return text + "]}";
}

// The area as GeoJSON, which GDAL reads in degrees (WGS 84) by definition.
std::string AreaGeoJson(const planning::AreaShape& area) {
    return R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
           R"("geometry":)" +
           AreaGeometryJson(area) + "}]}";
}

struct GeometryFree {
    void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};

// A file in GDAL's memory for as long as the object lives.
class MemoryFile {
public:
    explicit MemoryFile(std::string text) : m_text(std::move(text)) {
        char name[64];
        std::snprintf(name, sizeof name, "/vsimem/kestrune-area-%p.geojson",
                      static_cast<void*>(this));
        m_name = name;
        // GDAL reads the text in place; it is freed by this object, not by GDAL.
        if (VSILFILE* file = VSIFileFromMemBuffer(
                m_name.c_str(), reinterpret_cast<GByte*>(m_text.data()), m_text.size(), FALSE))
            VSIFCloseL(file);
    }
    ~MemoryFile() { VSIUnlink(m_name.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    std::string m_text;
};

// The polygons of `geometry` (a polygon, a multi-polygon, their curved forms) into `into`.
void AddPolygons(OGRGeometryH into, OGRGeometryH geometry) {
    const std::unique_ptr<void, GeometryFree> straight(
        OGR_G_GetLinearGeometry(geometry, 0, nullptr));
    const OGRwkbGeometryType type = OGR_GT_Flatten(OGR_G_GetGeometryType(straight.get()));
    if (type == wkbPolygon)
        OGR_G_AddGeometry(into, straight.get());
    else if (type == wkbMultiPolygon || type == wkbGeometryCollection)
        for (int i = 0; i < OGR_G_GetGeometryCount(straight.get()); ++i)
            AddPolygons(into, OGR_G_GetGeometryRef(straight.get(), i));
}

// The area as the cut takes it: its polygons in its file's own CRS where it has one (edges
// straight there), else in degrees, with that CRS (axes in x, y order). Null when GDAL cannot
// read them.
struct OutlineInCrs {
    std::unique_ptr<void, GeometryFree> polygons;
    SrsPtr srs;
};
OutlineInCrs OutlineOf(const planning::AreaShape& area) {
    OutlineInCrs outline;
    if (area.ownGeometryWkt.empty()) {
        outline.polygons.reset(OGR_G_CreateGeometryFromJson(AreaGeometryJson(area).c_str()));
        outline.srs.reset(OSRNewSpatialReference(nullptr));
        if (OSRImportFromEPSG(outline.srs.get(), 4326) != OGRERR_NONE)
            outline.srs.reset();
    } else {
        outline.srs.reset(OSRNewSpatialReference(area.ownCrsWkt.c_str()));
        std::string wkt = area.ownGeometryWkt;
        char* text = wkt.data();
        OGRGeometryH parts = nullptr;
        if (OGR_G_CreateFromWkt(&text, nullptr, &parts) == OGRERR_NONE) {
            const std::unique_ptr<void, GeometryFree> collection(parts);
            outline.polygons.reset(OGR_G_CreateGeometry(wkbMultiPolygon));
            for (int i = 0; i < OGR_G_GetGeometryCount(parts); ++i)
                AddPolygons(outline.polygons.get(), OGR_G_GetGeometryRef(parts, i));
        }
    }
    if (!outline.polygons || !outline.srs)
        return {};
    OSRSetAxisMappingStrategy(outline.srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OGR_G_AssignSpatialReference(outline.polygons.get(), outline.srs.get());
    return outline;
}

// The area's polygons in its file's own CRS, as a vector file in GDAL's memory for as long as
// the object lives; Name() is empty when there are none or GDAL could not write them.
class OwnCrsOutline {
public:
    explicit OwnCrsOutline(const planning::AreaShape& area) {
        if (area.ownGeometryWkt.empty())
            return;
        char name[64];
        std::snprintf(name, sizeof name, "/vsimem/kestrune-area-%p.fgb", static_cast<void*>(this));
        OutlineInCrs outline = OutlineOf(area);
        GDALDriverH driver = GDALGetDriverByName("FlatGeobuf");
        if (!outline.polygons || !driver)
            return;
        DatasetPtr file(GDALCreate(driver, name, 0, 0, 0, GDT_Unknown, nullptr));
        const char* layerOptions[] = {"SPATIAL_INDEX=NO", nullptr};
        OGRLayerH layer =
            file ? GDALDatasetCreateLayer(file.get(), "area", outline.srs.get(), wkbMultiPolygon,
                                          const_cast<char**>(layerOptions))
                 : nullptr;
        OGRFeatureH feature = layer ? OGR_F_Create(OGR_L_GetLayerDefn(layer)) : nullptr;
        if (!feature)
            return;
        OGR_F_SetGeometryDirectly(feature, outline.polygons.release());
        const bool written = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
        OGR_F_Destroy(feature);
        file.reset();
        if (written)
            m_name = name;
        else
            VSIUnlink(name);
    }
    ~OwnCrsOutline() {
        if (!m_name.empty())
            VSIUnlink(m_name.c_str());
    }
    OwnCrsOutline(const OwnCrsOutline&) = delete;
    OwnCrsOutline& operator=(const OwnCrsOutline&) = delete;
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
};

struct WarpOptionsFree {
    void operator()(GDALWarpAppOptions* options) const { GDALWarpAppOptionsFree(options); }
};

} // namespace

bool CutToArea(DatasetPtr& source, const CellWindow& cells, const planning::AreaShape& area,
               std::string& reason) {
    GDALDatasetH tiles = source.get();
    double gt[6];
    if (GDALGetGeoTransform(tiles, gt) != CE_None) {
        reason = "the tiles have no grid";
        return false;
    }
    // Cut in the area's own CRS where it has one: its edges are straight there, as gdalwarp
    // -cutline takes them from the same file; else in degrees.
    const OwnCrsOutline own(area);
    const MemoryFile outline(AreaGeoJson(area));
    GDALRasterBandH band = GDALGetRasterBand(tiles, 1);
    ArgumentList arguments;
    for (const char* argument : {"-of", "VRT", "-r", "near", "-et", "0", "-cutline"})
        arguments.Add(argument);
    arguments.Add(own.Name().empty() ? outline.Name() : own.Name());
    arguments.Add("-te");
    arguments.Add(Number(gt[0] + cells.column * gt[1]));
    arguments.Add(Number(gt[3] + (cells.row + cells.height) * gt[5]));
    arguments.Add(Number(gt[0] + (cells.column + cells.width) * gt[1]));
    arguments.Add(Number(gt[3] + cells.row * gt[5]));
    arguments.Add("-ts");
    arguments.Add(std::to_string(cells.width));
    arguments.Add(std::to_string(cells.height));
    int hasNodata = 0;
    GDALGetRasterNoDataValue(band, &hasNodata);
    if (!hasNodata) {
        arguments.Add("-dstnodata");
        const GDALDataType type = GDALGetRasterDataType(band);
        arguments.Add(GDALDataTypeIsFloating(type) ? "-32767"
                      : GDALDataTypeIsSigned(type) ? "-32768"
                                                   : "0");
    }
    std::unique_ptr<GDALWarpAppOptions, WarpOptionsFree> options(
        GDALWarpAppOptionsNew(arguments.Get(), nullptr));
    if (!options) {
        reason = "the cut to the area cannot be set up";
        return false;
    }
    GDALDatasetH sources[] = {tiles};
    DatasetPtr cut(GDALWarp("", nullptr, 1, sources, options.get(), nullptr));
    if (!cut) {
        reason = "the tiles cannot be cut to the area";
        return false;
    }
    // The warper works out the cell size from the edges given it, which can differ from the
    // tiles' in the last bit; the cut raster lies on exactly the uncut one's grid.
    const double exact[6] = {gt[0] + cells.column * gt[1], gt[1], 0.0,
                             gt[3] + cells.row * gt[5],    0.0,   gt[5]};
    GDALSetGeoTransform(cut.get(), const_cast<double*>(exact));
    // The warped raster took a reference to the tiles and releases it when it closes, which then
    // closes them: ours is dropped instead of closing them under it.
    GDALDereferenceDataset(tiles);
    (void)source.release();
    source = std::move(cut);
    return true;
}

std::function<bool(double west, double south, double east, double north)>
AreaHolds(const planning::AreaShape& area, OGRSpatialReferenceH srs) {
    const auto nowhere = [](double, double, double, double) { return false; };
    OutlineInCrs outline = OutlineOf(area);
    if (!outline.polygons || !srs)
        return nowhere;
    // Edges straight in the area's CRS bend in another: followed every thousandth of the area's
    // size, so that the outline there is the cut's to far below a cell.
    OGREnvelope envelope;
    OGR_G_GetEnvelope(outline.polygons.get(), &envelope);
    const double step = std::max(envelope.MaxX - envelope.MinX, envelope.MaxY - envelope.MinY);
    if (step > 0)
        OGR_G_Segmentize(outline.polygons.get(), step / 1024);
    SrsPtr target(OSRClone(srs));
    OSRSetAxisMappingStrategy(target.get(), OAMS_TRADITIONAL_GIS_ORDER);
    if (OGR_G_TransformTo(outline.polygons.get(), target.get()) != OGRERR_NONE)
        return nowhere;
    std::shared_ptr<void> shape(outline.polygons.release(), GeometryFree{});
    return [shape](double west, double south, double east, double north) {
        std::unique_ptr<void, GeometryFree> part;
        if (west == east && south == north) {
            part.reset(OGR_G_CreateGeometry(wkbPoint));
            OGR_G_SetPoint_2D(part.get(), 0, west, south);
        } else {
            OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
            for (const auto& [x, y] :
                 {std::pair{west, south}, std::pair{east, south}, std::pair{east, north},
                  std::pair{west, north}, std::pair{west, south}})
                OGR_G_AddPoint_2D(ring, x, y);
            part.reset(OGR_G_CreateGeometry(wkbPolygon));
            OGR_G_AddGeometryDirectly(part.get(), ring);
        }
        return OGR_G_Contains(shape.get(), part.get()) != 0;
    };
}

} // namespace mosaic_detail
