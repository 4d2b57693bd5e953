// A fetch as a value: a refused request says why in the words of its box, and a plan only
// gives the plan's counts and every tile, with nothing fetched or kept.

#include "app/KestruneDlg.h"
#include "planning/TileNames.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FetchRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    FetchRequest Box(const char* south, const char* north, const char* west, const char* east) {
        FetchRequest request;
        request.south = south;
        request.north = north;
        request.west = west;
        request.east = east;
        request.sources[Srtm1] = "https://127.0.0.1:9/";
        return request;
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

TEST_F(FetchRequestTest, ARefusedRequestSaysWhyAndFetchesNothing) {
    const struct {
        const char* name;
        FetchRequest request;
    } cases[] = {
        {"north below south", Box("40", "38", "-105", "-104")},
        {"no https source",
         [&] {
             FetchRequest r = Box("38", "39", "-105", "-104");
             r.sources[Srtm1] = "http://127.0.0.1:9/";
             return r;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.ClearBoxes();
        for (bool planOnly : {true, false}) {
            FetchRequest request = c.request;
            request.planOnly = planOnly;
            const FetchResult result = dlg.Fetch(request);
            EXPECT_TRUE(result.refused);
            ASSERT_FALSE(backend.Boxes().empty());
            EXPECT_EQ(result.refusal, backend.Boxes().back().text);
            EXPECT_TRUE(result.outcome.tiles.empty());
        }
    }
}

TEST_F(FetchRequestTest, APlanOnlyCountsAndTellsEveryTileAndFetchesNothing) {
    // One of the two tiles is on disk already.
    sandbox.MakeTileOnDisk(planning::ResultPath(Srtm1, 38, -105));

    FetchRequest request = Box("38", "39", "-105", "-103");
    request.planOnly = true;
    std::vector<std::pair<std::string, bool>> told;
    request.onTilePlanned = [&](const planning::PlannedTile& tile, bool onDisk) {
        told.emplace_back(tile.code, onDisk);
    };
    const FetchResult result = dlg.Fetch(request);
    EXPECT_FALSE(result.refused) << result.refusal;
    EXPECT_EQ(result.present, 1);
    EXPECT_EQ(result.toFetch, 1);
    EXPECT_EQ(told,
              (std::vector<std::pair<std::string, bool>>{{"N38W105", true}, {"N38W104", false}}));
    EXPECT_TRUE(result.outcome.tiles.empty());
    EXPECT_FALSE(dlg.FetchRunning());
    // Told, not kept: a listing of a continent holds no tile of it.
    EXPECT_EQ(dlg.Progress().jobs, 0);
}

} // namespace
