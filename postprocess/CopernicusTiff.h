#pragma once
// The check of a Copernicus tile without GDAL, for the tiles as they are published: one band of
// Float32 in WGS 84. libtiff reads the TIFF's directory and the GeoTIFF tags, and every block of
// every image is checked by our own verdict (GeoTiffBlocks.h). Loading GDAL (over a hundred
// libraries) and opening PROJ's database cost more than the check of a small tile itself; a
// fetch of such tiles now pays neither. Whatever this check cannot settle as GDAL would (cells
// GDAL widens, a placement given in another way than the tiles' own) it leaves to the GDAL
// check, which then takes the same verdict on the blocks.

#include "planning/TilePlan.h"

#include <optional>
#include <string>

namespace postprocess_detail {

struct QuickVerdict {
    bool decided = false;               // false: ask the GDAL check
    std::optional<std::string> problem; // when decided: as the GDAL check words it, or none
};

// The verdict on `path` as the Copernicus tile `tile`, in the words of CopernicusTileProblem.
// `blocksVerdict`, when set, is that on its blocks, reached as the file arrived.
QuickVerdict
QuickCopernicusTileCheck(const std::string& path, const planning::PlannedTile& tile,
                         const std::optional<std::optional<std::string>>& blocksVerdict = {});

// Whether this build has the check; without libtiff every tile goes to GDAL.
bool HasQuickCopernicusCheck();

// Declares the GeoTIFF tags to libtiff for the whole process, once, exactly as GDAL's GeoTIFF
// library declares them. Called before GDAL can be loaded, so that the two declarations never
// race: libtiff keeps a single chain of tag declarations shared by every user.
void DeclareGeoTiffTags();

} // namespace postprocess_detail
