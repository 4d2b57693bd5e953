/*
 * Checks the JSON report of a run and the rules for putting it on disk. ReportJson turns an
 * outcome and a context into text, CheckReportPath judges a path beforehand, and WriteReport
 * writes through a temporary file beside the target. The last two return nullopt on success and an
 * error otherwise. The tests work on real files in a sandbox, because links, devices and leftover
 * temporaries are what the rules are about.
 */
#include "cli/Report.h"

#include "tests/support/ReportCheck.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using cli::ReportTarget;
using namespace download;

namespace {

// Builds the smallest outcome with a failed tile; the given reason is stored byte for byte, so a
// test can pass text that is not UTF-8.
FetchOutcome OutcomeWithAServiceMessage(const std::string& reason) {
    FetchOutcome outcome;
    outcome.area = {38, 39, -106, -105};
    outcome.dataType = Nlcd2021;
    outcome.source = "https://127.0.0.1:8443/wcs";
    TileResult tile;
    tile.plan.code = "N36W99";
    tile.plan.dataType = Nlcd2021;
    tile.plan.url = "https://127.0.0.1:8443/wcs?request=GetCoverage";
    tile.outcome = TileOutcome::TransferFailed;
    tile.reason = reason;
    tile.httpStatus = 400;
    tile.attempts = 1;
    outcome.tiles.push_back(tile);
    return outcome;
}

cli::ReportContext Context() {
    cli::ReportContext context;
    context.types = {Nlcd2021};
    context.outputDirectory = "/tiles";
    // One clock reading serves for both, so the run has no length and cannot end before it began.
    context.started = context.ended = std::chrono::system_clock::now();
    return context;
}

class ReportTest : public ::testing::Test {
protected:
    testing_support::Sandbox sandbox;
};

// A service that answers in Latin-1 must not make the report unreadable.
TEST_F(ReportTest, ALatin1MessageMakesAValidUtf8Report) {
    // In Latin-1 the byte F6 is a letter, but no UTF-8 sequence may contain it.
    const std::string json =
        cli::ReportJson(OutcomeWithAServiceMessage("Dienst gest\xf6rt"), Context());
    const fs::path path = sandbox.Root() / "report.json";
    ASSERT_EQ(cli::WriteReport(ReportTarget{path.string()}, json), std::nullopt);

    EXPECT_TRUE(testing_support::ReportIsValid(path));
    const nlohmann::json report = testing_support::LoadReport(path);
    // One bad byte becomes one replacement character of three bytes, and the letters on either
    // side survive.
    EXPECT_EQ(report["tiles"][0]["reason"], "Dienst gest\xef\xbf\xbdrt"); // U+FFFD
    EXPECT_EQ(report["schema"]["name"], "kestrune-report");
    EXPECT_EQ(report["schema"]["version"], 2);
}

TEST_F(ReportTest, AReportReplacesAFileButNeverALinkOrADevice) {
    const fs::path path = sandbox.Root() / "report.json";
    fixtures::WriteFileBytes(path, "old");
    EXPECT_EQ(cli::CheckReportPath(path.string()), std::nullopt);
    ASSERT_EQ(cli::WriteReport(ReportTarget{path.string()}, "{}\n"), std::nullopt);
    EXPECT_EQ(fixtures::ReadFileBytes(path), "{}\n");

    fixtures::WriteFileBytes(sandbox.Root() / "victim", "keep");
    // Comes after the checks on a plain file, so those still run where links cannot be made.
    if (!testing_support::CanMakeSymbolicLinks())
        GTEST_SKIP() << "no symbolic link can be made here (Wine has none)";
    fs::create_symlink(sandbox.Root() / "victim", sandbox.Root() / "link.json");
    // A link, a device and a directory: an existing target must be a regular file.
    for (const std::string& refused : {(sandbox.Root() / "link.json").string(),
                                       std::string("/dev/null"), sandbox.Root().string()})
        EXPECT_NE(cli::CheckReportPath(refused), std::nullopt) << refused;
    // WriteReport has to refuse the link by itself, not rely on an earlier CheckReportPath.
    EXPECT_NE(cli::WriteReport(ReportTarget{(sandbox.Root() / "link.json").string()}, "{}"),
              std::nullopt);
    EXPECT_EQ(fixtures::ReadFileBytes(sandbox.Root() / "victim"), "keep");
    // Renaming a finished file over the link would leave the victim intact but destroy the link,
    // so both are checked.
    EXPECT_TRUE(fs::is_symlink(sandbox.Root() / "link.json"));
}

// The temporary file is made new: a link planted under its name is not followed.
TEST_F(ReportTest, ALinkAtTheTemporaryNameIsNotFollowed) {
    if (!testing_support::CanMakeSymbolicLinks())
        GTEST_SKIP() << "no symbolic link can be made here (Wine has none)";
    const fs::path path = sandbox.Root() / "report.json";
    fixtures::WriteFileBytes(sandbox.Root() / "victim", "keep");
    // The temporary name is the report path, ".part-", the process id and a number, for example
    // report.json.part-4711-0. WriteReport runs in this process, so getpid gives the id it uses.
    // The write must succeed although this name is taken.
    fs::create_symlink(sandbox.Root() / "victim",
                       path.string() + ".part-" + std::to_string(::getpid()) + "-0");
    ASSERT_EQ(cli::WriteReport(ReportTarget{path.string()}, "{}\n"), std::nullopt);
    EXPECT_EQ(fixtures::ReadFileBytes(path), "{}\n");
    EXPECT_EQ(fixtures::ReadFileBytes(sandbox.Root() / "victim"), "keep");
}

} // namespace

namespace {

// A run killed as it wrote its report left the temporary beside it; the next run with that
// report removes it, and leaves a running one's and another report's alone.
TEST_F(ReportTest, WhatAKilledRunLeftOfItsReportGoesWithTheNextRun) {
    const fs::path path = sandbox.Root() / "report.json";
    // No process has an id this large: the one that made these is gone.
    const std::string gone = "2147483000";
    // The test's own id belongs to a process that is certainly alive.
    const std::string running = std::to_string(::getpid());
    // Only the first file has both a dead owner and this report's name; the other two each fail
    // one of these conditions and must stay.
    for (const std::string& name :
         {"report.json.part-" + gone + "-0", "report.json.part-" + running + "-1",
          "other.json.part-" + gone + "-0"})
        fixtures::WriteFileBytes(sandbox.Root() / name, "{\"tiles\": [");

    // The check of the path does the clearing, before any report is written.
    EXPECT_EQ(cli::CheckReportPath(path.string()), std::nullopt);
    EXPECT_FALSE(fs::exists(sandbox.Root() / ("report.json.part-" + gone + "-0")));
    EXPECT_TRUE(fs::exists(sandbox.Root() / ("report.json.part-" + running + "-1")));
    EXPECT_TRUE(fs::exists(sandbox.Root() / ("other.json.part-" + gone + "-0")));
}

} // namespace
