// kestrune-fetch when it is not alone: two fetches into one output directory at once, and the
// fetch after a crash (kill -9) with what the crash left behind.

#include "tests/integration/CliRunner.h"
#include "tests/integration/FetchScenario.h"

#include "download/FetchPresence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

using namespace integration;
using namespace std::chrono_literals;

namespace {

class SharedDirectoryTest : public ::testing::Test {
protected:
    SharedDirectoryTest() : tiles(sandbox) {}

    // Run in `folder` (below the sandbox), writing tiles to `output` (relative to the sandbox).
    std::vector<std::string> Args(const char* type, const Box& box, const std::string& output,
                                  const std::string& up = "") const {
        return {std::string("--north=") + box.north,
                std::string("--south=") + box.south,
                std::string("--west=") + box.west,
                std::string("--east=") + box.east,
                std::string("--type=") + type,
                "--output=" + up + output,
                "--source=" + tiles.Source(),
                "--ca-file=" + up + "server/ca.pem",
                "--quiet"};
    }

    // Every file below `folder` and its bytes, by relative path.
    static std::map<std::string, std::string> Contents(const std::filesystem::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), folder).string()] =
                    fixtures::ReadFileBytes(entry.path());
        return files;
    }

    // Hidden names (locks, temporaries) and downloads left in `folder` and below.
    static std::vector<std::string> Leftovers(const std::filesystem::path& folder) {
        const std::vector<std::string> downloads = LeftoverDownloads(folder);
        std::set<std::string> left(downloads.begin(), downloads.end());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().filename().string()[0] == '.')
                left.insert(std::filesystem::relative(entry.path(), folder).string());
        return {left.begin(), left.end()};
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
};

// Two boxes of six and nine SRTM tiles that share four, fetched at the same time into one
// directory: every tile arrives once and whole, byte for byte what one fetch of both boxes
// makes, and neither fetch deletes what the other made.
TEST_F(SharedDirectoryTest, TwoFetchesIntoOneDirectoryLoseNoTile) {
    const Box first{"40", "38", "-106", "-103"};
    const Box second{"41", "38", "-105", "-102"};
    tiles.ServeAll(Srtm1, tiles.Tiles(Srtm1, first));
    tiles.ServeAll(Srtm1, tiles.Tiles(Srtm1, second));
    // Slow enough that the two fetches overlap on the shared tiles.
    tiles.server.SetBehaviour("*", "delay=0.3");
    sandbox.MakeDirectory("a");
    sandbox.MakeDirectory("b");

    CliProcess a(Args("srtm1", first, "out", "../"), sandbox.Root() / "a");
    CliProcess b(Args("srtm1", second, "out", "../"), sandbox.Root() / "b");
    EXPECT_EQ(a.Wait(), 0) << a.Out() << a.Err();
    EXPECT_EQ(b.Wait(), 0) << b.Out() << b.Err();

    tiles.server.SetBehaviour("*", "");
    CliProcess one(Args("srtm1", first, "ref"), sandbox.Root());
    ASSERT_EQ(one.Wait(), 0) << one.Err();
    CliProcess other(Args("srtm1", second, "ref"), sandbox.Root());
    ASSERT_EQ(other.Wait(), 0) << other.Err();

    const auto shared = Contents(sandbox.Root() / "out");
    const auto reference = Contents(sandbox.Root() / "ref");
    EXPECT_EQ(shared.size(), 11u);
    EXPECT_TRUE(shared == reference);
    EXPECT_EQ(Leftovers(sandbox.Root() / "out"), std::vector<std::string>{});
}

// The launcher that runs a fetch in a PID namespace of its own, as a container sharing the
// folder would, where the other fetch's process ids mean nothing; empty when this machine
// cannot make one (not root, no user namespaces).
std::vector<std::string> OwnPidNamespace() {
    const std::vector<std::string> launcher{"/usr/bin/unshare", "--pid", "--fork", "--kill-child",
                                            "--"};
    const int status =
        std::system("/usr/bin/unshare --pid --fork --kill-child -- true 2>/dev/null");
    return status == 0 ? launcher : std::vector<std::string>{};
}

