// A result on disk of no tile's shape is no reason to skip the tile: the fetch keeps it aside as
// <name>.bad and fetches the tile again.

#include "tests/download/FetchHarness.h"

using namespace download;
using namespace download_testing;

namespace {

TEST_F(FetchTest, ABadResultIsSetAsideAndTheTileFetchedAgain) {
    const std::string content = Serve("N45W123.SRTMGL1.hgt.zip");
    std::filesystem::create_directories("SRTM");
    std::ofstream("SRTM/N45W123.hgt") << "half a tile";
    dlg.AddJob(server.Url("/N45W123.SRTMGL1.hgt.zip"), "N45W123.SRTMGL1.hgt.zip", Srtm1,
               "SRTM/N45W123.hgt");

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Processed);
    EXPECT_EQ(dlg.workers.Seen().at("N45W123.SRTMGL1.hgt.zip"), content);
    std::ifstream bad("SRTM/N45W123.hgt.bad");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), "half a tile");
    EXPECT_EQ(server.RequestsFor("/N45W123.SRTMGL1.hgt.zip").size(), 1u);
}

} // namespace
