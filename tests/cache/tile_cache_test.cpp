#include "cache/TileCache.h"

#include "platform/SharedModule.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using cache::CacheClaim;
using cache::CacheKey;
using cache::TileCache;
using cache::Use;
using State = cache::CacheClaim::State;

namespace {

std::string Text(const fs::path& path) {
    return fixtures::ReadFileBytes(path);
}

void Put(const fs::path& path, const std::string& text) {
    fixtures::WriteFileBytes(path, text);
}

#ifndef _WIN32
struct stat StatOf(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}
#endif

// Whether the two names are one file (a hard link), on any system.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

bool ReadOnly(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

CacheKey Key(const std::string& name) {
    return {"ned1", "https://127.0.0.1/" + name + ".tif"};
}

std::unique_ptr<TileCache> OpenCache(const fs::path& folder, std::uint64_t cap = 1'000'000,
                                     int freshDays = 30,
                                     cache::LinkMode link = cache::LinkMode::Copy) {
    std::string problem;
    auto opened = TileCache::Open({folder, cap, freshDays, link}, problem);
    EXPECT_TRUE(opened) << problem;
    return opened;
}

// Fills the entry of `key` with `body`, as a fetch does after a kept tile.
void Fill(TileCache& store, const CacheKey& key, const std::string& body,
          const cache::Validator& validator = {"\"v1\"", ""}) {
    const fs::path download = fs::current_path() / ("download-" + std::to_string(std::rand()));
    Put(download, body);
    CacheClaim claim = store.Claim(key);
    ASSERT_EQ(claim.GetState(), State::Missing);
    ASSERT_EQ(claim.Stage(download.string(), Use::Kept, validator), std::nullopt);
    ASSERT_EQ(claim.Publish(), std::nullopt);
    fs::remove(download);
}

fs::path BodyOf(const TileCache& store, const CacheKey& key) {
    for (const auto& item : fs::directory_iterator(store.TilesFolder()))
        if (item.path().filename().string().starts_with(TileCache::KeyName(key) + "-") &&
            item.path().extension() == ".tile")
            return item.path();
    return {};
}

} // namespace

TEST(TileCacheTest, AFilledTileIsDeliveredByteForByteAndTheStoreIsTheUsersAlone) {
    testing_support::Sandbox sandbox;
    auto store = OpenCache(sandbox.Root() / "cache");
    const std::string body(300'000, 'x');
    Fill(*store, Key("a"), body);

    CacheClaim claim = store->Claim(Key("a"));
    ASSERT_EQ(claim.GetState(), State::Fresh);
    EXPECT_EQ(claim.Record().validator.etag, "\"v1\"");
    const fs::path delivered = sandbox.Root() / "project.tif";
    ASSERT_EQ(claim.Deliver(delivered.string(), Use::Kept), std::nullopt);
    EXPECT_EQ(Text(delivered), body);
    // The project's file is its own (a copy), made as the umask says; the store's is the user's.
    // (On Windows the folder's access list says who may read, as for every file the user makes.)
    EXPECT_FALSE(SameFile(delivered, BodyOf(*store, Key("a"))));
#ifndef _WIN32
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(StatOf(delivered).st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(StatOf(BodyOf(*store, Key("a"))).st_mode & 077, 0u);
    EXPECT_EQ(StatOf(store->TilesFolder()).st_mode & 077, 0u);
#endif

    const cache::CacheInfo info = store->Info();
    EXPECT_EQ(info.tiles, 1);
    EXPECT_EQ(info.bytes, body.size());
    EXPECT_EQ(store->Claim(Key("b")).GetState(), State::Missing);
}

// A folder made for a team (its group let in) keeps what its members can read, as the umask
// says; the user's own folder keeps it to the user.
TEST(TileCacheTest, AFolderMadeForATeamKeepsTilesItsMembersCanRead) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows lets a team in by the folder's access list, not by mode bits";
#else
    testing_support::Sandbox sandbox;
    const fs::path team = sandbox.Root() / "team";
    fs::create_directories(team);
    fs::permissions(team, fs::perms::owner_all | fs::perms::group_all);
    auto store = OpenCache(team);
    Fill(*store, Key("a"), "tile");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(StatOf(BodyOf(*store, Key("a"))).st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(StatOf(store->TilesFolder() / (TileCache::KeyName(Key("a")) + ".entry")).st_mode &
                  0777,
              0666 & ~mask);
    EXPECT_EQ(StatOf(store->TilesFolder()).st_mode & 0777, 0777 & ~mask);
#endif
}

// Another fetch holding an entry (filling it, delivering it) makes it busy for everyone else,
// in this process or another; eviction and emptying leave it alone.
TEST(TileCacheTest, AHeldEntryIsBusyAndNeverEvicted) {
    testing_support::Sandbox sandbox;
    auto store = OpenCache(sandbox.Root() / "cache", 250);
    Fill(*store, Key("old"), std::string(100, 'o'));
    CacheClaim holding = store->Claim(Key("old"));
    ASSERT_EQ(holding.GetState(), State::Fresh);
    EXPECT_EQ(store->Claim(Key("old")).GetState(), State::Busy);

    Fill(*store, Key("b"), std::string(100, 'b'));
    Fill(*store, Key("c"), std::string(100, 'c')); // over the cap: "old" would go first
    EXPECT_EQ(holding.Deliver((sandbox.Root() / "kept.tif").string(), Use::Kept), std::nullopt);
    EXPECT_EQ(store->Claim(Key("b")).GetState(), State::Missing);
    EXPECT_EQ(store->Empty(), 1);
    holding.Release();
    EXPECT_EQ(store->Claim(Key("old")).GetState(), State::Fresh);
}

TEST(TileCacheTest, TheCapEvictsTheLeastRecentlyUsedFirst) {
    testing_support::Sandbox sandbox;
    auto store = OpenCache(sandbox.Root() / "cache", 250);
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); };
    Fill(*store, Key("a"), std::string(100, 'a'));
    later();
    Fill(*store, Key("b"), std::string(100, 'b'));
    later();
    { // "a" is used again: "b" is now the oldest
        CacheClaim claim = store->Claim(Key("a"));
        ASSERT_EQ(claim.Deliver((sandbox.Root() / "a.tif").string(), Use::Kept), std::nullopt);
    }
    later();
    Fill(*store, Key("c"), std::string(100, 'c'));
    EXPECT_EQ(store->Claim(Key("a")).GetState(), State::Fresh);
    EXPECT_EQ(store->Claim(Key("b")).GetState(), State::Missing);
    EXPECT_EQ(store->Claim(Key("c")).GetState(), State::Fresh);
    EXPECT_EQ(store->Info().bytes, 200u);

    // A tile larger than the whole cap is not kept: it would push everything out and not fit.
    Put(sandbox.Root() / "huge", std::string(300, 'h'));
    CacheClaim huge = store->Claim(Key("huge"));
    ASSERT_EQ(huge.Stage((sandbox.Root() / "huge").string(), Use::Kept, {"\"h\"", ""}),
              std::nullopt);
    EXPECT_EQ(huge.Publish(), std::nullopt);
    EXPECT_EQ(store->Info().tiles, 2);
}

TEST(TileCacheTest, AnEntryPastItsFreshnessIsStaleUntilConfirmed) {
    testing_support::Sandbox sandbox;
    const fs::path folder = sandbox.Root() / "cache";
    Fill(*OpenCache(folder), Key("a"), "tile", {"\"e1\"", "Tue, 01 Jun 2021 00:00:00 GMT"});
    auto expired = OpenCache(folder, 1'000'000, 0);
    CacheClaim claim = expired->Claim(Key("a"));
    ASSERT_EQ(claim.GetState(), State::Stale);
    // What the conditional request names.
    EXPECT_EQ(claim.Record().validator.etag, "\"e1\"");
    EXPECT_EQ(claim.Record().validator.lastModified, "Tue, 01 Jun 2021 00:00:00 GMT");
    ASSERT_EQ(claim.Confirm(), std::nullopt);
    EXPECT_EQ(claim.GetState(), State::Fresh);
    claim.Release();
    EXPECT_EQ(OpenCache(folder, 1'000'000, 1)->Claim(Key("a")).GetState(), State::Fresh);

    // A new version replaces the entry; the old body goes with its record.
    CacheClaim again = expired->Claim(Key("a"));
    Put(sandbox.Root() / "new", "new tile");
    ASSERT_EQ(again.Stage((sandbox.Root() / "new").string(), Use::Kept, {"\"e2\"", ""}),
              std::nullopt);
    ASSERT_EQ(again.Publish(), std::nullopt);
    again.Release();
    CacheClaim now = expired->Claim(Key("a"));
    EXPECT_EQ(now.Record().validator.etag, "\"e2\"");
    ASSERT_EQ(now.Deliver((sandbox.Root() / "got").string(), Use::Kept), std::nullopt);
    EXPECT_EQ(Text(sandbox.Root() / "got"), "new tile");
    int bodies = 0;
    for (const auto& item : fs::directory_iterator(expired->TilesFolder()))
        bodies += item.path().extension() == ".tile";
    EXPECT_EQ(bodies, 1);
}

// A body changed on disk (a bad sector, an edit through a hard link) is never delivered: it is
// moved aside, and the entry is to be fetched again.
TEST(TileCacheTest, ADamagedEntryIsMovedAsideAndNotDelivered) {
    testing_support::Sandbox sandbox;
    const struct Case {
        const char* name;
        void (*damage)(const fs::path& body);
        State afterClaim;
        Use use = Use::ReadOnce;
    } cases[] = {
        {"a byte changed", [](const fs::path& b) { Put(b, std::string(1000, 'y')); }, State::Fresh},
        {"a byte changed, copied", [](const fs::path& b) { Put(b, std::string(1000, 'y')); },
         State::Fresh, Use::Kept},
        {"cut short", [](const fs::path& b) { fs::resize_file(b, 10); }, State::Missing},
        {"a link planted for it",
         [](const fs::path& b) {
             Put(b.parent_path().parent_path() / "elsewhere", std::string(1000, 'x'));
             fs::remove(b);
             fs::create_symlink(b.parent_path().parent_path() / "elsewhere", b);
         },
         State::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damage == cases[3].damage && !testing_support::CanMakeSymbolicLinks()) {
            std::printf("skipped '%s': no symbolic link can be made here (Wine makes none)\n",
                        c.name);
            continue;
        }
        const fs::path folder = sandbox.Root() / c.name;
        auto store = OpenCache(folder);
        Fill(*store, Key("a"), std::string(1000, 'x'));
        c.damage(BodyOf(*store, Key("a")));
        CacheClaim claim = store->Claim(Key("a"));
        EXPECT_EQ(claim.GetState(), c.afterClaim);
        if (claim.GetState() == State::Fresh) {
            const fs::path target = sandbox.Root() / (std::string(c.name) + ".tif");
            const auto problem = claim.Deliver(target.string(), c.use);
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find("damaged"), std::string::npos) << *problem;
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(claim.GetState(), State::Missing);
        }
        EXPECT_FALSE(fs::exists(BodyOf(*store, Key("a"))));
        EXPECT_FALSE(fs::is_empty(store->DamagedFolder()));
        EXPECT_EQ(store->Info().tiles, 0);
        EXPECT_EQ(Text(folder / "elsewhere").size(), c.damage == cases[3].damage ? 1000u : 0u);
    }
}

