// A symbolic link planted at any name a fetch writes (the .part, its validator, the tile's lock)
// is never followed: the file it points to, outside the output directory, stays as it was, and
// the tile is fetched as if the link were not there.

#include "download/TileLock.h"
#include "tests/download/FetchHarness.h"
#include "tests/support/TestEnvironment.h"

#include <unistd.h>

using namespace download;
using namespace download_testing;

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LinkCase {
    const char* name;
    const char* linkAt;    // relative to the download's name
    bool validator;        // a validator file fit for resuming lies beside it
    const char* behaviour; // of the server
    friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
};

class PlantedLinkTest : public FetchTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLinkTest, NothingOutsideTheOutputDirectoryChanges) {
    if (!testing_support::CanMakeSymbolicLinks())
        GTEST_SKIP() << "no symbolic link can be made here (Wine has none)";
    const LinkCase& c = GetParam();
    const std::filesystem::path victim =
        std::filesystem::temp_directory_path() / ("kestrune-victim-" + std::to_string(::getpid()));
    std::ofstream(victim) << "precious";
    const std::string content = Serve("t.zip", 5000);
    server.SetBehaviour("/t.zip", std::string("etag=\"v1\"") + c.behaviour);
    if (c.validator)
        std::ofstream("t.zip.part.validator", std::ios::binary) << "\"v1\"\n";
    const std::string link = std::string(c.linkAt).replace(0, 1, "t.zip");
    std::filesystem::create_symlink(victim, link);
    dlg.AddJob(server.Url("/t.zip"), "t.zip", Srtm1);

    const FetchOutcome outcome = dlg.Fetch();

    EXPECT_EQ(ReadAll(victim), "precious");
    EXPECT_EQ(outcome.tiles.at(0).outcome, TileOutcome::Processed) << outcome.tiles[0].reason;
    EXPECT_EQ(dlg.workers.Seen().at("t.zip"), content);
    std::filesystem::remove(victim);
}

INSTANTIATE_TEST_SUITE_P(
    EveryName, PlantedLinkTest,
    ::testing::Values(LinkCase{"Part", "@.part", false, ""},
                      LinkCase{"PartToResume", "@.part", true, ""},
                      LinkCase{"Validator", "@.part.validator", false, ""},
                      // A first answer cut short keeps its validator for the retry.
                      LinkCase{"ValidatorOfARetry", "@.part.validator", false, "&cut=50&times=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lock file is opened with O_NOFOLLOW: a link there is no lock, and the tile's own files are
// made as ever.
TEST_F(FetchTest, ALinkPlantedAtTheLockIsNotFollowed) {
    if (!testing_support::CanMakeSymbolicLinks())
        GTEST_SKIP() << "no symbolic link can be made here (Wine has none)";
    const std::filesystem::path victim = std::filesystem::temp_directory_path() /
                                         ("kestrune-lock-victim-" + std::to_string(::getpid()));
    std::ofstream(victim) << "precious";
    Serve("t.zip", 5000);
    std::filesystem::create_symlink(victim, TileLock::LockName("t.zip"));
    dlg.AddJob(server.Url("/t.zip"), "t.zip", Srtm1);

    dlg.Fetch();

    EXPECT_EQ(ReadAll(victim), "precious");
    std::filesystem::remove(victim);
}

} // namespace
