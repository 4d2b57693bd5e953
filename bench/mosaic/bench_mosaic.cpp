// Kestrune's mosaic of a box against gdalbuildvrt + gdal_translate -of COG -co
// NUM_THREADS=ALL_CPUS (GDAL's defaults otherwise) over the same tiles, in one run: 21
// SRTM 1" tiles (3 x 7, 3601 x 3601 cells each), N x N converted NED 1" tiles (3612 x 3612
// cells each) and N x N Copernicus GLO-90 tiles with overviews (1200 x 1200 cells each). Prints the
// median wall times, their ratio and the peak resident memory of each side, per product.
//
//   bench_mosaic --scratch DIR [--side N] [--rounds R] [--only srtm1|ned1|cop90|cop30]
//
// Each side runs in child processes (Kestrune: this program with --kestrune), so that a peak
// is that process's own. Both read the tiles through the true-grid VRTs beside the .flt files,
// so they read the same bytes and only the mosaic step differs. The peers keep GDAL's default
// block cache, as a user's command line would.

#include "mosaic/Mosaic.h"
#include "postprocess/GridFloat.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Box {
    double south, north, west, east;
};

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The tiles of one product, the box cut from them, and the grid they share.
struct Scenario {
    const char* name;
    DataType product;
    int rows, columns;                // of tiles, from 38 N 105 W
    double gridWest, gridNorth, cell; // a line of the tiles' shared grid
};

const Scenario Srtm{"srtm1", Srtm1, 3, 7, -105.0 - 0.5 / 3600, 41.0 + 0.5 / 3600, 1.0 / 3600};

// Copernicus below 50 degrees as published: GLO-90 1200 x 1200 cells in 512-cell blocks, GLO-30
// 3600 x 3600 in 1024-cell blocks, their edges on the whole degrees, with internal overviews.
Scenario CopScenario(DataType product, int side) {
    return product == Cop30 ? Scenario{"cop30", Cop30, side, side, -105.0, 38.0 + side, 1.0 / 3600}
                            : Scenario{"cop90", Cop90, side, side, -105.0, 38.0 + side, 1.0 / 1200};
}

Scenario NedScenario(int side) {
    return {"ned1", Ned1, side, side, -105.0 - 6.0 / 3600, 38.0 + side + 6.0 / 3600, 1.0 / 3600};
}

// The box leaves a fraction of the outer tiles.
Box BoxFor(const Scenario& scenario) {
    return {38.1371, 38.0 + scenario.rows - 0.1519, -104.8133, -105.0 + scenario.columns - 0.1762};
}

// The tiles as the workers leave them; returns the results, west to east within each row,
// south row first, as the plan lists them.
std::vector<fs::path> MakeTiles(const fs::path& dir, const Scenario& scenario) {
    fs::create_directories(dir);
    fs::current_path(dir);
    std::vector<fs::path> results;
    std::string terrain;
    for (int row = 0; row < scenario.rows; ++row)
        for (int col = 0; col < scenario.columns; ++col) {
            const int lat = 38 + row, lon = -105 + col;
            char code[32];
            if (scenario.product == Srtm1) {
                std::snprintf(code, sizeof code, "N%02dW%03d", lat, -lon);
                const fs::path hgt = fs::path("SRTM") / (std::string(code) + ".hgt");
                if (!fs::exists(hgt)) {
                    if (terrain.empty())
                        terrain = fixtures::SmoothTerrainHgt(3601);
                    fs::create_directories("SRTM");
                    fixtures::WriteFileBytes(hgt, terrain);
                }
                results.push_back(fs::absolute(hgt));
                continue;
            }
            if (scenario.product == Cop90 || scenario.product == Cop30) {
                const bool glo30 = scenario.product == Cop30;
                std::snprintf(code, sizeof code, "N%02d_00_W%03d_00", lat, -lon);
                const std::string folder = glo30 ? "COP30" : "COP90";
                const fs::path tif =
                    fs::path(folder) / ("Copernicus_DSM_COG_" + std::string(glo30 ? "10_" : "30_") +
                                        code + "_DEM.tif");
                if (!fs::exists(tif)) {
                    fs::create_directories(folder);
                    fixtures::NedOptions options;
                    options.width = options.height = glo30 ? 3600 : 1200;
                    options.cellSize = 1.0 / options.width;
                    options.west = lon;
                    options.north = lat + 1;
                    options.projection = "EPSG:4326";
                    options.blockSize = glo30 ? 1024 : 512;
                    options.nodata = -32767; // the product's own, which the raster takes
                    fixtures::MakeNedGeoTiff(tif, options);
                    GDALDatasetH dataset = GDALOpen(tif.c_str(), GA_Update);
                    int levels[] = {2, 4};
                    if (!dataset || GDALBuildOverviews(dataset, "AVERAGE", 2, levels, 0, nullptr,
                                                       nullptr, nullptr) != CE_None)
                        throw std::runtime_error("cannot add overviews to " + tif.string());
                    GDALClose(dataset);
                }
                results.push_back(fs::absolute(tif));
                continue;
            }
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

long HighWaterKiB(pid_t pid) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!file)
        return 0;
    long value = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            value = std::atol(line + 6);
    std::fclose(file);
    return value;
}

