// The raster module's table of the area and only-the-box functions (see BoxTable.h).

#include "mosaic/BoxTable.h"

extern "C" __attribute__((visibility("default"))) const mosaic_detail::BoxRaster*
kestrune_box_raster() {
    static const mosaic_detail::BoxRaster table{&mosaic::ReadAreaFile, &mosaic::BuildOnlyBoxMosaic};
    return &table;
}
