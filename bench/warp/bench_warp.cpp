// Kestrune's raster of a 2 x 2-degree box of NED 1" tiles warped onto UTM 13N at 30 m, against
// the pipeline a user would script for the same raster: gdalbuildvrt over the tiles, the box
// cut as a VRT, then gdalwarp -multi -wo NUM_THREADS=ALL_CPUS to a COG with the same creation
// options (DEFLATE level 5, the floating-point predictor, every core) and the same warp memory
// (-wm 512). Prints the median wall times of interleaved rounds and their ratio, after checking
// that both rasters have one grid and the same heights. Not to the last bit: the warper samples
// its approximate transform per chunk, and gdalwarp -of COG warps in chunks of its own, so a
// cell may be taken a fraction of a cell apart (within -et's 0.125).
//
//   bench_warp --scratch DIR [--rounds R] [--tr METRES]
//
// Each side runs in child processes (Kestrune: this program with --kestrune), from tiles as
// the workers leave them (GridFloat with its true-grid VRT, read by both).

#include "mosaic/Mosaic.h"
#include "postprocess/GridFloat.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The box, and the tiles that cover it: 38 to 40 N, 105 to 103 W.
constexpr double South = 38, North = 40, West = -105, East = -103;
constexpr const char* TargetCrs = "EPSG:32613";

// The tiles as the workers leave them, in plan order (west to east, each column south first).
std::vector<fs::path> MakeTiles(const fs::path& dir) {
    fs::create_directories(dir);
    fs::current_path(dir);
    std::vector<fs::path> results;
    for (int lon = static_cast<int>(West); lon < East; ++lon)
        for (int lat = static_cast<int>(South); lat < North; ++lat) {
            char code[32];
            std::snprintf(code, sizeof code, "n%02dw%03d", lat + 1, -lon);
            const std::string name = std::string("USGS_1_") + code;
            const fs::path flt = fs::path("NED_1") / name / (name + ".flt");
            if (!fs::exists(flt)) {
                fixtures::NedOptions options;
                options.width = options.height = 3612;
                options.west = lon - 6.0 / 3600;
                options.north = lat + 1 + 6.0 / 3600;
                fixtures::MakeNedGeoTiff(name + ".tif", options);
                if (const auto problem = ConvertToGridFloat(name + ".tif", flt.parent_path()))
                    throw std::runtime_error("cannot convert " + name + ": " + *problem);
                fs::remove(name + ".tif");
            }
            results.push_back(fs::absolute(flt));
        }
    return results;
}

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

