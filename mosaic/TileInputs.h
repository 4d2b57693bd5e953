#pragma once
// The tiles a mosaic reads, as GDAL names: the result itself for SRTM, NLCD and Copernicus;
// for a NED GridFloat raster the VRT of its true grid that the conversion wrote beside it, or,
// for a tile converted before that file existed, one made from its seven-line header.

#include <filesystem>
#include <string>
#include <vector>

namespace mosaic_detail {

class TileInputs {
public:
    TileInputs() = default;
    ~TileInputs();
    TileInputs(const TileInputs&) = delete;
    TileInputs& operator=(const TileInputs&) = delete;

    // Takes `tiles` in order, relative ones under `folder` (empty: the working directory); the
    // lists below keep them as given. A grid made from a header goes beside the .flt when `lasting`
    // (a VRT output names it for good), else into GDAL's memory files for this object's life.
    // Returns false with `reason` set when a tile on disk cannot be read as one.
    bool Collect(const std::vector<std::filesystem::path>& tiles,
                 const std::filesystem::path& folder, bool lasting, std::string& reason);

    const std::vector<std::string>& Names() const { return m_names; }
    // The tiles on disk as they were given, one for each of Names().
    const std::vector<std::filesystem::path>& Present() const { return m_present; }
    const std::vector<std::filesystem::path>& Missing() const { return m_missing; }

private:
    std::vector<std::string> m_names;
    std::vector<std::filesystem::path> m_present;
    std::vector<std::filesystem::path> m_missing;
    std::vector<std::string> m_memoryFiles;
};

// The VRT text of a GridFloat raster from its seven-line header (nrows, ncols, xllcorner,
// yllcorner, cellsize, nodata, byteorder), "" when the header does not describe a grid. The
// header's corner lies half a cell west and north of the true one, and its numbers carry 12
// significant digits: a cell size within rounding of 1/N degree is taken as exactly that, and a
// corner within rounding of a whole cell as on it. `fltName` is relative to the VRT's folder
// when `relativeToGrid`, else a full path.
std::string GridFromHeader(const std::string& headerText, const std::string& fltName,
                           bool relativeToGrid);

} // namespace mosaic_detail
