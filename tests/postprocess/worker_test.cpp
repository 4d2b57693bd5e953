/*
 * Feeds the post-processing worker downloads built on the spot, whole or damaged, and checks its
 * report against what is on disk. A test writes an archive or raster under the download's name,
 * calls RunWorker with the data type, then compares the reason and result paths with the folder's
 * contents. All paths but the one for planted links are relative, so download, products and
 * temporaries share the current directory. Listing() is compared as an exact set in many tests, so
 * a leftover download or stray file fails them too. The last test starts the worker on a thread
 * and waits for its message.
 */
#include "postprocess/Worker.h"

#include "postprocess/TemporaryPaths.h"

#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using fixtures::ZipEntry;
using postprocess_testing::PostprocessTest;

namespace {

class WorkerTest : public PostprocessTest {
protected:
    // Names a failed run must not leave: anything under a temporary name.
    bool AnyTemporaryLeft() const {
        // Listing() gives paths relative to the output directory, so the mark is searched for
        // anywhere in the name: a temporary inside a product folder counts as well as one at the
        // top.
        for (const std::string& name : Listing())
            if (name.find(".kestrune-") != std::string::npos)
                return true;
        return false;
    }
};

// Cuts text at each CR LF and drops the separators. "a\r\nb\r\n" gives a and b and ends with start
// at 6, its size; "a\r\nb" gives only a, ends with start at 3 of 4, and fails the check below. A
// lone LF stays inside its line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // end needs no initial value because the condition assigns it before the body reads it. The
    // step of 2 passes both characters of the separator.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which this function's return
    // type does not allow.
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

TEST_F(WorkerTest, AnSrtmArchiveLeavesExactlyItsHgt) {
    const std::string hgt = fixtures::MakeSrtmArchive("N45W123.SRTMGL1.hgt.zip", "N45W123");
    const WorkerReport report = RunWorker("N45W123.SRTMGL1.hgt.zip", Srtm1);
    EXPECT_TRUE(report.succeeded) << report.reason;
    EXPECT_EQ(report.resultPaths, std::vector<std::string>{"SRTM/N45W123.hgt"});
    // The archive is missing from this set, so the worker must have deleted the download as well
    // as unpacked it.
    EXPECT_EQ(Listing(), (std::set<std::string>{"SRTM/", "SRTM/N45W123.hgt"}));
    EXPECT_EQ(fixtures::ReadFileBytes("SRTM/N45W123.hgt"), hgt);
}

// Only the planned tile's entry is taken: another tile's .hgt in the archive would overwrite
// that tile on disk.
TEST_F(WorkerTest, AnSrtmArchiveYieldsOnlyThePlannedTilesEntry) {
    fs::create_directories("SRTM");
    // The neighbour on disk is filled with m and the archive's entry of that name with x, so the
    // last check can tell an untouched file from an overwritten one.
    fixtures::WriteFileBytes("SRTM/N46W123.hgt", std::string(8, 'm'));
    // 61 x 61 samples of 2 bytes, 7442 bytes: a square grid, far smaller than a real tile. The
    // neighbour's 8 bytes are also square (2 x 2 x 2), so shape alone would not rule that entry
    // out.
    const std::string hgt(61 * 61 * 2, 'h');
    // The wanted entry comes last, in a subfolder and with its extension in capitals. It must be
    // found all the same and written under the planned name, straight into SRTM.
    fixtures::MakeZip("N45W123.SRTMGL1.hgt.zip",
                      {fixtures::Entry("N46W123.hgt", std::string(8, 'x')),
                       fixtures::Entry("readme.txt", "x"),
                       fixtures::Entry("sub/N45W123.HGT", hgt)});
    const WorkerReport report = RunWorker("N45W123.SRTMGL1.hgt.zip", Srtm1);
    EXPECT_TRUE(report.succeeded) << report.reason;
    EXPECT_EQ(Listing(), (std::set<std::string>{"SRTM/", "SRTM/N45W123.hgt", "SRTM/N46W123.hgt"}));
    EXPECT_EQ(fixtures::ReadFileBytes("SRTM/N45W123.hgt"), hgt);
    EXPECT_EQ(fixtures::ReadFileBytes("SRTM/N46W123.hgt"), std::string(8, 'm'));
}

// A tile's .hgt of no tile's shape (a cut-short entry, some other file of that name) is not
// published: it would count as present for ever.
TEST_F(WorkerTest, AnSrtmEntryOfNoTilesShapeIsNotPublished) {
    // Seven bytes short of 7442 leaves 7435, an odd number, which cannot even be a whole count of
    // 16-bit samples.
    fixtures::MakeZip("N45W123.SRTMGL1.hgt.zip",
                      {fixtures::Entry("N45W123.hgt", std::string(61 * 61 * 2 - 7, 'h'))});
    const WorkerReport report = RunWorker("N45W123.SRTMGL1.hgt.zip", Srtm1);
    EXPECT_FALSE(report.succeeded);
    EXPECT_EQ(report.reason,
              "not a tile: N45W123.hgt: 7435 bytes, not a square grid of 16-bit samples");
    EXPECT_FALSE(fs::exists("SRTM/N45W123.hgt"));
}

// The folder a tile goes into cannot be made (a file is in the way): the reason says why, and
// the folder's maker leaves errno naming the real cause, never "success".
TEST_F(WorkerTest, ATileFolderThatCannotBeMadeNamesTheCause) {
    fixtures::WriteFileBytes("NLCD_2021", "a file where the folder goes");
    fixtures::MakeNlcdArchive("NLCD2021_N45W123.ZIP", "NLCD2021_N45W123");
    const WorkerReport report = RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);
    EXPECT_FALSE(report.succeeded);
    EXPECT_EQ(report.reason, "NLCD_2021 is not a folder");