// Nothing in the store is written through a link: a record planted as a link is replaced, not
// followed; a tiles folder that is a link makes the store unusable rather than lead writes out.
TEST(TileCacheTest, LinksPlantedInTheStoreAreNeverWrittenThrough) {
    if (!testing_support::CanMakeSymbolicLinks())
        GTEST_SKIP() << "no symbolic link can be made here (Wine makes none)";
    testing_support::Sandbox sandbox;
    const fs::path folder = sandbox.Root() / "cache";
    auto store = OpenCache(folder);
    const fs::path target = sandbox.Root() / "victim";
    Put(target, "mine");
    fs::create_symlink(target, store->TilesFolder() / (TileCache::KeyName(Key("a")) + ".entry"));
    Fill(*store, Key("a"), "tile");
    EXPECT_EQ(Text(target), "mine");
    EXPECT_FALSE(fs::is_symlink(store->TilesFolder() / (TileCache::KeyName(Key("a")) + ".entry")));

    fs::create_symlink(target, store->TilesFolder() / (TileCache::KeyName(Key("b")) + ".lock"));
    EXPECT_EQ(store->Claim(Key("b")).GetState(), State::Failed);
    EXPECT_EQ(Text(target), "mine");

    const fs::path linked = sandbox.Root() / "linked";
    fs::create_directories(linked);
    fs::create_directories(sandbox.Root() / "real-tiles");
    fs::create_directory_symlink(sandbox.Root() / "real-tiles", linked / "tiles");
    std::string problem;
    EXPECT_FALSE(TileCache::Open({linked, 0, 30, cache::LinkMode::Copy}, problem));
    EXPECT_NE(problem.find("symbolic link"), std::string::npos) << problem;
}

