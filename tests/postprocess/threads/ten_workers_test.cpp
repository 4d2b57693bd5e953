#include "postprocess/Worker.h"

#include "platform/Backend.h"
#include "platform/headless/HeadlessBackend.h"

#include "planning/CoverageRequest.h"
#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>

namespace fs = std::filesystem;
using postprocess_testing::PostprocessTest;

namespace {

class TenWorkersTest : public PostprocessTest {
protected:
    // A worker's post ends with a wake-up call into the back end after its message is already
    // visible, so a worker may still be inside that call when the tenth message has been taken
    // and the test ends. The back end therefore lives as long as the process and is never
    // destroyed under it.
    TenWorkersTest() {
        static platform::HeadlessBackend* const backend = new platform::HeadlessBackend;
        platform::SetBackend(backend);
    }
};

TEST_F(TenWorkersTest, TenTilesAtOnceGiveTenMessagesAndEveryOutput) {
    struct Tile {
        std::string download;
        DataType type;
        std::string output; // a file the finished tile must hold
    };
    std::vector<Tile> tiles;
    std::vector<std::string> hgts;
    for (const char* code : {"N45W123", "N45W124", "N46W123", "N46W124"}) {
        const std::string download = std::string(code) + ".SRTMGL1.hgt.zip";
        hgts.push_back(fixtures::MakeSrtmArchive(download, code, 301));
        tiles.push_back({download, Srtm1, "SRTM/" + std::string(code) + ".hgt"});
    }
    for (const char* name : {"NLCD2021_N45W123", "NLCD2021_N45W120", "NLCD2021_N48W93"}) {
        fixtures::MakeNlcdArchive(std::string(name) + ".ZIP", name);
        tiles.push_back({std::string(name) + ".ZIP", Nlcd2021,
                         "NLCD_2021/" + std::string(name) + "/metadata/" + name + ".xml"});
    }
    // Each raster covers its tile's degree, as post-processing checks.
    fixtures::NedOptions options;
    options.width = options.height = 200;
    options.cellSize = 1.0 / 200;
    for (const char* name : {"USGS_1_n46w123", "USGS_1_n47w123"}) {
        options.north = name == std::string("USGS_1_n46w123") ? 46 : 47;
        fixtures::MakeNedGeoTiff(std::string(name) + ".tif", options);
        tiles.push_back(
            {std::string(name) + ".tif", Ned1, "NED_1/" + std::string(name) + "/" + name + ".hdr"});
    }
    options.north = 46;
    fixtures::MakeNedGeoTiff("USGS_13_n46w123.tif", options);
    tiles.push_back({"USGS_13_n46w123.tif", Ned13, "NED_13/USGS_13_n46w123/USGS_13_n46w123.hdr"});
    ASSERT_EQ(tiles.size(), 10u);

    std::deque<postprocess_testing::TestJob> tests;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tests.emplace_back(tiles[i].download, tiles[i].type);
        ASSERT_TRUE(StartProcessTileThread(&tests.back().job));
    }
    // A budget that turns a hang into a failure, far above what ten small tiles need.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int messages = 0;
    while (messages < 10 && std::chrono::steady_clock::now() < deadline) {
        platform::WaitMessage(std::chrono::milliseconds(50));
        messages += TakeWorkerMessages();
    }
    ASSERT_EQ(messages, 10);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(tiles[i].download);
        const WorkerJob& job = tests[i].job;
        EXPECT_TRUE(job.processed.load(std::memory_order_acquire));
        EXPECT_FALSE(job.workerRunning.load(std::memory_order_acquire));
        EXPECT_TRUE(job.report.succeeded) << job.report.reason;
        EXPECT_FALSE(fs::exists(tiles[i].download));
        EXPECT_TRUE(fs::is_regular_file(tiles[i].output));
    }
    for (std::size_t i = 0; i < hgts.size(); ++i)
        EXPECT_EQ(fixtures::ReadFileBytes(tiles[i].output), hgts[i]);
    for (const std::string& name : Listing())
        EXPECT_EQ(name.find(".kestrune-"), std::string::npos) << name;
    EXPECT_EQ(fs::file_size("NED_13/USGS_13_n46w123/USGS_13_n46w123.flt"), 200u * 200u * 4u);
}

