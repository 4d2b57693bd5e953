// kestrune-fetch with the tile cache every project shares: a second project gets its tiles from
// disk, exactly as the first made them; the server is asked again only when the cached tile is
// old (a 304 then costs no body) or damaged; fetches at once download a tile once; a fetch
// killed mid-tile leaves the cache usable.

#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include "cache/TileCache.h"
#include "planning/Products.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

using namespace integration;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

class TileCacheTest : public ::testing::Test {
protected:
    TileCacheTest() : tiles(sandbox) {}

    // A fetch of `box` into the project `project` (below the sandbox), with the cache in the
    // sandbox's cache/ folder.
    std::vector<std::string> Args(const char* type, const Box& box, const std::string& project,
                                  std::vector<std::string> more = {}) const {
        std::vector<std::string> args{std::string("--north=") + box.north,
                                      std::string("--south=") + box.south,
                                      std::string("--west=") + box.west,
                                      std::string("--east=") + box.east,
                                      std::string("--type=") + type,
                                      "--output=" + project,
                                      "--source=" + tiles.Source(),
                                      "--ca-file=server/ca.pem",
                                      "--cache-dir=cache",
                                      "--report=" + project + ".json"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Runs a fetch to its end; its exit status.
    int Fetch(const std::vector<std::string>& args, std::string* out = nullptr) {
        CliProcess fetch(args, sandbox.Root());
        const int status = fetch.Wait();
        if (out)
            *out = fetch.Out();
        EXPECT_EQ(status, 0) << fetch.Out() << fetch.Err();
        return status;
    }

    static std::map<std::string, std::string> Contents(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                files[fs::relative(entry.path(), folder).string()] =
                    fixtures::ReadFileBytes(entry.path());
        return files;
    }

    // Each tile's source in a project's report.
    std::vector<std::string> Sources(const std::string& project) const {
        std::ifstream in(sandbox.Root() / (project + ".json"));
        const Json report = Json::parse(in);
        std::vector<std::string> sources;
        for (const Json& tile : report["tiles"])
            sources.push_back(tile["source"]);
        return sources;
    }

    // The answers the server sent for the tiles' bodies: status and body bytes, tile by tile.
    std::vector<std::pair<int, std::int64_t>>
    Answers(const std::vector<planning::PlannedTile>& plan) {
        std::vector<std::pair<int, std::int64_t>> all;
        for (const planning::PlannedTile& tile : plan)
            for (const auto& answer : tiles.server.AnswersFor(tiles.PathOf(tile)))
                all.push_back(answer);
        return all;
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
};

const Box kTwoTiles{"40", "39", "-106", "-104"};

// The first project downloads; the second sends no request for a tile and gets the same files,
// byte for byte, from the cache, its lines and report saying so.
TEST_F(TileCacheTest, ASecondProjectGetsTheSameFilesWithoutTheNetwork) {
    for (const DataType type : {Ned1, Cop30, Srtm1}) {
        const std::string name(planning::ProductOf(type).shortName);
        SCOPED_TRACE(name);
        const auto plan = tiles.Tiles(type, kTwoTiles);
        tiles.ServeAll(type, plan);
        const std::string first = name + "-a", second = name + "-b";
        Fetch(Args(name.c_str(), kTwoTiles, first));
        EXPECT_EQ(Answers(plan).size(), plan.size());
        std::string lines;
        Fetch(Args(name.c_str(), kTwoTiles, second), &lines);
        EXPECT_EQ(Answers(plan).size(), plan.size()) << "a tile was asked for again";
        EXPECT_TRUE(Contents(sandbox.Root() / first) == Contents(sandbox.Root() / second));
        EXPECT_NE(lines.find(plan[0].code + "  processed from the cache ("), std::string::npos)
            << lines;
        EXPECT_EQ(Sources(first), std::vector<std::string>(plan.size(), "network"));
        EXPECT_EQ(Sources(second), std::vector<std::string>(plan.size(), "cache"));
        // A tile already in the project is the project's own.
        Fetch(Args(name.c_str(), kTwoTiles, second));
        EXPECT_EQ(Sources(second), std::vector<std::string>(plan.size(), "output-directory"));
        // Every file is the project's alone: editing it in place changes no other project.
        for (const auto& entry : fs::recursive_directory_iterator(sandbox.Root() / second)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(testing_support::HardLinkCount(entry.path()), 1u) << entry.path();
            }
        }
    }
    // Asked for, tiles kept as they came are links to the cache, which cannot be edited.
    const auto plan = tiles.Tiles(Cop30, kTwoTiles);
    Fetch(Args("cop30", kTwoTiles, "linked", {"--cache-link=hard"}));
    for (const planning::PlannedTile& tile : plan) {
        const fs::path kept = sandbox.Root() / "linked" / tile.resultPath;
        EXPECT_EQ(testing_support::HardLinkCount(kept), 2u);
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    CliProcess asked({"--cache-dir=cache", "--cache-info"}, sandbox.Root());
    EXPECT_EQ(asked.Wait(), 0) << asked.Err();
    EXPECT_NE(asked.Out().find("tiles: 6\n"), std::string::npos) << asked.Out();
    EXPECT_NE(asked.Out().find("folder: " + (sandbox.Root() / "cache").string() + "\n"),
              std::string::npos)
        << asked.Out();
}

// Past the freshness period a cached tile is confirmed with one conditional request: an
// unchanged file costs a 304 and no body; a changed one (a new validator) is fetched and
// replaces the cached one.
TEST_F(TileCacheTest, AnOldCachedTileIsConfirmedOrFetchedAnew) {
    const auto plan = tiles.Tiles(Ned1, kTwoTiles);
    tiles.ServeAll(Ned1, plan);
    Fetch(Args("ned1", kTwoTiles, "a"));
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kCacheDaysName, "0"));

    Fetch(Args("ned1", kTwoTiles, "b"));
    auto answers = Answers(plan);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[1], std::make_pair(304, std::int64_t{0}));
    EXPECT_EQ(answers[3], std::make_pair(304, std::int64_t{0}));
    EXPECT_TRUE(Contents(sandbox.Root() / "a") == Contents(sandbox.Root() / "b"));
    EXPECT_EQ(Sources("b"), std::vector<std::string>(2, "cache"));

