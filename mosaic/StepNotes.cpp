/*
 * Gathers what happened to each tile and phrases it as sentences. Tiles taken as they are widen a
 * band of latitudes, while changed tiles are counted by their CRS or grouped by their cell size.
 * `Sentences` places the groups against that band, so it gives a full account only once the tiles
 * have been reported.
 */
#include "mosaic/StepNotes.h"

#include <cmath>
#include <cstdio>

namespace mosaic_detail {

namespace {

constexpr double Rounding = 1e-6;

std::string Tiles(int count) {
    return std::to_string(count) + (count == 1 ? " tile" : " tiles");
}

std::string Latitude(double degrees) {
    const long whole = std::lround(std::fabs(degrees));
    return std::to_string(whole) + (degrees < 0 ? " S" : " N");
}

} // namespace

void StepNotes::Kept(const SurveyedTile& tile) {
    // The first tile sets the band outright; a minimum with the initial 0 would stretch a band of
    // 40 to 41 down to the equator.
    m_keptSouth = m_anyKept ? std::min(m_keptSouth, tile.South()) : tile.South();
    m_keptNorth = m_anyKept ? std::max(m_keptNorth, tile.North()) : tile.North();
    m_anyKept = true;
}

void StepNotes::Changed(const SurveyedTile& before) {
    // Tiles of another CRS are counted alone, as their edges and cell sizes may be in other units
    // than the grid's.
    if (!before.productCrs) {
        ++m_reprojected[before.crsLabel];
        return;
    }
    // The width is reported when it differs from the grid's, and the height only when the widths
    // agree.
    const bool width = std::fabs(before.transform[1] - m_grid.cellX) > Rounding * m_grid.cellX;
    const double cell = width ? before.transform[1] : -before.transform[5];
    for (Group& group : m_resampled)
        if (group.width == width && std::fabs(group.cell - cell) < Rounding * cell) {
            group.south = std::min(group.south, before.South());
            group.north = std::max(group.north, before.North());
            ++group.count;
            return;
        }
    m_resampled.push_back({cell, width, before.South(), before.North(), 1});
}

std::string StepNotes::CellText(double cell) const {
    char text[64];
    const double perDegree = 1.0 / cell;
    // A cell of 0.0004 degree is 2500 to the degree and reads "1/2500"; 0.0007 gives 1428.57, no
    // whole number, and reads "0.0007". Metres are printed as they are.
    if (!Projected() && std::fabs(perDegree - std::round(perDegree)) < 1e-6 * perDegree)
        std::snprintf(text, sizeof text, "1/%.0f", std::round(perDegree));
    else
        std::snprintf(text, sizeof text, "%.9g", cell);
    return text;
}

bool StepNotes::Projected() const {
    return m_frame.horizontalEpsg == 5070;
}

const char* StepNotes::Unit() const {
    return Projected() ? "m" : "degree";
}

// Which tiles, told by where they lie against the finest ones where that is plain.
std::string StepNotes::Where(const Group& group) const {
    if (!Projected() && m_anyKept && group.count > 0) {
        // A group that overlaps the kept band by up to two rows of the grid still counts as lying
        // beyond it.
        const double tolerance = 2 * m_grid.cellY;
        if (group.south >= m_keptNorth - tolerance)
            return std::string(group.count == 1 ? "the tile" : "tiles") + " north of " +
                   Latitude(group.south);
        if (group.north <= m_keptSouth + tolerance)
            return std::string(group.count == 1 ? "the tile" : "tiles") + " south of " +
                   Latitude(group.north);
    }
    // A group beside or across the band, or one with nothing kept to compare it with, gets a bare
    // count.
    return Tiles(group.count);
}

std::vector<std::string> StepNotes::Sentences() const {
    std::vector<std::string> sentences;
    for (const auto& [crs, count] : m_reprojected)
        sentences.push_back(
            Tiles(count) + " brought from " + crs +
            " to EPSG:" + std::to_string(m_frame.horizontalEpsg) + ", " +
            (m_frame.categorical ? "nearest" : mosaic::ResamplingName(m_resampling)));
    for (const Group& group : m_resampled) {
        // The target is the same side of the cell that the group recorded, so a width is never set
        // against a height.
        const double finer = group.width ? m_grid.cellX : m_grid.cellY;
        sentences.push_back(
            Where(group) + " resampled from " + CellText(group.cell) + " to " + CellText(finer) +
            " " + Unit() + ", " +
            (m_frame.categorical ? "nearest" : mosaic::ResamplingName(m_resampling)));
    }
    return sentences;
}

} // namespace mosaic_detail