double Seconds(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int KestruneChild(const fs::path& tiles, const fs::path& output, double cell) {
    mosaic::MosaicOptions options;
    options.product = Ned1;
    options.south = South, options.north = North, options.west = West, options.east = East;
    options.tiles = MakeTiles(tiles);
    options.output = output;
    options.settings.grid.targetSrs = TargetCrs;
    options.settings.grid.resolutionX = options.settings.grid.resolutionY = cell;
    const mosaic::MosaicResult result = mosaic::BuildMosaic(options);
    if (!result.Ok()) {
        std::fprintf(stderr, "%s\n", result.reason.c_str());
        return 1;
    }
    return 0;
}

void RunPeers(const std::vector<fs::path>& tiles, const fs::path& output, double cell) {
    const fs::path folder = output.parent_path();
    std::vector<std::string> build{"gdalbuildvrt", "-q", (folder / "peer.vrt").string()};
    for (const fs::path& tile : tiles)
        build.push_back(fs::path(tile).replace_extension(".vrt").string());
    fixtures::RunProgram(build);
    fixtures::RunProgram({"gdal_translate", "-q", "-of", "VRT", "-projwin", Number(West),
                          Number(North), Number(East), Number(South),
                          (folder / "peer.vrt").string(), (folder / "box.vrt").string()});
    fixtures::RunProgram({"gdalwarp",
                          "-q",
                          "-overwrite",
                          "-multi",
                          "-wo",
                          "NUM_THREADS=ALL_CPUS",
                          "-wm",
                          "512",
                          "-s_srs",
                          "EPSG:4269",
                          "-t_srs",
                          TargetCrs,
                          "-tr",
                          Number(cell),
                          Number(cell),
                          "-r",
                          "bilinear",
                          "-of",
                          "COG",
                          "-co",
                          "COMPRESS=DEFLATE",
                          "-co",
                          "LEVEL=5",
                          "-co",
                          "PREDICTOR=3",
                          "-co",
                          "NUM_THREADS=ALL_CPUS",
                          (folder / "box.vrt").string(),
                          output.string()});
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Cells {
    int width = 0, height = 0;
    std::array<double, 6> transform{};
    double nodata = 0;
    std::vector<float> heights;
};

Cells Read(const fs::path& path) {
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!dataset)
        throw std::runtime_error("cannot open " + path.string());
    Cells cells;
    cells.width = GDALGetRasterXSize(dataset);
    cells.height = GDALGetRasterYSize(dataset);
    GDALGetGeoTransform(dataset, cells.transform.data());
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    cells.nodata = GDALGetRasterNoDataValue(band, nullptr);
    cells.heights.resize(static_cast<std::size_t>(cells.width) * cells.height);
    const CPLErr read =
        GDALRasterIO(band, GF_Read, 0, 0, cells.width, cells.height, cells.heights.data(),
                     cells.width, cells.height, GDT_Float32, 0, 0);
    GDALClose(dataset);
    if (read != CE_None)
        throw std::runtime_error("cannot read " + path.string());
    return cells;
}

// Both rasters must lie on one grid and hold the same heights, to the warper's sampling, before
// their times mean anything: `tolerance` metres at most, and about the same cells nodata.
// Prints how far apart they are.
void CheckSameCells(const fs::path& ours, const fs::path& theirs, double tolerance) {
    const Cells a = Read(ours), b = Read(theirs);
    if (a.width != b.width || a.height != b.height || a.transform != b.transform ||
        a.nodata != b.nodata)
        throw std::runtime_error("the two rasters lie on different grids");
    double largest = 0, sum = 0;
    std::size_t compared = 0, onlyOne = 0;
    for (std::size_t i = 0; i < a.heights.size(); ++i) {
        const bool validA = a.heights[i] != a.nodata, validB = b.heights[i] != b.nodata;
        if (validA != validB) {
            ++onlyOne;
        } else if (validA) {
            const double difference = std::fabs(double{a.heights[i]} - b.heights[i]);
            largest = std::max(largest, difference);
            sum += difference;
            ++compared;
        }
    }
    std::printf("%s against %s: %zu cells, mean difference %.3f m, largest %.3f m; %zu nodata in "
                "one only\n",
                ours.filename().c_str(), theirs.filename().c_str(), compared,
                sum / std::max<std::size_t>(compared, 1), largest, onlyOne);
    const double mean = sum / std::max<std::size_t>(compared, 1);
    if (largest > tolerance || mean > tolerance / 100 ||
        onlyOne > (tolerance > 0 ? a.heights.size() / 1000 : 0))
        throw std::runtime_error("the two rasters hold different heights");
}

int Benchmark(const fs::path& scratch, int rounds, double cell) {
    const fs::path tiles = scratch / "ned1";
    std::printf("making 2 x 2 NED 1\" tiles...\n");
    std::fflush(stdout);
    const std::vector<fs::path> results = MakeTiles(tiles);
    const fs::path ourOutput = scratch / "kestrune.tif", theirOutput = scratch / "peers.tif";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round)
        // Alternate who goes first, so that a drift of the machine weighs on both.
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0)
                ours.push_back(Seconds([&] {
                    fixtures::RunProgram(
                        {self, "--kestrune", tiles.string(), ourOutput.string(), Number(cell)});
                }));
            else
                theirs.push_back(Seconds([&] { RunPeers(results, theirOutput, cell); }));
        }
    // gdalwarp with the warp memory and threads Kestrune gives it, to a plain GeoTIFF: every
    // cell the same to the last bit. The timed COG, warped block by block as the COG driver
    // reads it, to within the sampling of the approximate transform (half a metre on average).
    const fs::path reference = scratch / "reference.tif";
    fixtures::RunProgram({"gdalwarp", "-q", "-overwrite", "-multi", "-wo", "NUM_THREADS=ALL_CPUS",
                          "-wm", "512", "-s_srs", "EPSG:4269", "-t_srs", TargetCrs, "-tr",
                          Number(cell), Number(cell), "-r", "bilinear",
                          (scratch / "box.vrt").string(), reference.string()});
    CheckSameCells(ourOutput, reference, 0);
    CheckSameCells(ourOutput, theirOutput, 50);
    const double ourTime = Median(ours), theirTime = Median(theirs);
    std::printf("ned1 2 x 2 tiles to %s at %g m, median of %d rounds; %u CPUs\n", TargetCrs, cell,
                rounds, std::max(1u, std::thread::hardware_concurrency()));
    std::printf("%12s %12s %6s\n", "kestrune s", "peers s", "ratio");
    std::printf("%12.2f %12.2f %6.2f\n", ourTime, theirTime, ourTime / theirTime);
    std::printf("files: kestrune %.1f MB, peers %.1f MB\n",
                static_cast<double>(fs::file_size(ourOutput)) / 1e6,
                static_cast<double>(fs::file_size(theirOutput)) / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 5 && std::strcmp(argv[1], "--kestrune") == 0)
            return KestruneChild(argv[2], argv[3], std::atof(argv[4]));
        fs::path scratch;
        int rounds = 3;
        double cell = 30;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--scratch")
                scratch = argv[i + 1];
            else if (option == "--rounds")
                rounds = std::atoi(argv[i + 1]);
            else if (option == "--tr")
                cell = std::atof(argv[i + 1]);
            else
                throw std::runtime_error("unknown option " + option);
        }
        if (scratch.empty() || rounds < 1 || cell <= 0)
            throw std::runtime_error("usage: bench_warp --scratch DIR [--rounds R] [--tr METRES]");
        return Benchmark(fs::absolute(scratch), rounds, cell);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_warp: %s\n", error.what());
        return 1;
    }
}