// Runs one process to its end, sampling its high-water mark; returns the largest seen.
long RunSampling(const std::vector<std::string>& arguments) {
    const pid_t child = fixtures::StartProgram(arguments);
    long peak = 0;
    for (;;) {
        peak = std::max(peak, HighWaterKiB(child));
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done < 0)
            throw std::runtime_error("waitpid failed");
        if (done == child) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw std::runtime_error(arguments[0] + " failed");
            return peak;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
};

Run RunKestrune(const Scenario& scenario, const fs::path& tiles, const fs::path& output) {
    const auto start = Clock::now();
    Run run;
    run.peakKiB = RunSampling({fs::read_symlink("/proc/self/exe").string(), "--kestrune",
                               scenario.name, std::to_string(scenario.rows),
                               std::to_string(scenario.columns), tiles.string(), output.string()});
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// The box widened to the edges of the cells it touches, on the tiles' grid: what Kestrune
// keeps, asked of gdal_translate -projwin, which would otherwise round a part of a cell away at
// the east and south edges.
Box CoveringEdges(const Box& box, const Scenario& scenario) {
    const double cell = scenario.cell;
    const auto edge = [cell](double origin, double at, bool outward) {
        const double cells = (at - origin) / cell;
        return origin + (outward ? std::ceil(cells - 1e-6) : std::floor(cells + 1e-6)) * cell;
    };
    const double north = scenario.gridNorth;
    return {north - edge(0, north - box.south, true), north - edge(0, north - box.north, false),
            edge(scenario.gridWest, box.west, false), edge(scenario.gridWest, box.east, true)};
}

// As a user would script it: gdalbuildvrt, then the COG with every core and GDAL's defaults.
Run RunPeers(const std::vector<fs::path>& tiles, DataType product, const Box& box,
             const fs::path& output) {
    const fs::path vrt = output.parent_path() / "peer.vrt";
    std::vector<std::string> build{"gdalbuildvrt", "-q", vrt.string()};
    for (const fs::path& tile : tiles)
        build.push_back(product != Ned1 ? tile.string()
                                        : fs::path(tile).replace_extension(".vrt").string());
    const auto start = Clock::now();
    Run run;
    run.peakKiB = RunSampling(build);
    run.peakKiB =
        std::max(run.peakKiB,
                 RunSampling({"gdal_translate", "-q", "-of", "COG", "-co", "NUM_THREADS=ALL_CPUS",
                              "-projwin", Number(box.west), Number(box.north), Number(box.east),
                              Number(box.south), vrt.string(), output.string()}));
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(vrt);
    return run;
}

int KestruneChild(const Scenario& scenario, const fs::path& tiles, const fs::path& output) {
    fs::current_path(tiles);
    const Box box = BoxFor(scenario);
    mosaic::MosaicOptions options;
    options.product = scenario.product;
    options.south = box.south, options.north = box.north;
    options.west = box.west, options.east = box.east;
    options.tiles = MakeTiles(tiles, scenario);
    options.output = output;
    const mosaic::MosaicResult result = mosaic::BuildMosaic(options);
    if (!result.Ok()) {
        std::fprintf(stderr, "%s\n", result.reason.c_str());
        return 1;
    }
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both rasters must hold the same cells (their checksums, CRS aside: Kestrune's is compound)
// before their times mean anything.
void CheckSameCells(const fs::path& ours, const fs::path& theirs) {
    fixtures::RunProgram({"sh", "-c",
                          "gdalinfo -checksum \"$1\" | grep -E 'Size is|Checksum' > \"$1.sum\" && "
                          "gdalinfo -checksum \"$2\" | grep -E 'Size is|Checksum' > \"$2.sum\" && "
                          "cmp -s \"$1.sum\" \"$2.sum\"",
                          "check", ours.string(), theirs.string()});
}

void Compare(const fs::path& scratch, const Scenario& scenario, int rounds) {
    const fs::path tiles = scratch / scenario.name;
    std::printf("making %d x %d %s tiles...\n", scenario.rows, scenario.columns, scenario.name);
    std::fflush(stdout);
    const auto results = MakeTiles(tiles, scenario);
    const Box box = BoxFor(scenario);
    std::vector<double> ours, theirs;
    long ourPeak = 0, theirPeak = 0;
    const fs::path ourOutput = scratch / "kestrune.tif", theirOutput = scratch / "peers.tif";
    for (int round = 0; round < rounds; ++round)
        // Alternate who goes first, so that a drift of the machine weighs on both.
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                const Run run = RunKestrune(scenario, tiles, ourOutput);
                ours.push_back(run.seconds);
                ourPeak = std::max(ourPeak, run.peakKiB);
            } else {
                const Run run =
                    RunPeers(results, scenario.product, CoveringEdges(box, scenario), theirOutput);
                theirs.push_back(run.seconds);
                theirPeak = std::max(theirPeak, run.peakKiB);
            }
        }
    CheckSameCells(ourOutput, theirOutput);
    // Memory flat in the number of tiles: the same step over a box of about a quarter of them.
    if (scenario.rows >= 2) {
        Scenario quarter = scenario;
        quarter.rows = scenario.rows / 2, quarter.columns = (scenario.columns + 1) / 2;
        quarter.gridNorth -= scenario.rows - quarter.rows;
        const long smallPeak = RunKestrune(quarter, tiles, scratch / "small.tif").peakKiB;
        std::printf("kestrune peak for %d x %d tiles: %ld KiB\n", quarter.rows, quarter.columns,
                    smallPeak);
    }
    const double ourTime = Median(ours), theirTime = Median(theirs);
    // Each round's ratio, both sides timed one after the other: their spread says how much the
    // shared machine moved the figures.
    std::vector<double> ratios;
    for (std::size_t round = 0; round < ours.size() && round < theirs.size(); ++round)
        ratios.push_back(ours[round] / theirs[round]);
    std::sort(ratios.begin(), ratios.end());
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    double load[3] = {};
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(file);
    }
    std::printf("%s, %d x %d tiles, median of %d rounds; %u CPUs, load %.1f %.1f %.1f\n",
                scenario.name, scenario.rows, scenario.columns, rounds,
                std::max(1u, std::thread::hardware_concurrency()), load[0], load[1], load[2]);
    std::printf("%12s %12s %6s %14s %14s %6s\n", "kestrune s", "peers s", "ratio", "kestrune KiB",
                "peers KiB", "ratio");
    std::printf("%12.2f %12.2f %6.2f %14ld %14ld %6.2f\n", ourTime, theirTime, ourTime / theirTime,
                ourPeak, theirPeak, static_cast<double>(ourPeak) / static_cast<double>(theirPeak));
    std::printf("spread: kestrune %.2f-%.2f s, peers %.2f-%.2f s, per-round ratio %.2f-%.2f "
                "(median %.2f)\n",
                ours.front(), ours.back(), theirs.front(), theirs.back(), ratios.front(),
                ratios.back(), Median(ratios));
    std::printf("files: kestrune %.1f MB, peers %.1f MB\n",
                static_cast<double>(fs::file_size(ourOutput)) / 1e6,
                static_cast<double>(fs::file_size(theirOutput)) / 1e6);
    std::fflush(stdout);
}