    // A new release of the first tile: a finer grid, another validator.
    fixtures::NedOptions changed;
    changed.west = plan[0].lon;
    changed.north = plan[0].lat + 1;
    changed.cellSize = 1.0 / 72;
    changed.width = changed.height = 72;
    fs::remove(tiles.WwwPath(plan[0]));
    fixtures::MakeNedGeoTiff(tiles.WwwPath(plan[0]), changed);
    Fetch(Args("ned1", kTwoTiles, "c"));
    EXPECT_EQ(Sources("c"), (std::vector<std::string>{"network", "cache"}));
    const auto answersOfFirst = tiles.server.AnswersFor(tiles.PathOf(plan[0]));
    ASSERT_EQ(answersOfFirst.size(), 3u);
    EXPECT_EQ(answersOfFirst[2].first, 200);
    EXPECT_GT(answersOfFirst[2].second, 0);
    const auto a = Contents(sandbox.Root() / "a"), c = Contents(sandbox.Root() / "c");
    EXPECT_FALSE(a == c);

    // The new release is what the cache holds now.
    ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kCacheDaysName, "30"));
    Fetch(Args("ned1", kTwoTiles, "d"));
    EXPECT_EQ(Sources("d"), std::vector<std::string>(2, "cache"));
    EXPECT_TRUE(Contents(sandbox.Root() / "d") == c);
}

// Two fetches into two projects at once, sharing a tile: one download, both projects whole.
TEST_F(TileCacheTest, TwoFetchesAtOnceDownloadASharedTileOnce) {
    const auto plan = tiles.Tiles(Ned1, kTwoTiles);
    tiles.ServeAll(Ned1, plan);
    tiles.server.SetBehaviour("*", "delay=0.5");
    CliProcess a(Args("ned1", kTwoTiles, "a"), sandbox.Root());
    CliProcess b(Args("ned1", kTwoTiles, "b"), sandbox.Root());
    EXPECT_EQ(a.Wait(), 0) << a.Err();
    EXPECT_EQ(b.Wait(), 0) << b.Err();
    for (const planning::PlannedTile& tile : plan)
        EXPECT_EQ(tiles.server.RequestsFor(tiles.PathOf(tile)).size(), 1u) << tile.code;
    EXPECT_TRUE(Contents(sandbox.Root() / "a") == Contents(sandbox.Root() / "b"));
}

