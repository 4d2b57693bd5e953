/*
 * Works out the CRS and grid an output should have, then takes a raster there through void
 * filling, geoid removal and warping. Each step swaps the caller's dataset for its result only on
 * success; written results replace the old dataset outright, while a VRT that still reads it is
 * linked by Chain. The target's source CRS for ellipsoidal heights presumes that the geoid has
 * been taken off before the warp. A mask of voids follows the raster: made while filling, warped
 * onto the finished output's grid, then reduced to the cells that really gained a value.
 */
#include "mosaic/OutputSteps.h"
#include "platform/Utf8Path.h"

#include <cpl_vsi.h>
#include <gdal_alg.h>
#include <proj.h>

#include <vector>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

// A raster larger than this is written to disk between the steps rather than held in memory.
constexpr std::int64_t MemoryStageBytes = 512ll << 20;

SrsPtr Epsg(int code) {
    return FromUserInput("EPSG:" + std::to_string(code));
}

// Whether `srs` says what heights are measured from: a vertical part, or a third axis.
bool HasHeights(OGRSpatialReferenceH srs) {
    return OSRIsCompound(srs) || OSRGetAxesCount(srs) == 3;
}

} // namespace

SrsPtr HorizontalPart(OGRSpatialReferenceH srs) {
    // Works on a clone, so the caller's CRS stays untouched and may belong to a dataset that
    // closes soon after.
    SrsPtr own(OSRClone(srs));
    if (OSRIsCompound(own.get()) && OSRStripVertical(own.get()) != OGRERR_NONE)
        return {};
    // Counted after the vertical part is stripped, so this catches a 3D CRS, whether it stood
    // alone or was the base of a compound one.
    if (OSRGetAxesCount(own.get()) == 3 && OSRDemoteTo2D(own.get(), nullptr) != OGRERR_NONE)
        return {};
    OSRSetAxisMappingStrategy(own.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return own;
}

namespace {

struct WarpOptionsFree {
    void operator()(GDALWarpAppOptions* options) const { GDALWarpAppOptionsFree(options); }
};

// GDALWarp of `source` into `name` (with driver `driver`) by `arguments`; null when it failed.
DatasetPtr Warp(GDALDatasetH source, const std::string& name, ArgumentList& arguments,
                ProgressRelay* relay = nullptr) {
    // Options that GDAL cannot parse give null here, so a bad argument ends as a failed warp. The
    // options must outlive the GDALWarp call, which the unique_ptr sees to on each way out.
    std::unique_ptr<GDALWarpAppOptions, WarpOptionsFree> options(
        GDALWarpAppOptionsNew(arguments.Get(), nullptr));
    if (!options)
        return {};
    if (relay)
        GDALWarpAppOptionsSetProgress(options.get(), ProgressRelay::Call, relay);
    GDALDatasetH sources[] = {source};
    return DatasetPtr(GDALWarp(name.c_str(), nullptr, 1, sources, options.get(), nullptr));
}

void AddAll(ArgumentList& arguments, std::initializer_list<std::string> values) {
    for (const std::string& value : values)
        arguments.Add(value);
}

// -te and -ts of exactly `dataset`'s grid.
void AddGridOf(ArgumentList& arguments, const double gt[6], int width, int height) {
    // South and east are derived from the origin, so the grid must be unrotated. An origin of
    // 500000, 4300000 with cells of 30 and -30, 100 wide and 50 high, gives -te 500000 4298500
    // 503000 4300000.
    AddAll(arguments, {"-te", ExactNumber(gt[0]), ExactNumber(gt[3] + height * gt[5]),
                       ExactNumber(gt[0] + width * gt[1]), ExactNumber(gt[3]), "-ts",
                       std::to_string(width), std::to_string(height)});
}

void AddOutputDriver(ArgumentList& arguments, const std::string& driver) {
    AddAll(arguments, {"-of", driver});
    if (driver == "GTiff")
        AddAll(arguments, {"-co", "TILED=YES", "-co", "BIGTIFF=IF_SAFER"});
}

std::int64_t BytesOf(GDALDatasetH dataset) {
    // Widened to 64 bits before multiplying: 50000 x 50000 cells are already more than an int
    // holds. Only the first band is counted.
    return std::int64_t{GDALGetRasterXSize(dataset)} * GDALGetRasterYSize(dataset) *
           GDALGetDataTypeSizeBytes(GDALGetRasterDataType(GDALGetRasterBand(dataset, 1)));
}

// A copy of `source` at `name`, written by `driver`.
DatasetPtr CopyOf(GDALDatasetH source, const std::string& name, const std::string& driver) {
    const char* tiled[] = {"TILED=YES", "BIGTIFF=IF_SAFER", nullptr};
    // FALSE lets the driver make an approximate copy where it cannot keep every detail. The
    // creation options are GeoTIFF's own, so the memory driver is given none.
    return DatasetPtr(GDALCreateCopy(GDALGetDriverByName(driver.c_str()), name.c_str(), source,
                                     FALSE, driver == "GTiff" ? const_cast<char**>(tiled) : nullptr,
                                     nullptr, nullptr));
}

// Row by row over two Byte views of rasters of one size: `visit` sees a row of each and may
// change the first, which is then written back.
template <typename Visit>
bool EachRow(GDALRasterBandH first, GDALRasterBandH second, bool writeFirst, Visit visit) {
    const int width = GDALGetRasterBandXSize(first);
    const int height = GDALGetRasterBandYSize(first);
    std::vector<GByte> a(static_cast<std::size_t>(width)), b(a.size());
    for (int row = 0; row < height; ++row) {
        // The buffers are Byte whatever the bands hold, and GDAL converts. Both rows are read
        // before `visit` runs; a failure part way leaves the earlier rows of `first` already
        // rewritten.
        if (GDALRasterIO(first, GF_Read, 0, row, width, 1, a.data(), width, 1, GDT_Byte, 0, 0) !=
                CE_None ||
            GDALRasterIO(second, GF_Read, 0, row, width, 1, b.data(), width, 1, GDT_Byte, 0, 0) !=
                CE_None)
            return false;
        visit(a, b);
        if (writeFirst && GDALRasterIO(first, GF_Write, 0, row, width, 1, a.data(), width, 1,
                                       GDT_Byte, 0, 0) != CE_None)
            return false;
    }
    return true;
}

} // namespace

StageFiles::~StageFiles() {
    // The object must outlive the datasets opened on its files. The result of the unlink is
    // ignored, so a name whose file was never made does no harm.
    for (const std::string& file : m_files)
        VSIUnlink(file.c_str());
}

std::string StageFiles::NameFor(std::int64_t bytes, std::string& driver) {
    // The limit is 536870912 bytes, inclusive: a Float32 raster of 11585 x 11585 cells (536848900
    // bytes) stays in memory, one of 11586 x 11586 goes to disk. Memory rasters need no name of
    // their own, so theirs is empty.
    if (bytes <= MemoryStageBytes) {
        driver = "MEM";
        return "";
    }
    driver = "GTiff";
    // Recorded before the file exists, so that one left half written is removed as well. Numbers
    // start at 0 in each object, so two objects sharing a folder would hand out the same names.
    m_files.push_back((m_folder / ("stage-" + std::to_string(m_files.size()) + ".tif")).string());
    return m_files.back();
}

OutputTarget TargetOf(const mosaic::RasterSettings& settings, const ProductFrame& frame,
                      std::string& reason) {
    OutputTarget target;
    const mosaic::OutputGrid& grid = settings.grid;
    SrsPtr horizontal;
    // The horizontal CRS comes from the raster to imitate, else from the CRS named, else from the
    // product itself; the first one set wins. On failure the target may be partly filled, so
    // `reason` has to be looked at before it is used.
    if (!grid.like.empty()) {
        const DatasetPtr like(GDALOpenEx(platform::Utf8FromPath(grid.like).c_str(),
                                         GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr,
                                         nullptr));
        // This pointer belongs to `like`, which closes at the end of the block; HorizontalPart's
        // clone is what lives on.
        OGRSpatialReferenceH srs = like ? GDALGetSpatialRef(like.get()) : nullptr;
        if (!like) {
            reason = "The raster whose grid to take cannot be read: " + grid.like.string();
        } else if (GDALGetGeoTransform(like.get(), target.transform) != CE_None ||
                   target.transform[2] != 0 || target.transform[4] != 0) {
            reason = "The raster whose grid to take has no north-up grid: " + grid.like.string();
        } else if (!srs || !(horizontal = HorizontalPart(srs))) {
            reason = "The raster whose grid to take has no CRS: " + grid.like.string();
        } else {
            target.hasGrid = true;
            target.width = GDALGetRasterXSize(like.get());
            target.height = GDALGetRasterYSize(like.get());
        }
    } else if (!grid.targetSrs.empty()) {
        horizontal = FromUserInput(grid.targetSrs);
        if (!horizontal)
            reason = "PROJ does not understand the CRS '" + grid.targetSrs + "'.";
        else if (HasHeights(horizontal.get()))
            reason = "The CRS '" + grid.targetSrs +
                     "' has heights of its own: name a horizontal CRS; the heights are chosen "
                     "apart (orthometric or ellipsoidal).";
    } else {
        horizontal = HorizontalSrs(frame);
    }
    if (!reason.empty())
        return target;
    const bool ownHorizontal = grid.like.empty() && grid.targetSrs.empty();
    // For ellipsoidal heights both ends of the warp are 3D, so a change of datum can move the
    // heights too. The source is the same CRS that TakeOffGeoid gives its result.
    if (settings.heights == mosaic::Heights::Ellipsoidal) {
        const Geoid* geoid = GeoidOf(frame.verticalEpsg);
        if (!geoid) {
            reason = "Land cover has no heights to measure from the ellipsoid.";
            return target;
        }
        target.warpSource = Epsg(geoid->ellipsoidalEpsg);
        if (ownHorizontal) {
            target.srs = Epsg(geoid->ellipsoidalEpsg);
        } else {
            // A CRS the user chose is horizontal here, and needs a third axis before it can carry
            // ellipsoidal heights.
            target.srs.reset(OSRClone(horizontal.get()));
            if (OSRPromoteTo3D(target.srs.get(), nullptr) != OGRERR_NONE)
                target.srs.reset();
        }
        if (target.srs)
            target.warpTarget.reset(OSRClone(target.srs.get()));
    } else {
        // The warp sees horizontal CRSes only, so the heights pass through as plain values. The
        // vertical part goes into `srs` alone, which WarpOntoTarget stamps on the result
        // afterwards.
        target.warpSource = HorizontalSrs(frame);
        target.warpTarget.reset(OSRClone(horizontal.get()));
        // Without a vertical CRS there are no heights to describe, and the output's CRS is just
        // the horizontal one.
        if (frame.verticalEpsg == 0) {
            target.srs.reset(OSRClone(horizontal.get()));
        } else if (SrsPtr vertical = Epsg(frame.verticalEpsg)) {
            target.srs.reset(OSRNewSpatialReference(nullptr));
            const std::string name =
                std::string(OSRGetName(horizontal.get())) + " + " + OSRGetName(vertical.get());
            if (OSRSetCompoundCS(target.srs.get(), name.c_str(), horizontal.get(),
                                 vertical.get()) != OGRERR_NONE)
                target.srs.reset();
        }
    }
    // Failures above leave a null pointer rather than a message, and all of them are caught here.
    // An unknown vertical code also ends here, as `srs` then stays empty.
    if (!target.srs || !target.warpSource || !target.warpTarget)
        reason = "GDAL cannot make the output's CRS.";
    else
        for (OGRSpatialReferenceH srs :
             {target.srs.get(), target.warpSource.get(), target.warpTarget.get()})
            OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    return target;
}

std::string GeoidProblem(const ProductFrame& frame) {
    const Geoid* geoid = GeoidOf(frame.verticalEpsg);
    if (!geoid)
        return "Land cover has no heights to measure from the ellipsoid.";
    const PJ_GRID_INFO info = proj_grid_info(geoid->grid);
    // PROJ leaves the file name empty for a grid it cannot find. TakeOffGeoid names this same grid
    // in its operation, so this check tells beforehand whether that step can work.
    if (info.filename[0] != '\0')
        return {};
    // The 0 asks for the folder's name without creating it.
    const char* userFolder = proj_context_get_user_writable_directory(nullptr, 0);
    return std::string("Ellipsoidal heights need the ") + geoid->name + " geoid grid " +
           geoid->grid + ", which PROJ does not find: put it (from https://cdn.proj.org/" +
           geoid->grid + ") into PROJ's user folder " + (userFolder ? userFolder : "") +
           " or into a folder PROJ_DATA names.";
}

bool FillVoids(DatasetPtr& raster, int distance, StageFiles& stages, DatasetPtr& voids,
               ProgressRelay& relay) {
    std::string driver;
    const std::string name = stages.NameFor(BytesOf(raster.get()), driver);
    // The fill changes cells in place, so it runs on a copy; the caller's raster stays whole if a
    // later step fails.
    DatasetPtr filled = CopyOf(raster.get(), name, driver);
    if (!filled)
        return false;
    const int width = GDALGetRasterXSize(filled.get());
    const int height = GDALGetRasterYSize(filled.get());
    std::string maskDriver;
    // One byte per cell, so the mask may stay in memory while the copy goes to disk: at 20000 x
    // 20000 cells, Float32 takes 1600000000 bytes and the mask 400000000.
    const std::string maskName = stages.NameFor(std::int64_t{width} * height, maskDriver);
    const char* tiled[] = {"TILED=YES", "BIGTIFF=IF_SAFER", nullptr};
    voids.reset(GDALCreate(GDALGetDriverByName(maskDriver.c_str()), maskName.c_str(), width, height,
                           1, GDT_Byte,
                           maskDriver == "GTiff" ? const_cast<char**>(tiled) : nullptr));
    if (!voids)
        return false;
    double gt[6];
    if (GDALGetGeoTransform(filled.get(), gt) == CE_None)
        GDALSetGeoTransform(voids.get(), gt);
    GDALSetSpatialRef(voids.get(), GDALGetSpatialRef(filled.get()));
    // The voids must be recorded before GDALFillNodata runs, since a filled cell no longer counts
    // as nodata. A row of validity 255, 0, 255 is stored as 0, 1, 0.
    GDALRasterBandH band = GDALGetRasterBand(filled.get(), 1);
    // The mask says 0 where a cell is nodata; the voids raster 1 there.
    if (!EachRow(GDALGetRasterBand(voids.get(), 1), GDALGetMaskBand(band), true,
                 [](std::vector<GByte>& hole, const std::vector<GByte>& valid) {
                     for (std::size_t i = 0; i < hole.size(); ++i)
                         hole[i] = valid[i] == 0 ? 1 : 0;
                 }))
        return false;
    // With no mask passed, GDAL goes by the band's own validity. Voids farther than `distance`
    // from valid cells stay nodata, which MarkFilled later tells apart.
    if (GDALFillNodata(band, nullptr, distance, 0, 0, nullptr, ProgressRelay::Call, &relay) !=
        CE_None)
        return false;
    raster = std::move(filled);
    return true;
}

bool TakeOffGeoid(DatasetPtr& raster, const ProductFrame& frame, const Geoid& geoid) {
    double gt[6];
    if (GDALGetGeoTransform(raster.get(), gt) != CE_None)
        return false;
    // The product's own geoid, never one PROJ would pick in its place (nor none at all): the
    // operation names its grid, and fails where the grid is missing.
    const std::string operation =
        std::string("+proj=pipeline +step +proj=axisswap +order=2,1 +step +proj=unitconvert "
                    "+xy_in=deg +xy_out=rad +step +proj=vgridshift +grids=") +
        geoid.grid +
        " +multiplier=1 +step +proj=unitconvert +xy_in=rad +xy_out=deg +step +proj=axisswap "
        "+order=2,1";
    // The operation swaps to longitude first and radians for the grid lookup, then back. A
    // multiplier of 1 adds the geoid's height: 300 m above a geoid lying at -30 m becomes 270 m
    // above the ellipsoid. An error threshold of 0 turns off approximate transforms, and Float32
    // keeps the fractions that integer heights would lose.
    ArgumentList arguments;
    // The same grid and nearest neighbour: every cell stays where it is, only its height moves.
    AddAll(arguments, {"-of", "VRT", "-s_srs", CrsName(frame), "-t_srs",
                       "EPSG:" + std::to_string(geoid.ellipsoidalEpsg), "-ct", operation, "-r",
                       "near", "-et", "0", "-ot", "Float32"});
    AddGridOf(arguments, gt, GDALGetRasterXSize(raster.get()), GDALGetRasterYSize(raster.get()));
    DatasetPtr heights = Warp(raster.get(), "", arguments);
    if (!heights)
        return false;
    // The exact numbers go back on, so that later steps see the very grid they had before.
    GDALSetGeoTransform(heights.get(), gt);
    // The VRT holds no cells and computes them when read, so the old raster has to stay open
    // beneath it.
    Chain(raster, std::move(heights));
    return true;
}

bool WarpOntoTarget(DatasetPtr& raster, const OutputTarget& target, const mosaic::OutputGrid& grid,
                    const char* method, StageFiles& stages, ProgressRelay& relay) {
    ArgumentList arguments;
    AddAll(arguments, {"-s_srs", WktOf(target.warpSource.get()), "-t_srs",
                       WktOf(target.warpTarget.get()), "-r", method});
    // A grid taken from another raster overrides any resolution asked for. With neither, the
    // warper picks the cell size itself.
    if (target.hasGrid) {
        AddGridOf(arguments, target.transform, target.width, target.height);
    } else if (grid.resolutionX > 0) {
        AddAll(arguments,
               {"-tr", ExactNumber(grid.resolutionX),
                ExactNumber(grid.resolutionY > 0 ? grid.resolutionY : grid.resolutionX)});
        // Moves the edges out to multiples of the cell size, a west edge of 100 with cells of 30
        // going to 90. GDAL accepts it only together with -tr, hence its place inside this branch.
        if (grid.aligned)
            arguments.Add("-tap");
    }
    // Where the warp lands, known before a cell is warped; then warped once, with every core.
    ArgumentList planArguments = arguments;
    AddAll(planArguments, {"-of", "VRT"});
    const DatasetPtr plan = Warp(raster.get(), "", planArguments);
    if (!plan)
        return false;
    double gt[6];
    GDALGetGeoTransform(plan.get(), gt);
    // The copied grid is used to the last bit instead of what the plan worked out from its edges.
    if (target.hasGrid)
        std::copy(target.transform, target.transform + 6, gt);
    const int width = GDALGetRasterXSize(plan.get());
    const int height = GDALGetRasterYSize(plan.get());
    std::string driver;
    // Memory or disk can be chosen only now, because the plan gives the output's size and data
    // type.
    const std::string name = stages.NameFor(BytesOf(plan.get()), driver);
    ArgumentList final;
    AddAll(final,
           {"-s_srs", WktOf(target.warpSource.get()), "-t_srs", WktOf(target.warpTarget.get()),
            "-r", method, "-multi", "-wo", "NUM_THREADS=ALL_CPUS", "-wm", "512"});
    // The plan's extent and size stand in for -tr and -tap, so the final warp lands on the planned
    // cells exactly.
    AddGridOf(final, gt, width, height);
    AddOutputDriver(final, driver);
    DatasetPtr warped = Warp(raster.get(), name, final, &relay);
    if (!warped)
        return false;
    // The warper works out the cell size from the edges, which can differ in the last bit.
    GDALSetGeoTransform(warped.get(), gt);
    // Set after the warp, because this CRS may have a vertical part that the warp was not given.
    GDALSetSpatialRef(warped.get(), target.srs.get());
    // The warped cells are written out by now, so the old raster can simply close, with no need
    // for Chain.
    raster = std::move(warped);
    return true;
}

bool WarpMaskOnto(DatasetPtr& mask, const OutputTarget& target, GDALDatasetH output,
                  StageFiles& stages) {
    double gt[6];
    // The grid is read from the finished output, so WarpOntoTarget has to come first. Using the
    // same pair of CRSes keeps each mark with the cell it belongs to.
    GDALGetGeoTransform(output, gt);
    const int width = GDALGetRasterXSize(output);
    const int height = GDALGetRasterYSize(output);
    std::string driver;
    const std::string name = stages.NameFor(std::int64_t{width} * height, driver);
    ArgumentList arguments;
    // Nearest neighbour keeps the marks at 0 and 1, where an averaging method would blend them.
    AddAll(arguments,
           {"-s_srs", WktOf(target.warpSource.get()), "-t_srs", WktOf(target.warpTarget.get()),
            "-r", "near", "-multi", "-wo", "NUM_THREADS=ALL_CPUS"});
    AddGridOf(arguments, gt, width, height);
    AddOutputDriver(arguments, driver);
    DatasetPtr warped = Warp(mask.get(), name, arguments);
    if (!warped)
        return false;
    GDALSetGeoTransform(warped.get(), gt);
    mask = std::move(warped);
    return true;
}

// Both rasters must be on one grid, so after a warp the voids go through WarpMaskOnto first.
long long MarkFilled(GDALDatasetH voids, GDALDatasetH raster) {
    long long filled = 0;
    const bool read =
        EachRow(GDALGetRasterBand(voids, 1), GDALGetMaskBand(GDALGetRasterBand(raster, 1)), true,
                [&filled](std::vector<GByte>& hole, const std::vector<GByte>& valid) {
                    for (std::size_t i = 0; i < hole.size(); ++i) {
                        // Marks 1, 1, 0 against validity 255, 0, 255 become 1, 0, 0 and count one:
                        // the second void was never filled, the third cell never was a void.
                        hole[i] = hole[i] != 0 && valid[i] != 0 ? 1 : 0;
                        filled += hole[i];
                    }
                });
    // -1 sets a failure apart from a count of 0; some rows of `voids` may have been rewritten by
    // then.
    return read ? filled : -1;
}

// `next` must really hold a reference to `raster`. With an unrelated dataset, the old one would
// lose its owner here and never be closed.
void Chain(DatasetPtr& raster, DatasetPtr next) {
    // The new raster took a reference to the old one and releases it when it closes, which
    // then closes it: ours is dropped instead of closing it under it.
    GDALDereferenceDataset(raster.get());
    (void)raster.release();
    // Comes after the release, since assigning over a pointer still held would close the old
    // dataset.
    raster = std::move(next);
}

} // namespace mosaic_detail
