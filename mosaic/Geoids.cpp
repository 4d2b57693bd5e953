#include "mosaic/Geoids.h"

namespace mosaic_detail {

namespace {

// NED's horizontal datum is NAD83 as USGS keeps it, in practice NAD83(2011), the frame GEOID18
// is defined in: its ellipsoidal heights are NAD83(2011)'s.
constexpr Geoid kGeoids[] = {
    {.verticalEpsg = 5773, .name = "EGM96", .grid = "us_nga_egm96_15.tif", .ellipsoidalEpsg = 4979},
    {.verticalEpsg = 3855,
     .name = "EGM2008",
     .grid = "us_nga_egm08_25.tif",
     .ellipsoidalEpsg = 4979},
    {.verticalEpsg = 5703,
     .name = "GEOID18",
     .grid = "us_noaa_g2018u0.tif",
     .ellipsoidalEpsg = 6319},
};

} // namespace

const Geoid* GeoidOf(int verticalEpsg) {
    for (const Geoid& geoid : kGeoids)
        if (geoid.verticalEpsg == verticalEpsg)
            return &geoid;
    return nullptr;
}

} // namespace mosaic_detail