// A cached tile damaged on disk is moved aside and fetched again; a cache folder with a link
// planted in it is not used at all, and the fetch goes around it.
TEST_F(TileCacheTest, ADamagedOrPlantedCacheCostsOnlyADownload) {
    const auto plan = tiles.Tiles(Ned1, kTwoTiles);
    tiles.ServeAll(Ned1, plan);
    Fetch(Args("ned1", kTwoTiles, "a"));
    for (const auto& entry : fs::directory_iterator(sandbox.Root() / "cache" / "tiles"))
        if (entry.path().extension() == ".tile") {
            std::fstream body(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
            body.seekp(300);
            body.put('\x7f');
        }
    Fetch(Args("ned1", kTwoTiles, "b"));
    EXPECT_EQ(Answers(plan).size(), 4u);
    EXPECT_EQ(Sources("b"), std::vector<std::string>(2, "network"));
    EXPECT_TRUE(Contents(sandbox.Root() / "a") == Contents(sandbox.Root() / "b"));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(sandbox.Root() / "cache" / "damaged"))
        aside += entry.is_regular_file();
    EXPECT_EQ(aside, 2);
    Fetch(Args("ned1", kTwoTiles, "c")); // the tiles fetched again were kept
    EXPECT_EQ(Sources("c"), std::vector<std::string>(2, "cache"));

    if (!testing_support::CanMakeSymbolicLinks()) {
        std::printf("skipped the planted link: no symbolic link can be made here (Wine makes "
                    "none)\n");
        return;
    }
    fs::create_directories(sandbox.Root() / "elsewhere");
    fs::create_directories(sandbox.Root() / "planted");
    fs::create_directory_symlink(sandbox.Root() / "elsewhere",
                                 sandbox.Root() / "planted" / "tiles");
    std::vector<std::string> args = Args("ned1", kTwoTiles, "d");
    args.push_back("--cache-dir=planted");
    CliProcess planted(args, sandbox.Root());
    EXPECT_EQ(planted.Wait(), 0) << planted.Err();
    EXPECT_NE(planted.Err().find("the tile cache is not used: "), std::string::npos)
        << planted.Err();
    EXPECT_TRUE(fs::is_empty(sandbox.Root() / "elsewhere"));
    EXPECT_TRUE(Contents(sandbox.Root() / "a") == Contents(sandbox.Root() / "d"));
}

