// A build without libtiff (the Windows one): every Copernicus tile goes to the GDAL check, which
// reads the blocks through GDAL's own map of them.

#include "postprocess/CopernicusTiff.h"
#include "postprocess/GeoTiffBlocks.h"
#include "postprocess/GeoTiffStream.h"

namespace postprocess_detail {

QuickVerdict QuickCopernicusTileCheck(const std::string&, const planning::PlannedTile&,
                                      const std::optional<std::optional<std::string>>&) {
    return {};
}

bool HasQuickCopernicusCheck() {
    return false;
}

void DeclareGeoTiffTags() {
}

BlocksVerdict GeoTiffBlocksVerdict(const std::string&) {
    return {};
}

} // namespace postprocess_detail

namespace postprocess {

struct GeoTiffStreamCheck::State {};

GeoTiffStreamCheck::GeoTiffStreamCheck(std::uint64_t) : m_state(std::make_unique<State>()) {
}

GeoTiffStreamCheck::~GeoTiffStreamCheck() = default;

void GeoTiffStreamCheck::Feed(const char*, std::size_t) {
}

std::optional<std::optional<std::string>> GeoTiffStreamCheck::Verdict() {
    return std::nullopt;
}

bool CanCheckGeoTiffAsItArrives() {
    return false;
}

} // namespace postprocess