int Benchmark(const fs::path& scratch, int side, int rounds, const std::string& only) {
    if (only.empty() || only == "srtm1")
        Compare(scratch, Srtm, rounds);
    if (only.empty() || only == "ned1")
        Compare(scratch, NedScenario(side), rounds);
    if (only.empty() || only == "cop90")
        Compare(scratch, CopScenario(Cop90, side), rounds);
    if (only == "cop30") // by name only: its tiles take minutes to make
        Compare(scratch, CopScenario(Cop30, side), rounds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 7 && std::strcmp(argv[1], "--kestrune") == 0) {
            Scenario scenario = std::strcmp(argv[2], "srtm1") == 0   ? Srtm
                                : std::strcmp(argv[2], "cop90") == 0 ? CopScenario(Cop90, 1)
                                : std::strcmp(argv[2], "cop30") == 0 ? CopScenario(Cop30, 1)
                                                                     : NedScenario(1);
            scenario.rows = std::atoi(argv[3]), scenario.columns = std::atoi(argv[4]);
            return KestruneChild(scenario, argv[5], argv[6]);
        }
        fs::path scratch;
        int side = 4, rounds = 3;
        std::string only;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string option = argv[i];
            if (option == "--scratch")
                scratch = argv[i + 1];
            else if (option == "--side")
                side = std::atoi(argv[i + 1]);
            else if (option == "--rounds")
                rounds = std::atoi(argv[i + 1]);
            else if (option == "--only")
                only = argv[i + 1];
            else
                throw std::runtime_error("unknown option " + option);
        }
        if (scratch.empty() || side < 1 || rounds < 1)
            throw std::runtime_error(
                "usage: bench_mosaic --scratch DIR [--side N] [--rounds R] [--only PRODUCT]");
        return Benchmark(fs::absolute(scratch), side, rounds, only);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_mosaic: %s\n", error.what());
        return 1;
    }
}