    postprocess_detail::BuildingDirectory building;
    // Cleared first, so that a value left by an earlier call cannot pass the check. errno has to
    // be read right after Create, before another call changes it.
    errno = 0;
    // The path runs through NLCD_2021, which is a regular file here, so the system's answer is
    // ENOTDIR and not a missing folder.
    EXPECT_FALSE(building.Create("NLCD_2021/NLCD2021_N45W123/inner"));
    EXPECT_EQ(errno, ENOTDIR);
}

// What the server called its body reaches the terminal, the window and the report escaped.
TEST_F(WorkerTest, TheServersContentTypeIsQuotedEscaped) {
    // The body has to fail as a ZIP, because it is the reason for that failure that quotes the
    // content type.
    fixtures::WriteFileBytes("N45W123.SRTMGL1.hgt.zip", "<html/>");
    const WorkerReport report =
        RunWorker("N45W123.SRTMGL1.hgt.zip", Srtm1, "text/html\x1b[2J\x1b]0;x\x07");
    // Each control byte becomes four visible characters with capital hex digits: 0x1B turns into
    // \x1B and 0x07 into \x07. Printable characters such as [2J pass unchanged.
    EXPECT_EQ(report.reason, "not a ZIP archive (the server sent text/html\\x1B[2J\\x1B]0;x\\x07)");
}

// A link planted at a product's folder or at a tile's folder is not followed: the folder it
// points to, outside the output directory, stays as it was.
TEST_F(WorkerTest, ALinkedFolderIsNotFollowed) {
    if (!testing_support::CanMakeSymbolicLinks())
        GTEST_SKIP() << "no symbolic link can be made here (Wine has none)";
    // The process id keeps test programs that run at the same time out of each other's folder.
    const fs::path outside =
        fs::temp_directory_path() / ("kestrune-outside-" + std::to_string(::getpid()));
    fs::create_directories(outside);
    fs::create_symlink(outside, "SRTM");
    fixtures::MakeSrtmArchive("N45W123.SRTMGL1.hgt.zip", "N45W123");
    WorkerReport report = RunWorker("N45W123.SRTMGL1.hgt.zip", Srtm1);
    EXPECT_FALSE(report.succeeded);
    EXPECT_EQ(report.reason, "SRTM is a symbolic link, which is not followed");

    // The second half puts the link one level deeper: the product's folder is real, and only the
    // tile's folder inside it points outside.
    fs::create_directories("NLCD_2021");
    fs::create_symlink(outside, "NLCD_2021/NLCD2021_N45W123");
    fixtures::MakeNlcdArchive("NLCD2021_N45W123.ZIP", "NLCD2021_N45W123");
    report = RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);
    EXPECT_FALSE(report.succeeded);
    EXPECT_EQ(report.reason,
              "NLCD_2021/NLCD2021_N45W123 is a symbolic link, which is not followed");
    // Checked once, after both runs, so it covers both links. The checks before it are EXPECTs, so
    // the folder is removed even when one fails.
    EXPECT_TRUE(fs::is_empty(outside));
    fs::remove_all(outside);
}