// Two fetches of NED tiles (whose conversions make temporaries) into one folder, each in a PID
// namespace of its own, and a live fetch's temporary there: neither fetch takes the other's
// files for abandoned, every tile arrives, and the live fetch's temporary stays.
TEST_F(SharedDirectoryTest, FetchesInTwoPidNamespacesKeepEveryTile) {
    const std::vector<std::string> launcher = OwnPidNamespace();
    if (launcher.empty())
        GTEST_SKIP() << "no PID namespace can be made here";
    const Box first{"41", "39", "-106", "-104"};
    const Box second{"41", "39", "-105", "-103"};
    tiles.ServeAll(Ned1, tiles.Tiles(Ned1, first));
    tiles.ServeAll(Ned1, tiles.Tiles(Ned1, second));
    tiles.server.SetBehaviour("*", "delay=0.2");
    const std::filesystem::path out = sandbox.Root() / "out";
    std::filesystem::create_directories(out / "NED_1");
    // This process is a fetch at work: it is in the folder, with a temporary of its own whose
    // process id the namespaces below cannot see.
    const download::FetchPresence live(out.string());
    const std::string own = ".kestrune-" + std::to_string(::getpid()) + "-00000000000000ef.part";
    std::ofstream(out / "NED_1" / own) << "in use";
    sandbox.MakeDirectory("a");
    sandbox.MakeDirectory("b");

    CliProcess a(Args("ned1", first, "out", "../"), sandbox.Root() / "a", false, launcher);
    CliProcess b(Args("ned1", second, "out", "../"), sandbox.Root() / "b", false, launcher);
    EXPECT_EQ(a.Wait(), 0) << a.Out() << a.Err();
    EXPECT_EQ(b.Wait(), 0) << b.Out() << b.Err();

    for (const Box& box : {first, second})
        for (const planning::PlannedTile& tile : tiles.Tiles(Ned1, box))
            EXPECT_TRUE(std::filesystem::exists(out / tile.resultPath)) << tile.resultPath;
    EXPECT_TRUE(std::filesystem::exists(out / "NED_1" / own));
}

pid_t DeadProcess() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// A fetch killed in the middle of a transfer, with what earlier crashes left besides: the next
// fetch completes, resumes nothing it cannot trust, and leaves no temporary behind but the
// ones of a process that still runs.
TEST_F(SharedDirectoryTest, AFetchAfterKillMinus9IsCompleteAndLeavesNoTemporary) {
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    ASSERT_EQ(planned.size(), 2u);
    tiles.ServeAll(Ned1, planned);
    const std::filesystem::path out = sandbox.Root() / "out";
    // The second tile is on disk from an earlier fetch.
    const Box secondOnly{"40", "39", "-105", "-104"};
    CliProcess earlier(Args("ned1", secondOnly, "out"), sandbox.Root());
    ASSERT_EQ(earlier.Wait(), 0) << earlier.Err();
    ASSERT_TRUE(std::filesystem::exists(out / planned[1].resultPath));

    // The first tile's answer stops half way and stays open: the fetch is killed then.
    tiles.server.SetBehaviour(tiles.PathOf(planned[0]), "cut=50&stall=30&times=1");
    CliProcess killed(Args("ned1", box, "out"), sandbox.Root());
    for (int i = 0; i < 100 && tiles.server.RequestsFor(tiles.PathOf(planned[0])).empty(); ++i)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(500ms);
    killed.Kill();
    EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(std::filesystem::exists(out / (planned[0].fileName + ".part")));

    // What other crashes leave: temporaries of a dead process, a live process's own, and the
    // download of a tile that was published before its download could be deleted.
    const std::string dead = std::to_string(DeadProcess());
    const std::string live = std::to_string(::getpid());
    std::ofstream(out / (".kestrune-" + dead + "-00000000000000ab.part")) << "half";
    std::filesystem::create_directories(
        out / (".tile.kestrune-" + dead + "-00000000000000cd.part") / "inner");
    std::ofstream(out / (".kestrune-" + live + "-00000000000000ef.part")) << "in use";
    std::ofstream(out / planned[1].fileName) << "a download already processed";

    CliProcess rerun(Args("ned1", box, "out"), sandbox.Root());
    ASSERT_EQ(rerun.Wait(), 0) << rerun.Out() << rerun.Err();

    EXPECT_TRUE(std::filesystem::exists(out / planned[0].resultPath));
    EXPECT_EQ(Leftovers(out),
              std::vector<std::string>{".kestrune-" + live + "-00000000000000ef.part"});
}

} // namespace
