#pragma once
// The step after the workers: one raster of the box from the tiles a fetch left on disk.

#include "download/TileOutcome.h"
#include "mosaic/Mosaic.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The raster each product's tile leaves for the mosaic, relative to the output directory: the
// .hgt for SRTM, the GridFloat .flt for NED, the GeoTIFF in the tile folder for NLCD.
std::filesystem::path TileRasterPath(const planning::PlannedTile& tile);
// The same raster where it is on disk: under the tile's output directory.
std::filesystem::path TileRasterOnDisk(const planning::PlannedTile& tile);

// The mosaic of `outcome`'s box into `output`: every planned tile's raster in plan order (those
// not on disk become nodata), the product, its source, datum, today's date and its licence.
mosaic::MosaicOptions MosaicOptionsFor(const download::FetchOutcome& outcome,
                                       const std::filesystem::path& output);

// Whether any tile of the fetch is on disk to build a mosaic from.
bool AnyTileOnDisk(const download::FetchOutcome& outcome);

// The name the window proposes for the raster of a box: <type>_<S>_<N>_<W>_<E>.tif, such as
// srtm1_38_40_-106_-104.tif, in the output directory.
std::string DefaultMosaicFileName(const planning::Area& area, DataType type);

// What the front ends say while the raster is built, and when there is nothing to build from.
inline constexpr const char* kBuildingMosaicText = "Building the raster of the box...";
inline constexpr const char* kNoTileForMosaicText = "No raster of the box: no tile is on disk.";

// What the one raster step says became of the raster, in the words both front ends show.
struct MosaicStepResult {
    bool built = false;
    std::string text; // what became of it, in the words both front ends show
    // What the build said (its size and CRS when made), when there was one to try.
    std::optional<mosaic::MosaicResult> raster;
};

// Where the raster's cells come from: the whole tiles a fetch left on disk (TilesOnDisk), or
// the box's own reads of the tiles where they lie (BoxReads, app/OnlyBoxStep.h).
class RasterCells {
public:
    virtual ~RasterCells() = default;
    // The text when there is nothing to build from; nullopt when there is.
    virtual std::optional<std::string> NothingToBuild() const { return std::nullopt; }
    // The raster `options` describe from these cells; `progress` cancels it by returning false.
    virtual mosaic::MosaicResult Build(const mosaic::MosaicOptions& options,
                                       const mosaic::MosaicProgress& progress) = 0;
};

// The whole tiles `outcome` left on disk. A tile found unreadable (a block that does not
// decode) goes aside as <name>.bad, so the next fetch fetches it again.
class TilesOnDisk final : public RasterCells {
public:
    explicit TilesOnDisk(const download::FetchOutcome& outcome) : m_outcome(outcome) {}
    std::optional<std::string> NothingToBuild() const override;
    mosaic::MosaicResult Build(const mosaic::MosaicOptions& options,
                               const mosaic::MosaicProgress& progress) override;

private:
    const download::FetchOutcome& m_outcome;
};

// The one step that makes the raster of `box` (its area, product and source) into `output`,
// whichever front end asked and whichever `cells` it is made of. With nothing to build from
// nothing is built and the text says so; otherwise `starting` is called (the front end shows
// kBuildingMosaicText), then the raster is built with `progress`, which cancels it by returning
// false. Coarser tiles are resampled by `resampling`; `settings` say what else it becomes.
MosaicStepResult RunRasterStep(const download::FetchOutcome& box, RasterCells& cells,
                               const std::filesystem::path& output,
                               const std::function<void()>& starting,
                               const mosaic::MosaicProgress& progress,
                               mosaic::Resampling resampling = mosaic::Resampling::Bilinear,
                               const mosaic::RasterSettings& settings = {});

// What became of the raster written to `file`, in the words both front ends show: where it is,
// how many tiles are nodata in it and which tiles on disk were no tile, what was resampled or
// warped and what GDAL warned of; or that it was cancelled or failed and why.
std::string MosaicEndText(const mosaic::MosaicResult& result, const std::string& file);
