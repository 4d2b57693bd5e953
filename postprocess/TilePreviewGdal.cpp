// The tile picture inside the raster module.

#include "postprocess/GdalSetup.h"
#include "postprocess/TilePreview.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};

constexpr double kPi = 3.14159265358979323846;

// Horn's slope and aspect, lit from 315 degrees at 45 degrees up, as desktop GIS tools shade.
// `dx` and `dy` are the cell's width and height in metres.
std::uint8_t Shade(const float* up, const float* row, const float* down, int x, int width,
                   double dx, double dy) {
    const int l = std::max(0, x - 1), r = std::min(width - 1, x + 1);
    const double dzdx =
        ((up[r] + 2 * row[r] + down[r]) - (up[l] + 2 * row[l] + down[l])) / (8 * dx);
    const double dzdy =
        ((down[l] + 2 * down[x] + down[r]) - (up[l] + 2 * up[x] + up[r])) / (8 * dy);
    const double zenith = (90 - 45) * kPi / 180, azimuth = (360 - 315 + 90) * kPi / 180;
    const double slope = std::atan(std::hypot(dzdx, dzdy));
    const double aspect = std::atan2(dzdy, -dzdx);
    const double light = std::cos(zenith) * std::cos(slope) +
                         std::sin(zenith) * std::sin(slope) * std::cos(azimuth - aspect);
    return static_cast<std::uint8_t>(std::clamp(light, 0.0, 1.0) * 255);
}

// Whether a cell holds no value: not a number, or the band's declared nodata.
struct NodataTest {
    bool declared = false;
    double nodata = 0;
    bool operator()(float value) const {
        return !std::isfinite(value) || (declared && value == static_cast<float>(nodata));
    }
};

// Class codes: each cell in its class's own colour.
void PaintClassColours(GDALColorTableH table, const std::vector<float>& cells,
                       const NodataTest& isNodata, TilePreview& picture) {
    const int entries = GDALGetColorEntryCount(table);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const float code = cells[i];
        if (isNodata(code) || code < 0 || code >= entries)
            continue;
        const GDALColorEntry* entry = GDALGetColorEntry(table, static_cast<int>(code));
        std::uint8_t* out = &picture.rgba[i * 4];
        out[0] = static_cast<std::uint8_t>(entry->c1);
        out[1] = static_cast<std::uint8_t>(entry->c2);
        out[2] = static_cast<std::uint8_t>(entry->c3);
        out[3] = static_cast<std::uint8_t>(entry->c4);
    }
}

// Heights: a hillshade, each picture cell's size in metres taken from the tile's grid.
void PaintHillshade(GDALDatasetH dataset, int columns, int rows, const std::vector<float>& cells,
                    const NodataTest& isNodata, TilePreview& picture) {
    const int width = picture.width, height = picture.height;
    double transform[6] = {0, 1, 0, 0, 0, -1};
    const bool known = GDALGetGeoTransform(dataset, transform) == CE_None;
    // The picture's cell in metres: degrees for a geographic tile, else the CRS's own units.
    double dx = std::abs(transform[1]) * columns / width;
    double dy = std::abs(transform[5]) * rows / height;
    const bool degrees = known && std::abs(transform[0]) <= 360 && dx < 1;
    if (degrees) {
        const double lat = transform[3] + transform[5] * rows / 2;
        dx *= 111320 * std::cos(lat * kPi / 180);
        dy *= 110540;
    }
    dx = std::max(dx, 1e-6);
    dy = std::max(dy, 1e-6);
    // Nodata takes its neighbour's height for the slope, and stays transparent itself.
    std::vector<float> filled = cells;
    for (float& value : filled)
        if (isNodata(value))
            value = 0;
    for (int y = 0; y < height; ++y) {
        const float* row = &filled[static_cast<std::size_t>(y) * width];
        const float* up = y > 0 ? row - width : row;
        const float* down = y + 1 < height ? row + width : row;
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (isNodata(cells[i]))
                continue;
            const std::uint8_t shade = Shade(up, row, down, x, width, dx, dy);
            std::uint8_t* out = &picture.rgba[i * 4];
            out[0] = out[1] = out[2] = shade;
            out[3] = 255;
        }
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) TilePreview
kestrune_tile_preview(const std::string& path, int size) {
    postprocess_detail::EnsureGdal();
    TilePreview picture;
    const std::unique_ptr<void, DatasetCloser> dataset(GDALOpen(path.c_str(), GA_ReadOnly));
    if (!dataset) {
        picture.problem = "cannot be opened";
        return picture;
    }
    const int columns = GDALGetRasterXSize(dataset.get()), rows = GDALGetRasterYSize(dataset.get());
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
    if (!band || columns <= 0 || rows <= 0 || size <= 0) {
        picture.problem = "has no cells";
        return picture;
    }
    const int width = std::min(columns, size), height = std::min(rows, size);
    std::vector<float> cells(static_cast<std::size_t>(width) * height);
    // A smaller buffer than the band: GDAL reads its overviews where there are any.
    if (GDALRasterIO(band, GF_Read, 0, 0, columns, rows, cells.data(), width, height, GDT_Float32,
                     0, 0) != CE_None) {
        picture.problem = "cannot be read";
        return picture;
    }
    int hasNodata = 0;
    NodataTest isNodata;
    isNodata.nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    isNodata.declared = hasNodata != 0;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(cells.size() * 4, 0);
    if (GDALColorTableH table = GDALGetRasterColorTable(band))
        PaintClassColours(table, cells, isNodata, picture);
    else
        PaintHillshade(dataset.get(), columns, rows, cells, isNodata, picture);
    return picture;
}
