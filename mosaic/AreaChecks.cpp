/*
 * Turns an unusable area into a reason in words, an empty string meaning no objection. The file
 * check asks only the file system and the point check walks an OGR geometry, so neither needs the
 * other. The shape check rebuilds the planned rings as OGR polygons, has GEOS judge each one
 * alone, and only then compares them in pairs.
 */
#include "mosaic/AreaChecks.h"

#include "mosaic/GdalSupport.h"

#include <cmath>
#include <memory>
#include <system_error>
#include <vector>

namespace mosaic_detail {

namespace fs = std::filesystem;

namespace {

struct GeometryFree {
    void operator()(OGRGeometryH geometry) const { OGR_G_DestroyGeometry(geometry); }
};
using GeometryPtr = std::unique_ptr<void, GeometryFree>;

// Each ring needs at least one point, since its first is added again to close it: A, B, C becomes
// A, B, C, A.
GeometryPtr PolygonOf(const planning::AreaPolygon& polygon) {
    GeometryPtr made(OGR_G_CreateGeometry(wkbPolygon));
    for (const planning::Ring& ring : polygon.rings) {
        OGRGeometryH linear = OGR_G_CreateGeometry(wkbLinearRing);
        for (const planning::GeoPoint& point : ring)
            OGR_G_AddPoint_2D(linear, point.lon, point.lat);
        OGR_G_AddPoint_2D(linear, ring.front().lon, ring.front().lat);
        // Adding directly hands the ring to the polygon, which frees it, so the ring gets no
        // GeometryPtr of its own.
        OGR_G_AddGeometryDirectly(made.get(), linear);
    }
    return made;
}

// GEOS says why a geometry is invalid as a notice, which GDAL passes on as a warning.
std::string InvalidityOf(OGRGeometryH geometry) {
    // Must exist before the validity test runs, or the notice it raises would not be collected.
    const GdalMessages messages;
    if (OGR_G_IsValid(geometry))
        return {};
    const std::vector<std::string> warnings = messages.Warnings();
    return warnings.empty() ? std::string("not a valid polygon") : warnings.back();
}

} // namespace

std::string AreaFileKindProblem(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Status follows symbolic links, so a link to a FIFO is judged as a FIFO.
    if (ec || !fs::exists(status) || fs::is_regular_file(status) || fs::is_directory(status))
        return {};
    switch (status.type()) {
    case fs::file_type::fifo:
        return "is a FIFO, not a file";
    case fs::file_type::character:
    case fs::file_type::block:
        return "is a device, not a file";
    case fs::file_type::socket:
        return "is a socket, not a file";
    default:
        return "is not a file";
    }
}

bool HasNonFinitePoint(OGRGeometryH geometry) {
    // A polygon holds its points in its rings and reports none itself, so the parts are searched
    // first, to any depth.
    for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
        if (HasNonFinitePoint(OGR_G_GetGeometryRef(geometry, i)))
            return true;
    for (int i = 0; i < OGR_G_GetPointCount(geometry); ++i)
        if (!std::isfinite(OGR_G_GetX(geometry, i)) || !std::isfinite(OGR_G_GetY(geometry, i)))
            return true;
    return false;
}

std::string AreaShapeProblem(const planning::AreaShape& area) {
    std::vector<GeometryPtr> polygons;
    for (std::size_t i = 0; i < area.polygons.size(); ++i) {
        GeometryPtr polygon = PolygonOf(area.polygons[i]);
        const std::string problem = InvalidityOf(polygon.get());
        if (!problem.empty())
            return area.polygons.size() == 1
                       ? "is not a valid polygon (" + problem + ")"
                       : "has a polygon that is not valid (polygon " + std::to_string(i + 1) +
                             " of " + std::to_string(area.polygons.size()) + ": " + problem + ")";
        polygons.push_back(std::move(polygon));
    }
    // The raster is cut to all of them at once, so no two may share an inside. Two that only
    // touch are fine: an area split at 180, its western part moved a turn east, touches along
    // the meridian.
    for (std::size_t i = 0; i < polygons.size(); ++i)
        for (std::size_t j = i + 1; j < polygons.size(); ++j) {
            if (!OGR_G_Intersects(polygons[i].get(), polygons[j].get()))
                continue;
            // Squares spanning 0 to 2 and 1 to 3 in longitude share a strip with an area; spanning
            // 0 to 1 and 1 to 2 they share only a line, whose area is 0, and pass.
            const GeometryPtr common(OGR_G_Intersection(polygons[i].get(), polygons[j].get()));
            if (common && OGR_G_Area(common.get()) > 0)
                return "has polygons that overlap (polygons " + std::to_string(i + 1) + " and " +
                       std::to_string(j + 1) + " of " + std::to_string(polygons.size()) +
                       "): merge them into one";
        }
    return {};
}

} // namespace mosaic_detail
