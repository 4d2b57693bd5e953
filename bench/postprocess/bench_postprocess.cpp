// Kestrune's post-processing against the tools a user would script instead, on the same tiles
// with the same parallelism, in one run. Prints the wall times, their ratio and peak memory.
//
//   bench_postprocess --scratch DIR [--tiles N] [--workers P] [--rounds R]
//                     [--kind srtm|ned-deflate|ned-lzw|ned13-deflate|ned13-lzw|all]
//                     [--peer-threads T] [--memory-only 1] [--keep-downloads 1]
//                     [--keep-results 1]
//
// Kestrune runs in a child process of its own (this program with --kestrune), so that its peak
// resident size is its own; every peer is one process per tile, at most P at once.
// --peer-threads passes --config GDAL_NUM_THREADS T (ALL_CPUS, say) to every gdal_translate.
// --memory-only runs Kestrune alone and removes each tile's result once its worker is done, so
// that 40 1/3" tiles need no 19 GB of scratch space; the 1/3" downloads are one tile made once
// and linked under every name. --keep-downloads leaves the made downloads in the scratch folder
// and takes those already there, so that two builds can be timed on the same 1/3" tile.
// --keep-results, with --memory-only, leaves each result on disk until the round is over, as a
// fetch does (the cache bench compares a fetch with these conversions).

#include "planning/TileNames.h"
#include "planning/TilePlan.h"
#include "platform/Backend.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "postprocess/Worker.h"
#include "tests/support/fixtures/Fixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    fs::path scratch;
    int tiles = 10;
    int workers = 10;
    int rounds = 5;
    std::string kind = "all";
    std::string peerThreads;
    bool memoryOnly = false;
    bool keepDownloads = false;
    bool keepResults = false;
};

struct Kind {
    std::string name;
    DataType type;
};

// A 3601 x 3601 SRTM tile: smooth terrain with a little roughness, so that it compresses about
// as well as real heights do.
std::string RealisticHgt(int side, unsigned seed) {
    std::string bytes(static_cast<std::size_t>(side) * side * 2, '\0');
    unsigned state = seed * 2654435761u + 1;
    std::size_t at = 0;
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) {
            state = state * 1664525u + 1013904223u;
            const double x = col * 6.283 / side, y = row * 6.283 / side;
            const int height =
                static_cast<int>(1200 + 600 * std::sin(x * 1.7 + seed) * std::cos(y * 1.1) +
                                 120 * std::sin(x * 13 + y * 7)) +
                static_cast<int>((state >> 28) & 7) - 3;
            const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(height));
            bytes[at++] = static_cast<char>(value >> 8);
            bytes[at++] = static_cast<char>(value & 0xFF);
        }
    return bytes;
}

// Cells a NED download reaches past each edge of its degree.
constexpr int NedEdgeCells = 6;

// Tile i of the bench, named as planning names it: rows of ten from N30W100 eastwards.
planning::PlannedTile BenchTile(DataType type, int i) {
    planning::PlannedTile tile;
    tile.index = i;
    tile.lat = 30 + i / 10;
    tile.lon = -(100 + i % 10);
    tile.dataType = type;
    tile.code = planning::TileCode(type, tile.lat, tile.lon);
    tile.fileName = planning::RemoteFileName(type, tile.lat, tile.lon);
    tile.resultPath = planning::ResultPath(type, tile.lat, tile.lon);
    return tile;
}

// Where the raster (or the SRTM height file) of a tile lies, relative to the output directory.
std::string RasterPath(const planning::PlannedTile& tile) {
    if (tile.dataType == Srtm1)
        return tile.resultPath;
    return tile.resultPath + "/" + fs::path(tile.resultPath).filename().string() + ".flt";
}

