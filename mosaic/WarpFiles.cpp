/*
 * Names the warped tiles' files and, on destruction, unlinks the names it recorded, unless
 * KeepLasting was called on a lasting instance.
 */
#include "mosaic/WarpFiles.h"

#include "mosaic/OntoGrid.h"
#include "platform/Utf8Path.h"

#include <cpl_vsi.h>

#include <atomic>
#include <system_error>

namespace fs = std::filesystem;

namespace mosaic_detail {

WarpFiles::~WarpFiles() {
    if (m_kept)
        return;
    for (const std::string& name : m_made)
        VSIUnlink(name.c_str());
}

std::string WarpFiles::NameFor(const fs::path& tile, const RasterGrid& grid,
                               const std::string& method) {
    // Shared by every instance and atomic, since /vsimem is one namespace for the whole process:
    // two builds, even on two threads, get different names.
    static std::atomic<unsigned> counter{0};
    const std::string name =
        m_lasting ? LastingGridName(m_output, tile, grid, method)
                  : "/vsimem/kestrune-mosaic-warp-" + std::to_string(counter++) + ".vrt";
    // The same name holds the same text: one kept from an earlier build stays.
    std::error_code ec;
    if (!m_lasting || !fs::exists(platform::PathFromUtf8(name), ec))
        m_made.push_back(name);
    return name;
}

} // namespace mosaic_detail
