#pragma once
// What becomes of the combined tiles beyond their own cells: voids filled, the geoid taken off
// the heights, the raster warped onto the output grid. Each step replaces the dataset it is
// given by its result, which owns (or has copied) what it read.

#include "mosaic/CogWrite.h"
#include "mosaic/GdalSupport.h"
#include "mosaic/Geoids.h"
#include "mosaic/Mosaic.h"
#include "mosaic/ProductFrame.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mosaic_detail {

// Where the steps keep the rasters they write out: GDAL's memory while small, a GeoTIFF in the
// output's temporary folder when large. Gone with the object.
class StageFiles {
public:
    explicit StageFiles(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~StageFiles();
    StageFiles(const StageFiles&) = delete;
    StageFiles& operator=(const StageFiles&) = delete;
    // A new name and its driver ("MEM" or "GTiff") for a raster of `bytes` cells' bytes.
    std::string NameFor(std::int64_t bytes, std::string& driver);

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_files;
};

// The raster's target: its CRS, and, from a --like raster, its exact grid.
struct OutputTarget {
    SrsPtr srs;           // the output's CRS, as the metadata and the report say it
    SrsPtr warpSource;    // the CRSes the warp transforms between (horizontal only for heights
    SrsPtr warpTarget;    // kept as they are, so that GDAL shifts none)
    bool hasGrid = false; // --like: exactly `transform` and `width` x `height`
    double transform[6] = {};
    int width = 0;
    int height = 0;
};

// `srs` without its heights (a compound CRS's horizontal part, a 3D CRS made 2D), axes in x, y
// order; null when GDAL cannot part them.
SrsPtr HorizontalPart(OGRSpatialReferenceH srs);

// The output's target for `settings` of a raster in `frame`. Empty `reason` when the settings
// can be used; the usage error otherwise.
OutputTarget TargetOf(const mosaic::RasterSettings& settings, const ProductFrame& frame,
                      std::string& reason);

// Whether the geoid of `frame`'s heights is installed where PROJ finds it: "" when it is, the
// sentence that names the grid and where it goes otherwise.
std::string GeoidProblem(const ProductFrame& frame);

// Fills `raster`'s nodata cells from valid cells at most `distance` cells away (GDAL's
// inverse-distance fill, no smoothing). `voids` becomes a Byte raster on the same grid, 1
// where a cell held nodata before.
bool FillVoids(DatasetPtr& raster, int distance, StageFiles& stages, DatasetPtr& voids,
               ProgressRelay& relay);

// `raster` (heights in `frame`'s compound CRS) as heights above the ellipsoid, Float32 on the
// same grid: each cell its own height plus the geoid's at its centre.
bool TakeOffGeoid(DatasetPtr& raster, const ProductFrame& frame, const Geoid& geoid);

// `raster` warped onto `target` by `method` (a GDAL name) with every core, written out.
bool WarpOntoTarget(DatasetPtr& raster, const OutputTarget& target, const mosaic::OutputGrid& grid,
                    const char* method, StageFiles& stages, ProgressRelay& relay);

// `mask` (a Byte raster on the grid the output was warped from) on the output's grid, nearest.
bool WarpMaskOnto(DatasetPtr& mask, const OutputTarget& target, GDALDatasetH output,
                  StageFiles& stages);

// `voids` becomes 1 exactly where it was 1 and `raster` holds a valid cell now; the count of
// such cells.
long long MarkFilled(GDALDatasetH voids, GDALDatasetH raster);

// The dataset `raster` warped or cut to a VRT that reads it: the new one keeps it alive.
void Chain(DatasetPtr& raster, DatasetPtr next);

} // namespace mosaic_detail
