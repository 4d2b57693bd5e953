/*
 * Starts kestrune-fetch as a child process and checks its exit status, standard output and
 * standard error. A test first prepares what the child will find, such as tiles on disk, stored
 * settings and the current directory, and then calls RunFetch, which waits for the end and returns
 * an Outcome. No run needs a server: each one lists a plan, prints help or the version, stops at a
 * bad argument, or finds its tiles already present.
 */
#include "cli/PlanListing.h"
#include "planning/PlanText.h"
#include "planning/TileSources.h"
#include "settings/SettingsStore.h"
#include "tests/integration/CliRunner.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Stays -1 until Wait has given a status, so an Outcome that was not filled in does not look
    // like success.
    int status = -1;
    std::string out, err;
};

// A missing or empty file gives an empty string; the failed insertion only sets a flag on the
// local stream.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs kestrune-fetch in the working directory with the sandbox's settings store.
Outcome RunFetch(const testing_support::Sandbox&, std::vector<std::string> args) {
    // The directory is read at each call, so a test that changes its current directory moves the
    // next run too. The sandbox parameter has no name because only its presence is required.
    integration::CliProcess process(std::move(args), fs::current_path());
    Outcome outcome;
    outcome.status = process.Wait();
    outcome.out = process.Out();
    outcome.err = process.Err();
    return outcome;
}

// Everything the settings store holds, to see that a run stored nothing.
std::string StoreText(const testing_support::Sandbox& sandbox) {
    // Paths are included with the contents, so a new file shows up even if it is empty.
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.ConfigHome()))
        if (entry.is_regular_file())
            text += entry.path().string() + "\n" + ReadFile(entry.path());
    return text;
}

class CliRunTest : public ::testing::Test {
protected:
    testing_support::Sandbox sandbox;
};