// A fetch killed (kill -9) while it downloads a tile into the cache leaves nothing taken for a
// tile: the next fetch downloads it and the cache serves it from then on.
TEST_F(TileCacheTest, AFetchKilledMidTileLeavesTheCacheUsable) {
    const Box oneTile{"40", "39", "-106", "-105"};
    const auto plan = tiles.Tiles(Ned1, oneTile);
    tiles.ServeAll(Ned1, plan);
    tiles.server.SetBehaviour("*", "rate=2000&times=1");
    {
        CliProcess killed(Args("ned1", oneTile, "a"), sandbox.Root());
        for (int i = 0; i < 3000 && tiles.server.RequestsFor(tiles.PathOf(plan[0])).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(tiles.server.RequestsFor(tiles.PathOf(plan[0])).empty());
        killed.Kill();
        killed.Wait();
    }
    Fetch(Args("ned1", oneTile, "a"));
    Fetch(Args("ned1", oneTile, "b"));
    EXPECT_EQ(Sources("b"), std::vector<std::string>{"cache"});
    EXPECT_TRUE(Contents(sandbox.Root() / "a") == Contents(sandbox.Root() / "b"));
    for (const auto& entry : fs::directory_iterator(sandbox.Root() / "cache" / "tiles"))
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

// The raster of the box without tiles reads a tile the cache holds from there, not from the
// server, and keeps none: an archive (SRTM) and a GeoTIFF alike.
TEST_F(TileCacheTest, OnlyTheBoxReadsACachedTileFromDisk) {
    const Box inside{"39.75", "39.25", "-105.75", "-105.25"};
    for (const DataType type : {Ned1, Srtm1}) {
        const std::string name(planning::ProductOf(type).shortName);
        SCOPED_TRACE(name);
        const auto plan = tiles.Tiles(type, inside);
        tiles.ServeAll(type, plan);
        if (type == Srtm1) // a height file GDAL reads: an SRTM 1" tile's own size
            fixtures::MakeSrtmArchive(tiles.WwwPath(plan[0]), plan[0].code, 3601);
        Fetch(Args(name.c_str(), inside, name + "-tiles"));
        const std::size_t asked = tiles.server.Requests().size();
        std::string lines;
        Fetch(Args(name.c_str(), inside, name + "-box",
                   {"--only-box", "--mosaic=" + name + "-box.tif"}),
              &lines);
        EXPECT_EQ(tiles.server.Requests().size(), asked);
        EXPECT_NE(lines.find(plan[0].code + "  processed from the cache"), std::string::npos)
            << lines;
        EXPECT_EQ(Sources(name + "-box"), std::vector<std::string>{"cache"});
        EXPECT_TRUE(fs::exists(sandbox.Root() / (name + "-box.tif")));
        EXPECT_TRUE(Contents(sandbox.Root() / (name + "-box")).empty());
    }
}

// The raster of the box keeps for the next project a tile it had to download whole (an archive,
// a GeoTIFF in strips), never the ranges of a tiled one; past the freshness period a cached tile
// costs it one conditional request, whose 304 keeps it.
TEST_F(TileCacheTest, OnlyTheBoxKeepsWholeTilesAndConfirmsOldOnes) {
    const Box inside{"39.75", "39.25", "-105.75", "-105.25"};
    struct Case {
        const char* name;
        DataType type;
        int blockSize; // of the GeoTIFF's internal tiles; 0: strips
        bool kept;
    };
    const Case cases[] = {{"an archive", Srtm1, 0, true},
                          {"a GeoTIFF in strips", Ned1, 0, true},
                          {"a tiled GeoTIFF read by ranges", Ned1, 128, false}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name(planning::ProductOf(c.type).shortName);
        const auto plan = tiles.Tiles(c.type, inside);
        ASSERT_EQ(plan.size(), 1u);
        fs::create_directories(tiles.WwwPath(plan[0]).parent_path());
        if (c.type == Srtm1) {
            fixtures::MakeSrtmArchive(tiles.WwwPath(plan[0]), plan[0].code, 3601);
        } else {
            fixtures::NedOptions tile;
            tile.west = plan[0].lon;
            tile.north = plan[0].lat + 1;
            tile.cellSize = 1.0 / 1200;
            tile.width = tile.height = 1200;
            tile.blockSize = c.blockSize;
            fs::remove(tiles.WwwPath(plan[0]));
            fixtures::MakeNedGeoTiff(tiles.WwwPath(plan[0]), tile);
        }
        const std::string store = "--cache-dir=cache-" + std::to_string(run);
        const std::string project = "box-" + std::to_string(run++);
        const auto onlyBox = [&](const std::string& into) {
            Fetch(Args(name.c_str(), inside, into,
                       {store, "--only-box", "--mosaic=" + into + ".tif"}));
            EXPECT_TRUE(fs::exists(sandbox.Root() / (into + ".tif")));
        };
        onlyBox(project + "-a");
        EXPECT_EQ(Sources(project + "-a"), std::vector<std::string>{"network"});

        // The next project's tiles come from what the raster of the box kept.
        const std::size_t asked = Answers(plan).size();
        Fetch(Args(name.c_str(), inside, project + "-tiles", {store}));
        EXPECT_EQ(Answers(plan).size(), asked + (c.kept ? 0 : 1));
        EXPECT_EQ(Sources(project + "-tiles"),
                  std::vector<std::string>{c.kept ? "cache" : "network"});

        // Cached now either way; old, it is confirmed with one request and read from the cache.
        ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kCacheDaysName, "0"));
        onlyBox(project + "-b");
        const auto answers = Answers(plan);
        EXPECT_EQ(answers.size(), asked + (c.kept ? 0 : 1) + 1);
        EXPECT_EQ(answers.back(), std::make_pair(304, std::int64_t{0}));
        EXPECT_EQ(Sources(project + "-b"), std::vector<std::string>{"cache"});
        ASSERT_TRUE(settings::WriteSetting(settings::kKey, settings::kCacheDaysName, "30"));
    }
}

