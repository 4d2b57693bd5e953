#pragma once
// Maps the raster module on a thread of its own while a fetch's first downloads run, so that
// the first tile to be checked or converted does not wait the tens of milliseconds that GDAL's
// hundred-odd libraries take to load. The network thread never loads it.

#include "planning/TilePlan.h"

#include <thread>

// Whether post-processing the download of `tile` goes through the raster module (a Copernicus
// tile only when it is not as published, so it does not count).
bool NeedsRasterModule(const planning::PlannedTile& tile);

class RasterModulePreload {
public:
    RasterModulePreload() = default;
    // Waits for a load still running: the module is then ready, or known to be missing.
    ~RasterModulePreload();
    RasterModulePreload(const RasterModulePreload&) = delete;
    RasterModulePreload& operator=(const RasterModulePreload&) = delete;

    // Starts loading the module, once; a tile that needs it meanwhile waits for the same load.
    void Start();

private:
    std::thread m_thread;
};
