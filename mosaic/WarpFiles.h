#pragma once
// The warped tiles' VRTs: in GDAL's memory files while a COG is built, gone with their
// WarpFiles; beside a VRT output for good, those a build made gone too unless it was put in
// place.

#include "mosaic/RasterGrid.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mosaic_detail {

class WarpFiles {
public:
    WarpFiles(const std::filesystem::path& output, bool lasting)
        : m_output(output), m_lasting(lasting) {}
    ~WarpFiles();
    WarpFiles(const WarpFiles&) = delete;
    WarpFiles& operator=(const WarpFiles&) = delete;
    // The name for `tile` warped onto `grid` by `method`.
    std::string NameFor(const std::filesystem::path& tile, const RasterGrid& grid,
                        const std::string& method);
    void KeepLasting() { m_kept = m_lasting; }

private:
    std::filesystem::path m_output;
    bool m_lasting;
    bool m_kept = false;
    std::vector<std::string> m_made;
};

} // namespace mosaic_detail