// A cache whose entries cannot be used (here each tile's lock is a folder) leaves the fetch and
// the raster of the box to go around it: their tiles come from the network, and standard error
// says so once.
TEST_F(TileCacheTest, ACacheThatCannotBeUsedIsSaidOnce) {
    const auto plan = tiles.Tiles(Ned1, kTwoTiles);
    tiles.ServeAll(Ned1, plan);
    for (const planning::PlannedTile& tile : plan)
        fs::create_directories(sandbox.Root() / "cache" / "tiles" /
                               (cache::TileCache::KeyName({"ned1", tile.url}) + ".lock"));
    const auto warnings = [](const std::string& err) {
        int count = 0;
        for (std::size_t at = err.find("kestrune-fetch: the tile cache"); at != std::string::npos;
             at = err.find("kestrune-fetch: the tile cache", at + 1))
            ++count;
        return count;
    };
    const std::vector<std::vector<std::string>> runs = {
        Args("ned1", kTwoTiles, "a"),
        Args("ned1", kTwoTiles, "box", {"--only-box", "--mosaic=box.tif"})};
    for (const std::vector<std::string>& args : runs) {
        CliProcess run(args, sandbox.Root());
        EXPECT_EQ(run.Wait(), 0) << run.Err();
        EXPECT_EQ(warnings(run.Err()), 1) << run.Err();
        EXPECT_NE(run.Err().find("kestrune-fetch: the tile cache could not be used for 2 tiles: "
                                 "cannot lock the cache's entry: "),
                  std::string::npos)
            << run.Err();
    }
    EXPECT_EQ(Sources("a"), std::vector<std::string>(2, "network"));
    EXPECT_EQ(Sources("box"), std::vector<std::string>(2, "network"));
    EXPECT_TRUE(fs::exists(sandbox.Root() / "box.tif"));
}

// A cap lowered since the last fetch holds from the next one on: what is over it goes before
// anything is fetched, and a tile larger than the whole cap is not kept.
TEST_F(TileCacheTest, ALowerCapHoldsFromTheNextFetch) {
    const auto plan = tiles.Tiles(Ned1, kTwoTiles);
    tiles.ServeAll(Ned1, plan);
    Fetch(Args("ned1", kTwoTiles, "a"));
    const auto info = [&](std::vector<std::string> more) {
        more.insert(more.begin(), {"--cache-dir=cache", "--cache-info"});
        CliProcess asked(more, sandbox.Root());
        EXPECT_EQ(asked.Wait(), 0) << asked.Err();
        return asked.Out();
    };
    EXPECT_NE(info({}).find("tiles: 2\n"), std::string::npos);
    Fetch(Args("ned1", kTwoTiles, "b", {"--cache-max=1"}));
    EXPECT_EQ(Sources("b"), std::vector<std::string>(2, "network"));
    EXPECT_NE(info({}).find("tiles: 0\n"), std::string::npos) << info({});
}

// --no-cache neither reads nor fills it; the tests' cache is the sandbox's, never the user's.
TEST_F(TileCacheTest, NoCacheFetchesAroundIt) {
    const auto plan = tiles.Tiles(Ned1, kTwoTiles);
    tiles.ServeAll(Ned1, plan);
    Fetch(Args("ned1", kTwoTiles, "a", {"--no-cache"}));
    EXPECT_FALSE(fs::exists(sandbox.Root() / "cache"));
    std::vector<std::string> args = Args("ned1", kTwoTiles, "b");
    args.erase(std::find(args.begin(), args.end(), "--cache-dir=cache"));
    Fetch(args);
    EXPECT_TRUE(fs::is_directory(sandbox.CacheHome() / "kestrune" / "tiles"));
    EXPECT_EQ(Answers(plan).size(), 4u);
}

} // namespace