// The downloads of one kind, made once into `folder`.
std::vector<std::string> MakeDownloads(const Kind& kind, int tiles, const fs::path& folder,
                                       bool reuse) {
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < tiles; ++i) {
        const planning::PlannedTile tile = BenchTile(kind.type, i);
        names.push_back(tile.fileName);
        if (reuse && fs::exists(folder / names.back())) {
            continue;
        } else if (kind.type == Srtm1) {
            const fs::path staging = folder / "staging";
            fs::create_directories(staging);
            fixtures::WriteFileBytes(staging / (tile.code + ".hgt"), RealisticHgt(3601, i));
            fixtures::MakeZipWithInfoZip(folder / names.back(), staging);
            fs::remove_all(staging);
        } else if (kind.type == Ned13 && i > 0) {
            // A 1/3" tile takes minutes to make; the others are the first one again, placed on
            // their own tile by a georeferencing beside them (GDAL reads it before the file's).
            fs::create_hard_link(folder / names.front(), folder / names.back());
            const double cell = 1.0 / 10800;
            char transform[160];
            std::snprintf(transform, sizeof transform, "%.12f, %.15f, 0, %.12f, 0, %.15f",
                          tile.lon - NedEdgeCells * cell, cell, tile.lat + 1 + NedEdgeCells * cell,
                          -cell);
            fixtures::WriteFileBytes(folder / (names.back() + ".aux.xml"),
                                     std::string("<PAMDataset><GeoTransform>") + transform +
                                         "</GeoTransform></PAMDataset>\n");
        } else {
            fixtures::NedOptions options;
            options.width = options.height = kind.type == Ned13 ? 10812 : 3612;
            options.cellSize = kind.type == Ned13 ? 1.0 / 10800 : 1.0 / 3600;
            // USGS tiles reach six cells past each edge of their degree.
            options.west = tile.lon - NedEdgeCells * options.cellSize;
            options.north = tile.lat + 1 + NedEdgeCells * options.cellSize;
            options.compression = kind.name.find("lzw") != std::string::npos ? "LZW" : "DEFLATE";
            fixtures::MakeNedGeoTiff(folder / names.back(), options);
        }
    }
    return names;
}

void FreshCopy(const fs::path& from, const std::vector<std::string>& names, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const std::string& name : names) {
        fs::create_hard_link(from / name, to / name); // the worker only reads, then unlinks
        if (fs::exists(from / (name + ".aux.xml")))
            fs::create_hard_link(from / (name + ".aux.xml"), to / (name + ".aux.xml"));
    }
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;      // the largest high-water mark of a single process
    long peakTotalKiB = 0; // the most resident memory of all its processes at one moment
    double cpuSeconds = 0; // user and system time of all its processes
};

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A value in KiB from /proc/<pid>/status ("VmHWM", "VmRSS"); 0 once the process is gone. The
// rusage of a child cannot serve: it carries the spawning process's size from before exec.
long StatusKiB(pid_t pid, const char* key) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!file)
        return 0;
    long value = 0;
    char line[256];
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, key, length) == 0 && line[length] == ':')
            value = std::atol(line + length + 1);
    std::fclose(file);
    return value;
}