TEST_F(WorkerTest, AnNlcdArchiveBecomesItsTileFolder) {
    const auto files = fixtures::MakeNlcdArchive("NLCD2021_N45W93.ZIP", "NLCD2021_N45W93");
    RunWorker("NLCD2021_N45W93.ZIP", Nlcd2021);
    // The set starts with the three folders, which Listing() marks with a trailing slash; the loop
    // adds each file of the archive.
    std::set<std::string> expected{"NLCD_2021/", "NLCD_2021/NLCD2021_N45W93/",
                                   "NLCD_2021/NLCD2021_N45W93/metadata/"};
    for (const auto& [name, bytes] : files) {
        expected.insert("NLCD_2021/NLCD2021_N45W93/" + name);
        EXPECT_EQ(fixtures::ReadFileBytes("NLCD_2021/NLCD2021_N45W93/" + name), bytes) << name;
    }
    EXPECT_EQ(Listing(), expected);
}

// A raster of the tile n46w123: 36 cells of 1/36 degree from 123 W, 46 N.
fixtures::NedOptions TileOptions() {
    fixtures::NedOptions options;
    // 36 cells of 1/36 make one degree, so the raster spans 123 to 122 W and 45 to 46 N. With the
    // default cell size it would cover only a hundredth of a degree, which the last row of damaged
    // downloads relies on.
    options.cellSize = 1.0 / 36;
    return options;
}

TEST_F(WorkerTest, ANedGeoTiffBecomesGridFloatWithASevenLineHeader) {
    fixtures::MakeNedGeoTiff("USGS_1_n46w123.tif", TileOptions());
    const WorkerReport report = RunWorker("USGS_1_n46w123.tif", Ned1);
    EXPECT_TRUE(report.succeeded) << report.reason;
    // Every file of the tile folder, the exact grid and the projection included.
    std::vector<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator("NED_1/USGS_1_n46w123"))
        onDisk.push_back("NED_1/USGS_1_n46w123/" + entry.path().filename().string());
    // A directory iterator promises no order. The comparison below is ordered, so the report has
    // to list its paths sorted.
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(report.resultPaths, onDisk);
    // The comparison above would also pass if a file were missing from both sides, so the four
    // that matter are named here.
    for (const char* extension : {".flt", ".hdr", ".vrt", ".prj"})
        EXPECT_NE(std::find(onDisk.begin(), onDisk.end(),
                            std::string("NED_1/USGS_1_n46w123/USGS_1_n46w123") + extension),
                  onDisk.end())
            << extension;
    const fs::path tile = "NED_1/USGS_1_n46w123";
    // One 4-byte float for each cell: 36 x 36 x 4 = 5184 bytes, with no header in the file.
    EXPECT_EQ(fs::file_size(tile / "USGS_1_n46w123.flt"), 36u * 36u * 4u);
    const auto lines = SplitLines(fixtures::ReadFileBytes(tile / "USGS_1_n46w123.hdr"));
    // The corner is the raster's south-west corner, -123 and 45, moved half a cell (1/72 =
    // 0.0138888889) west and north. The fractional numbers carry twelve significant digits.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"nrows 36", "ncols 36", "xllcorner -123.013888889",
                                        "yllcorner 45.0138888889", "cellsize 0.0277777777778",
                                        "nodata -999999", "byteorder I"}));
}

