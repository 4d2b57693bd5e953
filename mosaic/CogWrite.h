#pragma once
// The cloud-optimised GeoTIFF of the combined tiles, written with every core, and the relay that
// carries the front end's progress callback through GDAL's.

#include "mosaic/GdalSupport.h"
#include "mosaic/Mosaic.h"

#include <gdal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mosaic_detail {

// Carries the front end's callback through GDAL's and remembers that it asked to stop.
struct ProgressRelay {
    const mosaic::MosaicProgress* progress = nullptr;
    bool cancelled = false;

    static int CPL_STDCALL Call(double fraction, const char*, void* data) {
        auto* self = static_cast<ProgressRelay*>(data);
        if (self->progress && *self->progress && !(*self->progress)(std::clamp(fraction, 0., 1.)))
            self->cancelled = true;
        return !self->cancelled;
    }
};

// A cloud-optimised GeoTIFF of `tiles` at `path`, its metadata `items`. False when not written
// (or cancelled, as `relay` says).
bool WriteCog(GDALDatasetH tiles, bool categorical,
              const std::vector<std::pair<std::string, std::string>>& items,
              const std::filesystem::path& path, ProgressRelay& relay);

} // namespace mosaic_detail