// Waits for one of `running` to exit, sampling their memory every few milliseconds meanwhile.
// Returns the pid that exited; throws when it failed.
pid_t WaitSampling(const std::vector<pid_t>& running, Run& run) {
    for (;;) {
        long total = 0;
        for (pid_t pid : running) {
            run.peakKiB = std::max(run.peakKiB, StatusKiB(pid, "VmHWM"));
            total += StatusKiB(pid, "VmRSS");
        }
        run.peakTotalKiB = std::max(run.peakTotalKiB, total);
        int status = 0;
        rusage usage{};
        const pid_t done = ::wait4(-1, &status, WNOHANG, &usage);
        if (done < 0)
            throw std::runtime_error("wait4 failed");
        if (done > 0) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw std::runtime_error("a child failed");
            run.cpuSeconds += CpuSeconds(usage);
            return done;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The peers: one process per tile, at most `workers` at once, as xargs -P would run them.
Run RunPeers(const Kind& kind, int tiles, const fs::path& dir, int workers,
             const std::string& peerThreads) {
    fs::current_path(dir);
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < tiles; ++i) {
        const planning::PlannedTile tile = BenchTile(kind.type, i);
        if (kind.type == Srtm1) {
            commands.push_back({"unzip", "-q", "-o", tile.fileName, "-d", "SRTM"});
        } else {
            fs::create_directories(tile.resultPath);
            std::vector<std::string> command = {"gdal_translate", "-q", "-of", "EHdr"};
            if (!peerThreads.empty())
                command.insert(command.end(), {"--config", "GDAL_NUM_THREADS", peerThreads});
            command.insert(command.end(), {tile.fileName, RasterPath(tile)});
            commands.push_back(command);
        }
    }
    Run run;
    std::vector<pid_t> running;
    std::size_t next = 0;
    const auto start = Clock::now();
    while (next < commands.size() || !running.empty()) {
        while (next < commands.size() && static_cast<int>(running.size()) < workers)
            running.push_back(fixtures::StartProgram(commands[next++]));
        const pid_t done = WaitSampling(running, run);
        running.erase(std::find(running.begin(), running.end(), done));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// Kestrune, in a child: this program with --kestrune; it prints its own elapsed seconds.
Run RunKestrune(const Kind& kind, int tiles, const fs::path& dir, int workers, bool discard) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fixtures::StartProgram(
        {fs::read_symlink("/proc/self/exe").string(), "--kestrune", std::to_string(kind.type),
         dir.string(), std::to_string(workers), std::to_string(tiles), discard ? "1" : "0"},
        pipeFds[1]);
    ::close(pipeFds[1]);
    Run run;
    WaitSampling({child}, run);
    run.cpuSeconds = 0; // the child's own figure below leaves out making the jobs
    char text[64] = {};
    const ssize_t got = ::read(pipeFds[0], text, sizeof text - 1);
    ::close(pipeFds[0]);
    if (got <= 0 || std::sscanf(text, "%lf %lf", &run.seconds, &run.cpuSeconds) != 2)
        throw std::runtime_error("Kestrune's run reported nothing");
    return run;
}

// The child side: every download in the working directory through the worker, at most
// `workers` at once, started lowest index first as slots free up, as the transfer loop does.
// With `discard`, each result is removed as soon as its worker is done.
int KestruneChild(DataType type, const fs::path& dir, int workers, int tiles, bool discard) {
    // The headless back end wakes the wait below as soon as a worker posts.
    platform::HeadlessBackend backend;
    platform::SetBackend(&backend);
    fs::current_path(dir);
    std::vector<planning::PlannedTile> plan;
    for (int i = 0; i < tiles; ++i)
        plan.push_back(BenchTile(type, i));
    // Workers hold their job by address: the array is made once, at its final size.
    std::vector<std::unique_ptr<WorkerJob>> jobs;
    for (const planning::PlannedTile& tile : plan) {
        jobs.push_back(std::make_unique<WorkerJob>(tile));
        jobs.back()->notifyWindow = 1;
    }
    std::vector<bool> counted(jobs.size(), false);
    std::size_t next = 0, done = 0;
    int running = 0;
    const auto start = Clock::now();
    while (done < jobs.size()) {
        while (next < jobs.size() && running < workers) {
            jobs[next]->workerRunning.store(true);
            if (!StartProcessTileThread(jobs[next].get()))
                return 1;
            ++next;
            ++running;
        }
        platform::WaitMessage(std::chrono::milliseconds(100));
        platform::Message msg;
        while (platform::PeekMessage(msg))
            if (msg.message == WM_WORKER_DONE) {
                ++done;
                --running;
            }
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (counted[i] || !jobs[i]->processed.load(std::memory_order_acquire))
                continue;
            counted[i] = true;
            if (!jobs[i]->report.succeeded) {
                std::fprintf(stderr, "%s: %s\n", plan[i].code.c_str(),
                             jobs[i]->report.reason.c_str());
                std::_Exit(1);
            }
            if (discard)
                fs::remove_all(plan[i].resultPath);
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %.6f\n", std::chrono::duration<double>(Clock::now() - start).count(),
                CpuSeconds(usage));
    std::fflush(stdout);
    // The workers' threads are detached and may still be returning from their posts.
    std::_Exit(0);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The outputs of both sides must agree before their times mean anything.
void CheckSameOutput(const Kind& kind, int tiles, const fs::path& ours, const fs::path& theirs) {
    for (int i = 0; i < tiles; ++i) {
        const std::string relative = RasterPath(BenchTile(kind.type, i));
        if (fixtures::ReadFileBytes(ours / relative) != fixtures::ReadFileBytes(theirs / relative))
            throw std::runtime_error("outputs differ: " + relative);
    }
}

int Benchmark(const Options& options) {
    std::vector<Kind> kinds;
    // The 1/3" tiles (470 MB of raster each) are asked for by name only: they take minutes and
    // gigabytes of scratch space to make.
    for (const Kind& kind : {Kind{"srtm", Srtm1}, Kind{"ned-deflate", Ned1}, Kind{"ned-lzw", Ned1},
                             Kind{"ned13-deflate", Ned13}, Kind{"ned13-lzw", Ned13}})
        if ((options.kind == "all" && kind.type != Ned13) || options.kind == kind.name)
            kinds.push_back(kind);
    std::printf("%d tiles per kind, %d at once, median of %d rounds; %u CPUs\n", options.tiles,
                options.workers, options.rounds, std::max(1u, std::thread::hardware_concurrency()));
    std::printf("%-13s %10s %10s %6s %9s %9s %6s %12s %12s %12s\n", "kind", "kestrune s", "peers s",
                "ratio", "k cpu s", "p cpu s", "ratio", "kestrune KiB", "1 peer KiB", "peers KiB");
    for (const Kind& kind : kinds) {
        const fs::path downloads = options.scratch / ("downloads-" + kind.name);
        const auto names = MakeDownloads(kind, options.tiles, downloads, options.keepDownloads);
        std::vector<double> ours, theirs, ourCpu, theirCpu;
        long ourPeak = 0, theirPeak = 0, theirTotal = 0;
        const fs::path ourDir = options.scratch / "kestrune", theirDir = options.scratch / "peers";
        for (int round = 0; round < options.rounds; ++round) {
            // Alternate who goes first, so that a drift of the machine weighs on both.
            for (int side = 0; side < 2; ++side) {
                if ((round + side) % 2 == 0) {
                    FreshCopy(downloads, names, ourDir);
                    const Run run = RunKestrune(kind, options.tiles, ourDir, options.workers,
                                                options.memoryOnly && !options.keepResults);
                    ours.push_back(run.seconds);
                    ourCpu.push_back(run.cpuSeconds);
                    ourPeak = std::max(ourPeak, run.peakKiB);
                } else if (!options.memoryOnly) {
                    FreshCopy(downloads, names, theirDir);
                    const Run run = RunPeers(kind, options.tiles, theirDir, options.workers,
                                             options.peerThreads);
                    theirs.push_back(run.seconds);
                    theirCpu.push_back(run.cpuSeconds);
                    theirPeak = std::max(theirPeak, run.peakKiB);
                    theirTotal = std::max(theirTotal, run.peakTotalKiB);
                    fs::current_path(options.scratch);
                }
            }
        }
        if (options.memoryOnly) {
            std::printf("%-13s %10.3f %10s %6s %9.2f %9s %6s %12ld\n", kind.name.c_str(),
                        Median(ours), "-", "-", Median(ourCpu), "-", "-", ourPeak);
            std::fflush(stdout);
            if (!options.keepDownloads)
                fs::remove_all(downloads);
            continue;
        }
        CheckSameOutput(kind, options.tiles, ourDir, theirDir);
        const double a = Median(ours), b = Median(theirs);
        const double ca = Median(ourCpu), cb = Median(theirCpu);
        std::printf("%-13s %10.3f %10.3f %6.3f %9.2f %9.2f %6.3f %12ld %12ld %12ld\n",
                    kind.name.c_str(), a, b, a / b, ca, cb, ca / cb, ourPeak, theirPeak,
                    theirTotal);
        std::fflush(stdout);
        if (!options.keepDownloads)
            fs::remove_all(downloads);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 7 && std::strcmp(argv[1], "--kestrune") == 0)
            return KestruneChild(static_cast<DataType>(std::atoi(argv[2])), argv[3],
                                 std::atoi(argv[4]), std::atoi(argv[5]),
                                 std::strcmp(argv[6], "1") == 0);
        Options options;
        for (int i = 1; i + 1 < argc; i += 2) {
            const std::string flag = argv[i], value = argv[i + 1];
            if (flag == "--scratch")
                options.scratch = value;
            else if (flag == "--tiles")
                options.tiles = std::max(1, std::atoi(value.c_str()));
            else if (flag == "--workers")
                options.workers = std::max(1, std::atoi(value.c_str()));
            else if (flag == "--rounds")
                options.rounds = std::max(1, std::atoi(value.c_str()));
            else if (flag == "--kind")
                options.kind = value;
            else if (flag == "--peer-threads")
                options.peerThreads = value;
            else if (flag == "--memory-only")
                options.memoryOnly = value == "1";
            else if (flag == "--keep-downloads")
                options.keepDownloads = value == "1";
            else if (flag == "--keep-results")
                options.keepResults = value == "1";
            else
                throw std::runtime_error("unknown option " + flag);
        }
        if (options.scratch.empty())
            throw std::runtime_error("--scratch DIR is required");
        options.scratch = fs::absolute(options.scratch);
        return Benchmark(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_postprocess: %s\n", error.what());
        return 1;
    }
}