// USGS tiles reach six cells past each edge of their degree: still the tile's own raster.
TEST_F(WorkerTest, ANedTileWithTheUsgsOverlapIsAccepted) {
    fixtures::NedOptions options = TileOptions();
    // Six more cells on each side make 48. West and north move out by 6/36, so the raster spans
    // 123.1667 to 121.8333 W and 44.8333 to 46.1667 N.
    options.width = options.height = 36 + 12;
    options.west = -123 - 6.0 / 36;
    options.north = 46 + 6.0 / 36;
    fixtures::MakeNedGeoTiff("USGS_1_n46w123.tif", options);
    const WorkerReport report = RunWorker("USGS_1_n46w123.tif", Ned1);
    EXPECT_TRUE(report.succeeded) << report.reason;
}

TEST_F(WorkerTest, AnUnknownDataTypeOnlyDeletesTheDownload) {
    fixtures::WriteFileBytes("mystery.bin", "bytes");
    EXPECT_FALSE(RunWorker("mystery.bin", static_cast<DataType>(3)).succeeded);
    // An empty set means that the download is gone and that no product folder was made for it.
    EXPECT_EQ(Listing(), std::set<std::string>{});
}

// Each damage fails the tile with a reason that names it, and leaves nothing a later fetch would
// take for the tile.
TEST_F(WorkerTest, DamagedDownloadsFailWithTheirReasonAndLeaveNoTile) {
    const std::string hgtZip = "N45W123.SRTMGL1.hgt.zip", hgt = "SRTM/N45W123.hgt";
    const std::string nlcdZip = "NLCD2021_N45W123.ZIP", nlcd = "NLCD_2021/NLCD2021_N45W123";
    const std::string tif = "USGS_1_n46w123.tif", ned = "NED_1/USGS_1_n46w123";
    // Wraps a maker so that the archive is first built whole, then cut. The returned closure
    // outlives this call's parameters, hence the capture by copy.
    auto truncated = [](const std::string& archive, auto make) {
        return [=] {
            make();
            const std::string whole = fixtures::ReadFileBytes(archive);
            // A ZIP keeps its directory of entries at the end, so dropping the last third removes
            // it. That is why these rows expect "not a ZIP archive" and not a damaged entry.
            fixtures::WriteFileBytes(archive, whole.substr(0, whole.size() * 2 / 3));
        };
    };
    auto encrypted = [](const std::string& archive) {
        return [=] {
            fs::create_directories("plain/metadata");
            fixtures::WriteFileBytes("plain/tile.bin", std::string(5000, 'x'));
            fixtures::WriteFileBytes("plain/metadata/a.xml", "<a/>");
            fixtures::MakeZipWithInfoZip(archive, "plain", "secret");
            // The sources are needed only to build the archive; left behind, they would lie in the
            // output directory during the run.
            fs::remove_all("plain");
        };
    };
    // The sound entry comes before the bad one, so the failure may strike after something has been
    // unpacked. The 3000 bytes are 1500 samples, not a square, so the SRTM row also shows that the
    // CRC error is reported ahead of the shape.
    auto oneBadItem = [](const std::string& archive, const std::string& item) {
        return [=] {
            ZipEntry good = fixtures::Entry("good.txt", "fine");
            ZipEntry bad = fixtures::Entry(item, std::string(3000, 'z'));
            bad.corruptCrc = true;
            fixtures::MakeZip(archive, {good, bad});
        };
    };
    struct Row {
        const char* what;
        std::string download;
        DataType type;
        // Runs in the loop just before its row's worker, not while the table is built, since
        // several rows write the same download name.
        std::function<void()> make;
        std::string tile; // what the planner tests for
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"SRTM truncated", hgtZip, Srtm1,
         truncated(hgtZip, [&] { fixtures::MakeSrtmArchive(hgtZip, "N45W123"); }), hgt,
         "not a ZIP archive (the server sent text/html)"},
        {"SRTM CRC mismatch", hgtZip, Srtm1, oneBadItem(hgtZip, "N45W123.hgt"), hgt,
         "CRC error in N45W123.hgt"},
        // Only the tile's own entry is read, and this archive has none.
        {"SRTM encrypted", hgtZip, Srtm1, encrypted(hgtZip), hgt,
         "the archive holds no N45W123.hgt"},
        {"SRTM not a ZIP", hgtZip, Srtm1, [&] { fixtures::WriteFileBytes(hgtZip, "<html/>"); }, hgt,
         "not a ZIP archive (the server sent text/html)"},
        // minizip opens no archive without entries.
        {"SRTM empty", hgtZip, Srtm1, [&] { fixtures::MakeZip(hgtZip, {}); }, hgt,
         "not a ZIP archive (the server sent text/html)"},
        {"SRTM without its tile", hgtZip, Srtm1,
         [&] { fixtures::MakeZip(hgtZip, {fixtures::Entry("readme.txt", "no tile here")}); }, hgt,
         "the archive holds no N45W123.hgt"},
        {"NLCD truncated", nlcdZip, Nlcd2021,
         truncated(nlcdZip, [&] { fixtures::MakeNlcdArchive(nlcdZip, "NLCD2021_N45W123"); }), nlcd,
         "not a ZIP archive (the server sent text/html)"},
        {"NLCD one item with a CRC mismatch", nlcdZip, Nlcd2021,
         oneBadItem(nlcdZip, "NLCD2021_N45W123.tif"), nlcd, "CRC error in NLCD2021_N45W123.tif"},
        {"NLCD encrypted", nlcdZip, Nlcd2021, encrypted(nlcdZip), nlcd,
         "encrypted data in metadata/a.xml"},
        {"NLCD not a ZIP", nlcdZip, Nlcd2021, [&] { fixtures::WriteFileBytes(nlcdZip, "x"); }, nlcd,
         "not a ZIP archive (the server sent text/html)"},
        {"NLCD empty", nlcdZip, Nlcd2021, [&] { fixtures::MakeZip(nlcdZip, {}); }, nlcd,
         "not a ZIP archive (the server sent text/html)"},
        {"NED not a GeoTIFF", tif, Ned1, [&] { fixtures::WriteFileBytes(tif, "<html/>"); }, ned,
         "not a GeoTIFF (the server sent text/html)"},
        {"NED 16-bit", tif, Ned1,
         [&] {
             fixtures::NedOptions options = TileOptions();
             // Place and size still fit the tile, so the sample type is the only thing left to
             // reject.
             options.int16 = true;
             fixtures::MakeNedGeoTiff(tif, options);
         },
         ned, "not a 1-band Float32 raster"},
        {"NED without georeferencing", tif, Ned1,
         [&] {
             fixtures::NedOptions options = TileOptions();
             options.georeferenced = false;
             fixtures::MakeNedGeoTiff(tif, options);
         },
         ned, "not georeferenced"},
        {"NED in metres", tif, Ned1,
         [&] {
             fixtures::NedOptions options = TileOptions();
             options.projection = "EPSG:26910"; // NAD83 / UTM zone 10N
             fixtures::MakeNedGeoTiff(tif, options);
         },
         ned, "not in geographic coordinates"},
        {"NED of the tile to the east", tif, Ned1,
         [&] {
             fixtures::NedOptions options = TileOptions();
             // Still one degree wide, but from 122 to 121 W, so only its position is wrong.
             options.west = -122;
             fixtures::MakeNedGeoTiff(tif, options);
         },
         ned,
         "covers W -122.0000 S 45.0000 E -121.0000 N 46.0000, not the tile's W -123.0000 S "
         "45.0000 E -122.0000 N 46.0000"},
        {"NED of a hundredth of the tile", tif, Ned1, [&] { fixtures::MakeNedGeoTiff(tif, {}); },
         ned,
         "covers W -123.0000 S 45.9900 E -122.9900 N 46.0000, not the tile's W -123.0000 S "
         "45.0000 E -122.0000 N 46.0000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make();
        const WorkerReport report = RunWorker(row.download, row.type, "text/html");
        EXPECT_FALSE(report.succeeded);
        EXPECT_EQ(report.reason, row.reason);
        EXPECT_FALSE(fs::exists(row.tile));
        EXPECT_FALSE(AnyTemporaryLeft());
        // Rows share the current directory. Without this, a product folder from one row could hide
        // or cause a failure in the next; remove_all accepts a folder that is not there.
        for (const char* folder : {"SRTM", "NLCD_2021", "NED_1"})
            fs::remove_all(folder);
    }
}

