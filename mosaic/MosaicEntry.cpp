// The raster module's mosaic table (see MosaicTable.h).

#include "mosaic/MosaicTable.h"

extern "C" __attribute__((visibility("default"))) const mosaic_detail::MosaicRaster*
kestrune_mosaic_raster() {
    static const mosaic_detail::MosaicRaster table{&mosaic::BuildMosaic,
                                                   &mosaic::CheckRasterSettings};
    return &table;
}
