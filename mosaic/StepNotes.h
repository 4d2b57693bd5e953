#pragma once
// The sentences that say what the raster of the box did to cells beyond copying them: tiles
// warped from another CRS, tiles of coarser cells resampled onto the finest tile's grid.

#include "mosaic/Mosaic.h"
#include "mosaic/ProductFrame.h"
#include "mosaic/RasterGrid.h"

#include <map>
#include <string>
#include <vector>

namespace mosaic_detail {

class StepNotes {
public:
    StepNotes(const RasterGrid& grid, const ProductFrame& frame, mosaic::Resampling resampling)
        : m_grid(grid), m_frame(frame), m_resampling(resampling) {}

    // A tile taken as it is.
    void Kept(const SurveyedTile& tile);
    // A tile warped onto the grid, as it was before.
    void Changed(const SurveyedTile& before);

    // "1 tile brought from EPSG:4326 to EPSG:5070, nearest", "tiles north of 50 N resampled
    // from 1/2400 to 1/3600 degree, bilinear".
    std::vector<std::string> Sentences() const;

private:
    struct Group {
        double cell = 0; // the width (or, where widths agree, the height) that changed
        bool width = true;
        double south = 0, north = 0;
        int count = 0;
    };
    bool Projected() const;
    const char* Unit() const;                // of the cell sizes
    std::string CellText(double cell) const; // "1/3600", without its unit
    std::string Where(const Group& group) const;

    RasterGrid m_grid;
    ProductFrame m_frame;
    mosaic::Resampling m_resampling;
    std::map<std::string, int> m_reprojected; // by the tiles' own CRS
    std::vector<Group> m_resampled;
    bool m_anyKept = false;
    double m_keptSouth = 0, m_keptNorth = 0;
};

} // namespace mosaic_detail
