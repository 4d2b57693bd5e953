// kestrune-fetch --area FILE against the HTTPS test server: only the tiles the area touches are
// asked for, the raster of the box is nodata outside the area, and a file that gives no usable
// area fetches nothing.

#include "platform/Utf8Path.h"
#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include <gdal.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace integration;
namespace fs = std::filesystem;

namespace {

std::string Polygon(const std::string& rings) {
    return R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
           R"("geometry":{"type":"Polygon","coordinates":[)" +
           rings + "]}}]}";
}

// A square ring from 38.2 N 105.8 W to 40.8 N 103.2 W with a hole exactly on the middle tile.
const std::string kRingWithHole =
    Polygon("[[-105.8,38.2],[-103.2,38.2],[-103.2,40.8],[-105.8,40.8],[-105.8,38.2]],"
            "[[-105,39],[-104,39],[-104,40],[-105,40],[-105,39]]");
// A thin band from the south-west corner of that box to (almost) its north-east one. Its edges
// pass beside the centres of the 1/36 degree cells, never through one: a centre on an edge
// could fall either way.
const std::string kDiagonal =
    Polygon("[[-105.8,38.2],[-105.7,38.2],[-103.2,40.7],[-103.2,40.79],[-105.8,38.2]]");

class CliAreaTest : public ::testing::Test {
protected:
    CliAreaTest() : tiles(sandbox) {
        // Every tile of the box 38..41 N, 106..103 W is on the server (NED names them by their
        // north-west corner).
        tiles.ServeAll(Ned1, tiles.Tiles(Ned1, Box{"41", "38", "-106", "-103"}));
    }
    std::vector<std::string> Args(const std::string& area, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--area=" + area, "--type=ned1", "--output=out",
                                      "--source=" + tiles.Source(), "--ca-file=server/ca.pem"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The tiles asked of the server, from its `from`-th request on.
    std::set<std::string> RequestedTiles(std::size_t from) const {
        const auto requests = tiles.server.Requests();
        std::set<std::string> codes;
        for (std::size_t i = from; i < requests.size(); ++i)
            codes.insert(fs::path(requests[i].Path()).parent_path().filename().string());
        return codes;
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
};

TEST_F(CliAreaTest, OnlyTheTilesTheAreaTouchesAreFetchedAndTheRasterIsCut) {
    const struct {
        const char* what;
        const std::string& geoJson;
        std::set<std::string> tiles;
        double outsideLon, outsideLat; // a point of the box outside the area
    } cases[] = {
        {"a ring with a hole on the middle tile",
         kRingWithHole,
         {"n39w106", "n40w106", "n41w106", "n39w105", "n41w105", "n39w104", "n40w104", "n41w104"},
         -104.5,
         39.5},
        {"a diagonal band",
         kDiagonal,
         {"n39w106", "n39w105", "n40w105", "n40w104", "n41w104"},
         -105.5,
         40.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sandbox.Root() / "out");
        fixtures::WriteFileBytes(sandbox.Root() / "area.geojson", c.geoJson);
        const std::size_t requestsBefore = tiles.server.Requests().size();

        CliProcess list(Args("area.geojson", {"--list"}), sandbox.Root());
        ASSERT_EQ(list.Wait(), 0) << list.Err();
        const std::string counts = std::to_string(c.tiles.size()) + " tiles planned: 0 present, " +
                                   std::to_string(c.tiles.size()) + " to fetch";
        EXPECT_NE(list.Out().find(counts), std::string::npos) << list.Out();
        EXPECT_EQ(tiles.server.Requests().size(), requestsBefore);

        // The server's log tells what the area planned: each case asks for its tiles anew.
        CliProcess fetch(Args("area.geojson", {"--mosaic=area.tif", "--no-cache"}), sandbox.Root());
        ASSERT_EQ(fetch.Wait(), 0) << fetch.Err() << fetch.Out();
        EXPECT_EQ(RequestedTiles(requestsBefore), c.tiles);

        // The raster spans the area's envelope; a point outside the area is nodata, one inside
        // is a height.
        GDALAllRegister();
        GDALDatasetH raster =
            GDALOpen(platform::Utf8FromPath(sandbox.Root() / "area.tif").c_str(), GA_ReadOnly);
        ASSERT_NE(raster, nullptr);
        double gt[6];
        ASSERT_EQ(GDALGetGeoTransform(raster, gt), CE_None);
        GDALRasterBandH band = GDALGetRasterBand(raster, 1);
        int hasNodata = 0;
        const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
        ASSERT_TRUE(hasNodata);
        auto cellAt = [&](double lon, double lat) {
            const int column = static_cast<int>((lon - gt[0]) / gt[1]);
            const int row = static_cast<int>((lat - gt[3]) / gt[5]);
            float value = 0;
            EXPECT_EQ(
                GDALRasterIO(band, GF_Read, column, row, 1, 1, &value, 1, 1, GDT_Float32, 0, 0),
                CE_None);
            return static_cast<double>(value);
        };
        EXPECT_NEAR(gt[0], -105.8, gt[1]);
        EXPECT_NEAR(gt[3], 40.8, -gt[5]);
        EXPECT_EQ(cellAt(c.outsideLon, c.outsideLat), nodata);
        EXPECT_NE(cellAt(-105.75, 38.25), nodata); // inside either shape

        // Without keeping tiles: the same tiles asked for, the same cells.
        const std::size_t requestsBeforeBox = tiles.server.Requests().size();
        CliProcess box(
            Args("area.geojson", {"--mosaic=box.tif", "--only-box", "--output=box", "--no-cache"}),
            sandbox.Root());
        ASSERT_EQ(box.Wait(), 0) << box.Err() << box.Out();
        EXPECT_EQ(RequestedTiles(requestsBeforeBox), c.tiles);
        GDALDatasetH read =
            GDALOpen(platform::Utf8FromPath(sandbox.Root() / "box.tif").c_str(), GA_ReadOnly);
        ASSERT_NE(read, nullptr);
        const int width = GDALGetRasterXSize(raster), height = GDALGetRasterYSize(raster);
        ASSERT_EQ(GDALGetRasterXSize(read), width);
        ASSERT_EQ(GDALGetRasterYSize(read), height);
        std::vector<float> kept(static_cast<std::size_t>(width) * height), only(kept.size());
        EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, width, height, kept.data(), width, height,
                               GDT_Float32, 0, 0),
                  CE_None);
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(read, 1), GF_Read, 0, 0, width, height,
                               only.data(), width, height, GDT_Float32, 0, 0),
                  CE_None);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i] != only[i] && differing++ < 5)
                ADD_FAILURE() << "cell " << i % width << "," << i / width << ": " << only[i]
                              << " instead of " << kept[i];
        EXPECT_EQ(differing, 0u);
        double gtb[6];
        GDALGetGeoTransform(read, gtb);
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(gtb[i], gt[i]) << i;
        GDALClose(read);
        GDALClose(raster);
    }
}

