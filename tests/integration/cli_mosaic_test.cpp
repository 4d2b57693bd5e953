// kestrune-fetch --mosaic when the raster of the box meets a crash or a small disk: what the
// next run leaves, what the final line and the report say.

#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include "tests/mosaic/MosaicTesting.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

using namespace integration;
namespace fs = std::filesystem;

namespace {

// The report's "raster" object.
nlohmann::json RasterOfReport(const fs::path& report) {
    return nlohmann::json::parse(fixtures::ReadFileBytes(report))["raster"];
}

class CliMosaicTest : public ::testing::Test {
protected:
    CliMosaicTest() : tiles(sandbox) {}

    std::vector<std::string> Args(const Box& box, std::vector<std::string> more = {}) const {
        std::vector<std::string> args{std::string("--north=") + box.north,
                                      std::string("--south=") + box.south,
                                      std::string("--west=") + box.west,
                                      std::string("--east=") + box.east,
                                      "--type=srtm1",
                                      "--output=out",
                                      "--source=" + tiles.Source(),
                                      "--ca-file=server/ca.pem",
                                      "--quiet",
                                      "--report=report.json"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    fs::path Out() const { return sandbox.Root() / "out"; }

    // An SRTM tile already on disk, of `side` cells a row: smooth, or noise that no
    // compression shrinks.
    void PutTile(const std::string& code, int side, bool noise) {
        fs::create_directories(Out() / "SRTM");
        std::string bytes = fixtures::SmoothTerrainHgt(side);
        std::uint32_t state = 12345;
        if (noise)
            for (char& byte : bytes) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
        fixtures::WriteFileBytes(Out() / "SRTM" / (code + ".hgt"), bytes);
    }

    // Names under `folder` that are one of Kestrune's temporaries. The fetches' presence mark
    // is left out: it comes and goes with the fetch before the raster, so seeing it says
    // nothing of the raster's own files.
    static std::vector<std::string> Temporaries(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".kestrune-") != std::string::npos && name != ".kestrune-fetches.lock")
                found.push_back(entry.path().string());
        }
        return found;
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
};

// A kill -9 while the raster is written leaves its hidden folder; the next fetch into that
// directory removes it, and the raster made after it is whole.
TEST_F(CliMosaicTest, WhatAKilledRasterLeftGoesWithTheNextRun) {
    const Box box{"40", "38", "-106", "-104"};
    for (const char* code : {"N38W106", "N38W105", "N39W106", "N39W105"})
        PutTile(code, 3601, false);

    CliProcess killed(Args(box, {"--mosaic=out/box.tif"}), sandbox.Root());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Temporaries(Out()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    killed.Kill();
    EXPECT_EQ(killed.Wait(), 128 + 9); // SIGKILL, or what stands for it on Windows
    ASSERT_FALSE(Temporaries(Out()).empty()) << "the raster was done before it could be killed";

    CliProcess next(Args(box), sandbox.Root());
    EXPECT_EQ(next.Wait(), 0) << next.Err();
    EXPECT_EQ(Temporaries(Out()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(Out() / "box.tif"));

    CliProcess again(Args(box, {"--mosaic=out/box.tif"}), sandbox.Root());
    EXPECT_EQ(again.Wait(), 0) << again.Err();
    const std::vector<std::string> lines = StatusLines(again.Out());
    ASSERT_EQ(lines.size(), 3u) << again.Out();
    EXPECT_EQ(lines[2], "Raster of the box: " + (Out() / "box.tif").string());
    const nlohmann::json raster = RasterOfReport(sandbox.Root() / "report.json");
    EXPECT_EQ(raster["path"], (Out() / "box.tif").string());
    EXPECT_EQ(raster["status"], "made");
    EXPECT_EQ(raster["reason"], "");
    EXPECT_EQ(raster["crs"], "EPSG:4326+5773");
    EXPECT_EQ(raster["nodata"], -32768);
    EXPECT_EQ(Temporaries(Out()), std::vector<std::string>{});
}

// The raster goes to a file system of its own, too small for it: refused before a cell is
// written when even the estimate does not fit, told as "disk full" when noise outgrows it.
TEST_F(CliMosaicTest, ASmallDiskIsNamedAsTheCause) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows: no file system of its own can be made for a test";
#else
    if (::geteuid() != 0 || ::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "no mount namespace here to make a small file system in";
#endif
    const Box box{"39", "38", "-105", "-104"};
    PutTile("N38W105", 1201, true); // 2.9 MB of cells, about 1.9 MB estimated
    fs::create_directory(sandbox.Root() / "small");
    const fs::path raster = sandbox.Root() / "small" / "box.tif";
    struct Row {
        const char* size;
        std::string line; // the final line's start
    };
    const Row rows[] = {
        {"1m", "No raster of the box: The folder " + raster.parent_path().string() +
                   " has 1.0 MB free, but the raster of the box needs about 1.9 MB."},
        {"2400k", "No raster of the box: The raster of the box cannot be written to " +
                      raster.string() + ": disk full."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const std::vector<std::string> inSmallDisk{
            "/usr/bin/unshare", "-m", "/bin/sh", "-c",
            std::string("mount -t tmpfs -o size=") + row.size +
                " tmpfs small && \"$0\" \"$@\"; status=$?; ls -A small >small.left; exit $status"};
        CliProcess cli(Args(box, {"--mosaic=small/box.tif"}), sandbox.Root(), false, inSmallDisk);
        EXPECT_EQ(cli.Wait(), 1) << cli.Err();
        const std::vector<std::string> lines = StatusLines(cli.Out());
        ASSERT_EQ(lines.size(), 3u) << cli.Out();
        EXPECT_EQ(lines[2], row.line);
        const nlohmann::json raster = RasterOfReport(sandbox.Root() / "report.json");
        EXPECT_EQ(raster["status"], "failed");
        // The report's reason is the final line's, without its opening words.
        const std::string reason = raster["reason"];
        EXPECT_EQ(reason.find(row.line.substr(std::string("No raster of the box: ").size())), 0u)
            << reason;
        // Nothing of it stayed on the small disk.
        EXPECT_EQ(fixtures::ReadFileBytes(sandbox.Root() / "small.left"), "");
    }
}

// Copernicus tiles across 50 N already on disk: the method asked for is the one used, and the
// final line and the report say so.
TEST_F(CliMosaicTest, TheResamplingAskedForIsUsedAndSaid) {
    const Box box{"50.5", "49.5", "6", "7"};
    for (const auto& [lat, perDegree] : {std::pair{49, 120}, std::pair{50, 80}}) {
        mosaic_testing::TileLayout layout;
        layout.cellX = 1.0 / perDegree, layout.cellY = 1.0 / 120;
        layout.west = 6 - layout.cellX / 2, layout.north = lat + 1 + layout.cellY / 2;
        layout.width = perDegree, layout.height = 120;
        layout.crs = "EPSG:4326";
        char name[80];
        std::snprintf(name, sizeof name, "COP90/Copernicus_DSM_COG_30_N%02d_00_E006_00_DEM.tif",
                      lat);
        mosaic_testing::WriteTile(Out() / name, layout);
    }
    std::vector<std::string> args = Args(box, {"--mosaic=out/box.tif", "--resampling=nearest"});
    std::replace(args.begin(), args.end(), std::string("--type=srtm1"),
                 std::string("--type=cop90"));

    CliProcess cli(args, sandbox.Root());
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    const std::string note = "the tile north of 50 N resampled from 1/80 to 1/120 degree, nearest";
    const std::vector<std::string> lines = StatusLines(cli.Out());
    ASSERT_EQ(lines.size(), 3u) << cli.Out();
    EXPECT_EQ(lines[2], "Raster of the box: " + (Out() / "box.tif").string() + " (" + note + ")");
    const nlohmann::json raster = RasterOfReport(sandbox.Root() / "report.json");
    EXPECT_EQ(raster["crs"], "EPSG:4326+3855");
    EXPECT_EQ(raster["nodata"], -32767);
    EXPECT_EQ(raster["notOnDisk"], nlohmann::json::array());
    EXPECT_EQ(raster["badTiles"], nlohmann::json::array());
    EXPECT_EQ(raster["notes"], nlohmann::json::array({note}));
}

} // namespace
