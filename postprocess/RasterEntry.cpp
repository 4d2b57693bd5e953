// The raster module's table of post-processing functions (see RasterTables.h).

#include "postprocess/GeoTiffTile.h"
#include "postprocess/GridFloat.h"
#include "postprocess/RasterTables.h"
#include "postprocess/TileCheck.h"

// Exported under an unmangled name for lookup at run time. The table fills PostprocessRaster by
// position, and its last three entries share one type, so swapping them would still compile.
extern "C" __attribute__((visibility("default"))) const postprocess_detail::PostprocessRaster*
kestrune_postprocess_raster() {
    static const postprocess_detail::PostprocessRaster table{
        &ConvertToGridFloat,
        &postprocess_detail::CopernicusTileProblem,
        &postprocess_detail::CoverageTileProblem,
        &NedPlacementProblem,
    };
    return &table;
}
