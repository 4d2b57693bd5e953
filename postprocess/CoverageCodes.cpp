/*
 * Tests a raster in two independent ways: OffGridProblem measures how far its upper-left corner
 * lies from the product's cell edges, and ForeignCodeProblem scans the first band for codes
 * outside the legend. They share no state, and each returns a finished reason or none. The dataset
 * stays the caller's: it is read here but not closed.
 */
#include "postprocess/CoverageCodes.h"

#include "planning/CoverageRequest.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace postprocess_detail {

namespace {

constexpr double kMillimetre = 1e-3;

// How far `edge` lies from the nearest cell edge of the grid, in metres.
double OffGrid(double edge) {
    // Counted in cells, an edge on the grid is a whole number; the distance to the nearest one is
    // scaled back to metres. An edge 20 m past a line of the 30 m grid is 0.667 cells on, rounds
    // up, and gives 10 m.
    const double cells = (edge - planning::kNlcdGridOffsetMetres) / planning::kNlcdCellMetres;
    return std::fabs(cells - std::round(cells)) * planning::kNlcdCellMetres;
}

std::string Millimetres(double metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", metres * 1000);
    return text;
}

} // namespace

std::optional<std::string> OffGridProblem(double west, double north) {
    const double off = std::max(OffGrid(west), OffGrid(north));
    if (off <= kMillimetre)
        return std::nullopt;
    return "not on the product's grid of 30 m cells: its corner lies " + Millimetres(off) +
           " mm off it";
}

std::optional<std::string> ForeignCodeProblem(GDALDatasetH dataset) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    std::array<bool, 256> allowed{};
    for (const int code : planning::kNlcdLegendCodes)
        allowed[static_cast<std::size_t>(code)] = true;
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    // Only a whole nodata from 0 to 255 can occur in a Byte cell and index the table; -9999 or NaN
    // fails these tests and adds nothing.
    if (hasNodata && nodata >= 0 && nodata <= 255 && nodata == std::floor(nodata))
        allowed[static_cast<std::size_t>(nodata)] = true;
    const int columns = GDALGetRasterXSize(dataset), rows = GDALGetRasterYSize(dataset);
    constexpr int kRows = 256;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(columns) * kRows);
    std::int64_t foreign = 0;
    // Negative until a foreign code is met, since 0 may itself be one.
    int first = -1;
    // The strips share one buffer: 600 rows are read as 256, 256 and 88.
    for (int row = 0; row < rows; row += kRows) {
        const int count = std::min(kRows, rows - row);
        if (GDALRasterIO(band, GF_Read, 0, row, columns, count, cells.data(), columns, count,
                         GDT_Byte, 0, 0) != CE_None)
            return "cut short or damaged: rows " + std::to_string(row + 1) + " to " +
                   std::to_string(row + count) + " cannot be read";
        for (std::size_t i = 0; i < static_cast<std::size_t>(columns) * count; ++i)
            if (!allowed[cells[i]]) {
                if (first < 0)
                    first = cells[i];
                ++foreign;
            }
    }
    if (foreign == 0)
        return std::nullopt;
    return "not NLCD land cover: " + std::to_string(foreign) + " of " +
           std::to_string(static_cast<std::int64_t>(columns) * rows) +
           " cells hold a code that is no class of its legend (" + std::to_string(first) +
           " the first)";
}

} // namespace postprocess_detail