TEST_F(CliAreaTest, AFileThatGivesNoAreaFetchesNothing) {
    const struct {
        const char* file;
        std::string content;
        const char* error; // a part of what is printed
        std::vector<std::string> more;
    } cases[] = {
        {"notes.txt", "38 N 105 W\n", "is not a vector layer", {}},
        {"points.geojson",
         R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
         R"("geometry":{"type":"Point","coordinates":[-105,38]}}]})",
         "holds no polygon",
         {}},
        {"empty.geojson", Polygon(""), "empty geometry", {}},
        {"polar.geojson",
         Polygon("[[-170,80],[-50,80],[70,80],[170,80],[-170,80]]"),
         "more than once around the earth",
         {}},
        {"area.geojson", kDiagonal, "must be a .tif or .tiff", {"--mosaic=area.vrt"}},
        // What GDAL's cut of the raster would refuse only after the fetch.
        {"bowtie.geojson",
         Polygon("[[-105.5,38.5],[-103.5,40.5],[-103.5,38.5],[-105.5,40.5],[-105.5,38.5]]"),
         "is not a valid polygon (Self-intersection",
         {"--mosaic=area.tif"}},
        {"bowtie.geojson",
         Polygon("[[-105.5,38.5],[-103.5,40.5],[-103.5,38.5],[-105.5,40.5],[-105.5,38.5]]"),
         "is not a valid polygon (Self-intersection",
         {"--list"}},
        {"nan.geojson",
         Polygon("[[-105.5,38.5],[NaN,38.5],[-103.5,40.5],[-105.5,38.5]]"),
         "not finite numbers",
         {}},
        // Read, it would hold the run until a signal came.
        {"pipe.geojson", "", "is a FIFO, not a file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (std::string(c.file) == "pipe.geojson") {
#ifdef _WIN32
            continue; // FIFOs are POSIX's
#else
            ASSERT_EQ(mkfifo((sandbox.Root() / c.file).c_str(), 0600), 0);
#endif
        } else
            fixtures::WriteFileBytes(sandbox.Root() / c.file, c.content);
        CliProcess cli(Args(c.file, c.more), sandbox.Root());
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_NE(cli.Err().find(c.error), std::string::npos) << cli.Err();
        EXPECT_TRUE(tiles.server.Requests().empty());
    }
}

} // namespace