// The other process of the kill test: it stages a tile and waits, holding the entry, until it
// is killed.
TEST(TileCacheChild, StagesAndWaits) {
    const char* folder = std::getenv("KESTRUNE_TEST_CACHE");
    if (!folder || !*folder)
        GTEST_SKIP() << "run by the kill test in a process of its own";
    auto store = OpenCache(folder);
    CacheClaim claim = store->Claim(Key("a"));
    const fs::path download = fs::path(folder).parent_path() / "child-download";
    Put(download, std::string(5000, 'n'));
    if (claim.Stage(download.string(), Use::Kept, {"\"n\"", ""}))
        std::_Exit(3);
    Put(std::getenv("KESTRUNE_TEST_READY"), "ready");
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(TileCacheTest, AFetchKilledWhileFillingLeavesNothingTakenForATile) {
    testing_support::Sandbox sandbox;
    const fs::path folder = sandbox.Root() / "cache";
    Fill(*OpenCache(folder), Key("a"), "old tile");
    const fs::path ready = sandbox.Root() / "ready";
    testing_support::SetEnvironment("KESTRUNE_TEST_CACHE", folder.string());
    testing_support::SetEnvironment("KESTRUNE_TEST_READY", ready.string());
    {
        testing_support::HelperProcess child(platform::ProgramPath(),
                                             {"--gtest_filter=TileCacheChild.StagesAndWaits"});
        testing_support::UnsetEnvironment("KESTRUNE_TEST_CACHE");
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(testing_support::WaitForFile(ready));
        // While it lives its half-made entry is its own: busy, and left alone by a clean-up.
        auto meanwhile = OpenCache(folder);
        EXPECT_EQ(meanwhile->Claim(Key("a")).GetState(), State::Busy);
        child.Kill();
    }
    // A body renamed in place just before a kill, with no record naming it, is a leftover too.
    Put(folder / "tiles" / (TileCache::KeyName(Key("a")) + "-0123456789abcdef.tile"), "orphan");
    auto store = OpenCache(folder);
    int files = 0;
    for (const auto& item : fs::directory_iterator(store->TilesFolder())) {
        const std::string name = item.path().filename().string();
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
        files += name.ends_with(".tile");
    }
    EXPECT_EQ(files, 1);
    CacheClaim claim = store->Claim(Key("a"));
    ASSERT_EQ(claim.GetState(), State::Fresh);
    ASSERT_EQ(claim.Deliver((sandbox.Root() / "got").string(), Use::Kept), std::nullopt);
    EXPECT_EQ(Text(sandbox.Root() / "got"), "old tile");
}

// How a tile reaches a project: a file that is only read may share the cache's file; one the
// project keeps is a file of its own unless hard links are asked for, and then the cached file
// is read-only. A cache on another file system always copies.
TEST(TileCacheTest, DeliveryLinksOnlyWhatIsReadOnceOrWhatTheUserAskedFor) {
    testing_support::Sandbox sandbox;
#ifdef _WIN32
    const fs::path shm;
    const bool otherDisk = false; // under Wine every folder lies on the one disk Z:
#else
    const fs::path shm = "/dev/shm";
    const bool otherDisk =
        fs::is_directory(shm) && StatOf(shm).st_dev != StatOf(sandbox.Root()).st_dev;
#endif
    const struct Case {
        const char* name;
        cache::LinkMode link;
        Use use;
        bool elsewhere; // the cache on another file system
        bool shared;    // the project's file is the cache's
    } cases[] = {
        {"kept, copied", cache::LinkMode::Copy, Use::Kept, false, false},
        {"kept, hard link asked for", cache::LinkMode::Hard, Use::Kept, false, true},
        {"read once", cache::LinkMode::Copy, Use::ReadOnce, false, true},
        {"read once from another disk", cache::LinkMode::Copy, Use::ReadOnce, true, false},
        {"hard link asked for, another disk", cache::LinkMode::Hard, Use::Kept, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.elsewhere && !otherDisk) {
            std::printf("skipped '%s': no other file system here\n", c.name);
            continue;
        }
        const fs::path folder =
            c.elsewhere ? shm / ("kestrune-test-" + std::to_string(platform::CurrentProcessId()))
                        : sandbox.Root() / c.name;
        auto store = OpenCache(folder, 1'000'000, 30, c.link);
        Fill(*store, Key("a"), "tile body");
        CacheClaim claim = store->Claim(Key("a"));
        const fs::path target = sandbox.Root() / (std::string(c.name) + ".tif");
        ASSERT_EQ(claim.Deliver(target.string(), c.use), std::nullopt);
        EXPECT_EQ(Text(target), "tile body");
        const fs::path body = BodyOf(*store, Key("a"));
        EXPECT_EQ(SameFile(target, body), c.shared);
        if (c.link == cache::LinkMode::Hard && c.shared) {
            EXPECT_TRUE(ReadOnly(body));
        }
        // A body the project shares, read-only or not, still goes when the cache is emptied;
        // the project's file stays as it was.
        claim.Release();
        EXPECT_EQ(store->Empty(), 0);
        EXPECT_FALSE(fs::exists(body));
        EXPECT_EQ(store->Info().tiles, 0);
        EXPECT_EQ(Text(target), "tile body");
        EXPECT_EQ(ReadOnly(target), c.link == cache::LinkMode::Hard && c.shared);
        if (c.elsewhere)
            fs::remove_all(folder);
    }
}

TEST(TileCacheTest, SizesAreReadAsDisksAreSold) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"20G", 20'000'000'000},
        {"20 GB", 20'000'000'000},
        {"1.5t", 1'500'000'000'000},
        {"500M", 500'000'000},
        {"4096", 4096},
        {"12kB", 12'000},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"-1G", std::nullopt},
        {"20 GiB", std::nullopt},
        {"20X", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache::ParseSize(c.text), c.bytes) << c.text;
    EXPECT_EQ(cache::SizeText(1'234'000'000), "1.2 GB");
    EXPECT_LE(cache::DefaultCap("/nonexistent/kestrune"), 20'000'000'000u);
}