TEST_F(WorkerTest, NlcdItemsThatPointAtTheirFolderOrAboveAreSkipped) {
    ZipEntry parent = fixtures::Entry("..", ""), self = fixtures::Entry("sub/..", "");
    // The upper 16 bits hold the Unix mode, a folder with rights 755, and 0x10 is the DOS folder
    // flag. Both entries thus claim to be folders, and their paths lead to the tile's folder or
    // above it.
    parent.externalAttributes = self.externalAttributes = (040755u << 16) | 0x10;
    fixtures::MakeZip("NLCD2021_N45W123.ZIP", {fixtures::Entry("ok.txt", "ok"), parent, self,
                                               fixtures::Entry("../../../x.txt", "cleaned")});
    RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);
    // x.txt loses its leading ".." parts and lands in the tile's folder, while the two folder
    // entries leave nothing, not even "sub".
    EXPECT_EQ(Listing(), (std::set<std::string>{"NLCD_2021/", "NLCD_2021/NLCD2021_N45W123/",
                                                "NLCD_2021/NLCD2021_N45W123/ok.txt",
                                                "NLCD_2021/NLCD2021_N45W123/x.txt"}));
}

TEST_F(WorkerTest, AnNlcdTileFolderThatExistsIsUpdatedInPlace) {
    fixtures::MakeNlcdArchive("NLCD2021_N45W123.ZIP", "NLCD2021_N45W123");
    fs::create_directories("NLCD_2021/NLCD2021_N45W123/metadata");
    fixtures::WriteFileBytes("NLCD_2021/NLCD2021_N45W123/NLCD2021_N45W123.tfw", "old");
    // The archive has no such file, so it must survive, while the .tfw above is in the archive and
    // must be replaced.
    fixtures::WriteFileBytes("NLCD_2021/NLCD2021_N45W123/notes.txt", "mine");
    RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);
    EXPECT_EQ(fixtures::ReadFileBytes("NLCD_2021/NLCD2021_N45W123/notes.txt"), "mine");
    EXPECT_NE(fixtures::ReadFileBytes("NLCD_2021/NLCD2021_N45W123/NLCD2021_N45W123.tfw"), "old");
    EXPECT_TRUE(fs::exists("NLCD_2021/NLCD2021_N45W123/metadata/NLCD2021_N45W123.xml"));
    EXPECT_FALSE(AnyTemporaryLeft());
}