TEST_F(CliRunTest, ListPrintsThePlanInOrderThenTheCounts) {
    sandbox.MakeTileOnDisk("NLCD_2021/NLCD2021_N39W105");
    // NLCD tiles span 3 degrees and are named by their south-west corner. Latitudes 37.2 to 40.5
    // touch the rows N36 and N39, longitudes -105.5 to -101.1 the columns W108, W105 and W102,
    // which makes 6 tiles.
    const Outcome r =
        RunFetch(sandbox, {"--south=37.2", "--north=40.5", "--west=-105.5", "--east=-101.1",
                           "--type=nlcd2021", "--list", "--source=https://127.0.0.1:8443/n/"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Fields are separated by tabs: code, URL, file name, and "present" only for a tile on disk.
    // The order is west to east, and south before north within a column. The size covers just the
    // 5 tiles to fetch, at 30 MB each.
    EXPECT_EQ(r.out,
              "N36W108\thttps://127.0.0.1:8443/n/NLCD2021_N36W108.ZIP\tNLCD2021_N36W108.ZIP\n"
              "N39W108\thttps://127.0.0.1:8443/n/NLCD2021_N39W108.ZIP\tNLCD2021_N39W108.ZIP\n"
              "N36W105\thttps://127.0.0.1:8443/n/NLCD2021_N36W105.ZIP\tNLCD2021_N36W105.ZIP\n"
              "N39W105\thttps://127.0.0.1:8443/n/NLCD2021_N39W105.ZIP\tNLCD2021_N39W105.ZIP"
              "\tpresent\n"
              "N36W102\thttps://127.0.0.1:8443/n/NLCD2021_N36W102.ZIP\tNLCD2021_N36W102.ZIP\n"
              "N39W102\thttps://127.0.0.1:8443/n/NLCD2021_N39W102.ZIP\tNLCD2021_N39W102.ZIP\n"
              "6 tiles planned: 1 present, 5 to fetch, about 150 MB\n");
    EXPECT_EQ(r.err, "");
}

// The estimate in the plan line: NED 1/3" tiles add up to gigabytes, a coverage service's NLCD
// tiles are larger than the ZIPs, and a size just under 1 GB is not shown as "1000 MB".
TEST_F(CliRunTest, ListGivesTheEstimatedDownloadInAll) {
    // The totals are tile count times a size per tile: 6 at 300 MB for ned13, 3 at 100 MB for NLCD
    // from a coverage service, 6 at 3 MB for cop90. The first and last boxes cross 2 rows and 3
    // columns of one-degree tiles.
    const struct {
        std::vector<std::string> args;
        std::string counts;
    } cases[] = {
        {{"--type=ned13", "--source=https://127.0.0.1:8443/n/", "--south=38.5", "--north=39.5",
          "--west=-105.5", "--east=-103.5"},
         "6 tiles planned: 0 present, 6 to fetch, about 1.8 GB\n"},
        {{"--type=nlcd2021", "--source=https://127.0.0.1:8443/geoserver/wcs", "--south=37",
          "--north=38", "--west=-104", "--east=-98"},
         "3 tiles planned: 0 present, 3 to fetch, about 300 MB\n"},
        {{"--type=cop90", "--source=https://127.0.0.1:8443/c/", "--south=38.5", "--north=39.5",
          "--west=-105.5", "--east=-103.5"},
         "6 tiles planned: 0 present, 6 to fetch, about 18 MB\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--list");
        const Outcome r = RunFetch(sandbox, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Starting at size - 2 skips the newline that ends the output and finds the one before the
        // last line. For "a\nb\n" the search starts at 2, finds 1, and substr(2) gives "b\n". With
        // a single line rfind returns npos, and npos + 1 is 0, which takes the whole text.
        const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
        EXPECT_EQ(r.out.substr(last + 1), c.counts) << r.out;
    }
    EXPECT_EQ(planning::ApproximateSize(999'400'000), "999 MB");
    // 999.7 would round to 1000 MB, so the unit changes; 999.4 rounds down and stays in MB.
    EXPECT_EQ(planning::ApproximateSize(999'700'000), "1.0 GB");
}

TEST_F(CliRunTest, OutputDirectoryIsMadeAndTheStoredOneIsNeitherUsedNorChanged) {
    const fs::path stored = sandbox.MakeDirectory("stored");
    // This tile lies in the stored directory, so the first run would list it as present if it
    // looked there.
    sandbox.MakeTileOnDisk("stored/SRTM/N38W105.hgt");
    settings::WriteSetting(settings::kKey, settings::kDirectoryName, stored.string());
    settings::WriteSetting(settings::kKey, planning::kSrtmSourceName, "https://m.example/s/");
    settings::WriteSetting(settings::kKey, settings::kUseProxyName, "false");
    const std::string storedBefore = StoreText(sandbox);
    // Guards the comparison at the end: two empty texts would be equal and prove nothing.
    ASSERT_NE(storedBefore, "");

    // Relative to where the program was started, not to the stored directory.
    Outcome r = RunFetch(sandbox, {"--south=38", "--north=39", "--west=-105", "--east=-104",
                                   "--list", "--output", "new/tiles", "--no-proxy"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The folder and its parent are made even though --list fetches nothing.
    EXPECT_TRUE(fs::is_directory(sandbox.Root() / "new/tiles"));
    EXPECT_FALSE(fs::exists(stored / "new"));
    // The URL shows that the stored source is still used; only the stored directory is ignored.
    // Bounds on whole degrees touch the neighbouring tiles without adding them, so one tile is
    // planned.
    EXPECT_EQ(r.out, "N38W105\thttps://m.example/s/N38W105.SRTMGL1.hgt.zip\t"
                     "N38W105.SRTMGL1.hgt.zip\n"
                     "1 tile planned: 0 present, 1 to fetch, about 10 MB\n");

    // Without --output the current directory is used.
    fs::current_path(stored);
    r = RunFetch(sandbox, {"--south=38", "--north=39", "--west=-105", "--east=-104", "--list",
                           "--proxy=127.0.0.1:3128"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The tile made above is now found under the current directory. With nothing left to fetch,
    // the plan line gives no size.
    EXPECT_NE(r.out.find("\tpresent\n1 tile planned: 1 present, 0 to fetch\n"), std::string::npos)
        << r.out;

    // Both runs were given proxy options and one an output directory; none of these may reach the
    // store.
    EXPECT_EQ(StoreText(sandbox), storedBefore);
}

TEST_F(CliRunTest, RejectedBoxAndUsageErrorsExitWithTwo) {
    // "5" and "5.0" differ as text but are equal as numbers, so the bounds must be compared by
    // value.
    Outcome r = RunFetch(sandbox, {"--south=5", "--north=5.0", "--west=1", "--east=2", "--list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Latitude or longitude values must not be equal."), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");

    // A coverage service is an NLCD source only, whichever order the options come in.
    r = RunFetch(sandbox, {"--source=https://m.test/wcs", "--south=1", "--north=2", "--west=1",
                           "--east=2", "--type=srtm1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("option '--source' must end with /"), std::string::npos) << r.err;

    r = RunFetch(sandbox, {"--south=x", "--north=2", "--west=1", "--east=2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestrune-fetch: option '--south' needs a number, not 'x'\n"
                     "Try 'kestrune-fetch --help' for more information.\n");

    // Hexadecimal is no way to write degrees, though strtod reads "0x23" as 35.
    for (const char* hex : {"0x23", "-0X1p3", "0x0"}) {
        r = RunFetch(sandbox, {std::string("--north=") + hex, "--south=2", "--west=1", "--east=2"});
        EXPECT_EQ(r.status, 2) << hex;
        EXPECT_NE(r.err.find(std::string("option '--north' needs a number, not '") + hex + "'"),
                  std::string::npos)
            << r.err;
    }

    // A file where the output folder should be.
    std::ofstream("a-file") << "x";
    r = RunFetch(sandbox, {"--north=2", "--south=1", "--west=1", "--east=2", "--output=a-file"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("option '--output' names a file, not a folder"), std::string::npos)
        << r.err;

#ifndef _WIN32 // Windows has no FIFO in its file system
    // A FIFO as the CA file ends with a message at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo("ca.fifo", 0600), 0);
    // Nothing opens the other end, so an ordinary blocking open in the child would keep RunFetch
    // in Wait for good.
    r = RunFetch(sandbox,
                 {"--north=2", "--south=1", "--west=1", "--east=2", "--ca-file=ca.fifo", "--list"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read the CA file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
#endif
}

TEST_F(CliRunTest, HelpAndVersion) {
    Outcome r = RunFetch(sandbox, {"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind from position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(r.out.rfind("Usage: kestrune-fetch ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--list"), std::string::npos);
    r = RunFetch(sandbox, {"--version"});
    EXPECT_EQ(r.status, 0);
    // The version is written out here, so a new version number needs this line changed as well.
    EXPECT_EQ(r.out, "kestrune-fetch (Kestrune) 1.0.1.7\n");
}

// Every tile is on disk, so the run transfers nothing.
TEST_F(CliRunTest, APlanWithEveryTileOnDiskPrintsItsCountsAndEnds) {
    // These names give the north-west corner, unlike the NLCD ones: n39w106 covers latitudes 38 to
    // 39 and longitudes -106 to -105. Together the two files fill the box asked for below.
    sandbox.MakeTileOnDisk("NED_13/USGS_13_n39w106");
    sandbox.MakeTileOnDisk("NED_13/USGS_13_n39w105");
    const Outcome r = RunFetch(sandbox, {"--south=38", "--north=39", "--west=-106", "--east=-104",
                                         "--type=ned13", "--source=https://127.0.0.1:9/"});
    EXPECT_EQ(r.status, 0) << r.err;
    // "Processed" counts the maps handled in this run, hence 0, while the last line counts the
    // whole plan, including tiles that were there before.
    EXPECT_EQ(r.out, "2 tiles planned: 2 present, 0 to fetch\n"
                     "These 2 maps have already been downloaded.\n"
                     "Processed 0 maps ...... Processing complete.\n"
                     "2 tiles: 2 present\n");
}

} // namespace