// The tiles kept as GeoTIFF beside conversions: four Copernicus tiles whose workers all write
// the one ATTRIBUTION.txt, one from a coverage service (a real one's size), five NED conversions.
TEST_F(TenWorkersTest, GeoTiffTilesAreCheckedAndPublishedSideBySideWithConversions) {
    std::deque<postprocess_testing::TestJob> tests;
    std::vector<std::string> outputs;
    fixtures::NedOptions cop;
    cop.width = cop.height = 3600;
    cop.cellSize = 1.0 / 3600;
    for (int lat : {45, 46, 47, 48}) {
        const std::string name =
            "Copernicus_DSM_COG_10_N" + std::to_string(lat) + "_00_W123_00_DEM.tif";
        cop.west = -123;
        cop.north = lat + 1;
        fixtures::MakeNedGeoTiff(name, cop);
        tests.emplace_back(name, Cop30);
        tests.back().plan.lat = lat;
        tests.back().plan.lon = -123;
        outputs.push_back("COP30/" + name);
    }
    // The envelope its request names, on the product's 30 m grid.
    const struct {
        const char* name;
        int lat, lon;
    } coverage[] = {{"NLCD2021_N36W99", 36, -99}};
    for (const auto& [name, lat, lon] : coverage) {
        const planning::AlbersEnvelope envelope = planning::CoverageTileEnvelope(lat, lon);
        fixtures::NlcdOptions nlcd;
        nlcd.west = envelope.xMin;
        nlcd.north = envelope.yMax;
        nlcd.width = static_cast<int>(std::lround((envelope.xMax - envelope.xMin) / 30));
        nlcd.height = static_cast<int>(std::lround((envelope.yMax - envelope.yMin) / 30));
        fixtures::MakeNlcdGeoTiff(std::string(name) + ".tif", nlcd);
        tests.emplace_back(std::string(name) + ".tif", Nlcd2021);
        tests.back().plan.fromCoverageService = true;
        tests.back().plan.lat = lat;
        tests.back().plan.lon = lon;
        outputs.push_back("NLCD_2021/" + std::string(name) + "/" + name + ".tif");
    }
    // Each covers its own degree, as the placement check wants.
    fixtures::NedOptions ned;
    ned.width = ned.height = 200;
    ned.cellSize = 1.0 / 200;
    for (const char* name : {"USGS_1_n46w123", "USGS_1_n47w123", "USGS_1_n48w123", "USGS_1_n49w123",
                             "USGS_1_n50w123"}) {
        fixtures::MakeNedGeoTiff(std::string(name) + ".tif", ned);
        ned.north += 1;
        tests.emplace_back(std::string(name) + ".tif", Ned1);
        outputs.push_back("NED_1/" + std::string(name) + "/" + name + ".hdr");
    }
    ASSERT_EQ(tests.size(), 10u);
    for (postprocess_testing::TestJob& test : tests)
        ASSERT_TRUE(StartProcessTileThread(&test.job));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int messages = 0;
    while (messages < 10 && std::chrono::steady_clock::now() < deadline) {
        platform::WaitMessage(std::chrono::milliseconds(50));
        messages += TakeWorkerMessages();
    }
    ASSERT_EQ(messages, 10);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        SCOPED_TRACE(outputs[i]);
        EXPECT_TRUE(tests[i].job.report.succeeded) << tests[i].job.report.reason;
        EXPECT_TRUE(fs::is_regular_file(outputs[i]));
    }
    EXPECT_NE(fixtures::ReadFileBytes("COP30/ATTRIBUTION.txt").find("COPERNICUS"),
              std::string::npos);
    for (const std::string& name : Listing())
        EXPECT_EQ(name.find(".kestrune-"), std::string::npos) << name;
}

} // namespace