TEST_F(WorkerTest, AStartedWorkerRunsOnItsOwnThreadAndReportsOnce) {
    fixtures::MakeSrtmArchive("N45W123.SRTMGL1.hgt.zip", "N45W123");
    // The thread works on this job through a pointer, so the object has to stay alive until the
    // worker is done.
    postprocess_testing::TestJob test("N45W123.SRTMGL1.hgt.zip", Srtm1);
    WorkerJob& job = test.job;
    ASSERT_TRUE(StartProcessTileThread(&job));
    // A budget that turns a hang into a failure; the worker needs a fraction of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int messages = 0;
    while (messages == 0 && std::chrono::steady_clock::now() < deadline) {
        // Waiting in short slices brings the loop back to look at the deadline.
        platform::WaitMessage(std::chrono::milliseconds(50));
        // Counts messages instead of noting that one came, so two taken at once fail the check for
        // exactly one.
        messages += TakeWorkerMessages();
    }
    ASSERT_EQ(messages, 1);
    EXPECT_TRUE(job.processed.load(std::memory_order_acquire));
    EXPECT_FALSE(job.workerRunning.load(std::memory_order_acquire));
    EXPECT_TRUE(fs::is_regular_file("SRTM/N45W123.hgt"));
    EXPECT_FALSE(fs::exists("N45W123.SRTMGL1.hgt.zip"));
}

} // namespace
