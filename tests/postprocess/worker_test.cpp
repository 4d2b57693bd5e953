#include "postprocess/Worker.h"

#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace fs = std::filesystem;
using fixtures::ZipEntry;
using postprocess_testing::PostprocessTest;

namespace {

class WorkerTest : public PostprocessTest {
protected:
    // Names a failed run must not leave: anything under a temporary name.
    bool AnyTemporaryLeft() const {
        for (const std::string& name : Listing())
            if (name.find(".kestrune-") != std::string::npos)
                return true;
        return false;
    }
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

TEST_F(WorkerTest, AnSrtmArchiveLeavesExactlyItsHgt) {
    const std::string hgt = fixtures::MakeSrtmArchive("N45W123.SRTMGL1.hgt.zip", "N45W123");
    RunWorker("N45W123.SRTMGL1.hgt.zip", Srtm1);
    EXPECT_EQ(Listing(), (std::set<std::string>{"SRTM/", "SRTM/N45W123.hgt"}));
    EXPECT_EQ(fixtures::ReadFileBytes("SRTM/N45W123.hgt"), hgt);
}

TEST_F(WorkerTest, AnNlcdArchiveBecomesItsTileFolder) {
    const auto files = fixtures::MakeNlcdArchive("NLCD2021_N45W93.ZIP", "NLCD2021_N45W93");
    RunWorker("NLCD2021_N45W93.ZIP", Nlcd2021);
    std::set<std::string> expected{"NLCD_2021/", "NLCD_2021/NLCD2021_N45W93/",
                                   "NLCD_2021/NLCD2021_N45W93/metadata/"};
    for (const auto& [name, bytes] : files) {
        expected.insert("NLCD_2021/NLCD2021_N45W93/" + name);
        EXPECT_EQ(fixtures::ReadFileBytes("NLCD_2021/NLCD2021_N45W93/" + name), bytes) << name;
    }
    EXPECT_EQ(Listing(), expected);
}

TEST_F(WorkerTest, ANedGeoTiffBecomesGridFloatWithASevenLineHeader) {
    fixtures::MakeNedGeoTiff("USGS_1_n46w123.tif", {});
    RunWorker("USGS_1_n46w123.tif", Ned1);
    const fs::path tile = "NED_1/USGS_1_n46w123";
    EXPECT_EQ(fs::file_size(tile / "USGS_1_n46w123.flt"), 36u * 36u * 4u);
    const auto lines = SplitLines(fixtures::ReadFileBytes(tile / "USGS_1_n46w123.hdr"));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"nrows 36", "ncols 36", "xllcorner -123.000138889",
                                        "yllcorner 45.9901388889", "cellsize 0.000277777777778",
                                        "nodata -999999", "byteorder I"}));
}

TEST_F(WorkerTest, AnUnknownDataTypeOnlyDeletesTheDownload) {
    fixtures::WriteFileBytes("mystery.bin", "bytes");
    RunWorker("mystery.bin", static_cast<DataType>(3));
    EXPECT_EQ(Listing(), std::set<std::string>{});
}

TEST_F(WorkerTest, DamagedDownloadsLeaveNothingAFetchWouldTakeForATile) {
    const std::string hgtZip = "N45W123.SRTMGL1.hgt.zip", hgt = "SRTM/N45W123.hgt";
    const std::string nlcdZip = "NLCD2021_N45W123.ZIP", nlcd = "NLCD_2021/NLCD2021_N45W123";
    const std::string tif = "USGS_1_n46w123.tif", ned = "NED_1/USGS_1_n46w123";
    auto truncated = [](const std::string& archive, auto make) {
        return [=] {
            make();
            const std::string whole = fixtures::ReadFileBytes(archive);
            fixtures::WriteFileBytes(archive, whole.substr(0, whole.size() * 2 / 3));
        };
    };
    auto encrypted = [](const std::string& archive) {
        return [=] {
            fs::create_directories("plain/metadata");
            fixtures::WriteFileBytes("plain/tile.bin", std::string(5000, 'x'));
            fixtures::WriteFileBytes("plain/metadata/a.xml", "<a/>");
            fixtures::MakeZipWithInfoZip(archive, "plain", "secret");
            fs::remove_all("plain");
        };
    };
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
        std::function<void()> make;
        std::string tile; // what the planner tests for
    };
    const std::vector<Row> rows = {
        {"SRTM truncated", hgtZip, Srtm1,
         truncated(hgtZip, [&] { fixtures::MakeSrtmArchive(hgtZip, "N45W123"); }), hgt},
        {"SRTM CRC mismatch", hgtZip, Srtm1, oneBadItem(hgtZip, "N45W123.hgt"), hgt},
        {"SRTM encrypted", hgtZip, Srtm1, encrypted(hgtZip), hgt},
        {"SRTM not a ZIP", hgtZip, Srtm1, [&] { fixtures::WriteFileBytes(hgtZip, "<html/>"); },
         hgt},
        {"SRTM empty", hgtZip, Srtm1, [&] { fixtures::MakeZip(hgtZip, {}); }, hgt},
        {"NLCD truncated", nlcdZip, Nlcd2021,
         truncated(nlcdZip, [&] { fixtures::MakeNlcdArchive(nlcdZip, "NLCD2021_N45W123"); }), nlcd},
        {"NLCD one item with a CRC mismatch", nlcdZip, Nlcd2021,
         oneBadItem(nlcdZip, "NLCD2021_N45W123.tif"), nlcd},
        {"NLCD encrypted", nlcdZip, Nlcd2021, encrypted(nlcdZip), nlcd},
        {"NLCD not a ZIP", nlcdZip, Nlcd2021, [&] { fixtures::WriteFileBytes(nlcdZip, "x"); },
         nlcd},
        {"NLCD empty", nlcdZip, Nlcd2021, [&] { fixtures::MakeZip(nlcdZip, {}); }, nlcd},
        {"NED not a GeoTIFF", tif, Ned1, [&] { fixtures::WriteFileBytes(tif, "<html/>"); }, ned},
        {"NED 16-bit", tif, Ned1,
         [&] {
             fixtures::NedOptions options;
             options.int16 = true;
             fixtures::MakeNedGeoTiff(tif, options);
         },
         ned},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make();
        RunWorker(row.download, row.type);
        EXPECT_FALSE(fs::exists(row.tile));
        EXPECT_FALSE(AnyTemporaryLeft());
        for (const char* folder : {"SRTM", "NLCD_2021", "NED_1"})
            fs::remove_all(folder);
    }
}

TEST_F(WorkerTest, NlcdItemsThatPointAtTheirFolderOrAboveAreSkipped) {
    ZipEntry parent = fixtures::Entry("..", ""), self = fixtures::Entry("sub/..", "");
    parent.externalAttributes = self.externalAttributes = (040755u << 16) | 0x10;
    fixtures::MakeZip("NLCD2021_N45W123.ZIP", {fixtures::Entry("ok.txt", "ok"), parent, self,
                                               fixtures::Entry("../../../x.txt", "cleaned")});
    RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);
    EXPECT_EQ(Listing(), (std::set<std::string>{"NLCD_2021/", "NLCD_2021/NLCD2021_N45W123/",
                                                "NLCD_2021/NLCD2021_N45W123/ok.txt",
                                                "NLCD_2021/NLCD2021_N45W123/x.txt"}));
}

TEST_F(WorkerTest, AnNlcdTileFolderThatExistsIsUpdatedInPlace) {
    fixtures::MakeNlcdArchive("NLCD2021_N45W123.ZIP", "NLCD2021_N45W123");
    fs::create_directories("NLCD_2021/NLCD2021_N45W123/metadata");
    fixtures::WriteFileBytes("NLCD_2021/NLCD2021_N45W123/NLCD2021_N45W123.tfw", "old");
    fixtures::WriteFileBytes("NLCD_2021/NLCD2021_N45W123/notes.txt", "mine");
    RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);
    EXPECT_EQ(fixtures::ReadFileBytes("NLCD_2021/NLCD2021_N45W123/notes.txt"), "mine");
    EXPECT_NE(fixtures::ReadFileBytes("NLCD_2021/NLCD2021_N45W123/NLCD2021_N45W123.tfw"), "old");
    EXPECT_TRUE(fs::exists("NLCD_2021/NLCD2021_N45W123/metadata/NLCD2021_N45W123.xml"));
    EXPECT_FALSE(AnyTemporaryLeft());
}

TEST_F(WorkerTest, AStartedWorkerRunsOnItsOwnThreadAndReportsOnce) {
    fixtures::MakeSrtmArchive("N45W123.SRTMGL1.hgt.zip", "N45W123");
    TileJob job;
    PrepareJob(job, "N45W123.SRTMGL1.hgt.zip", Srtm1);
    ASSERT_TRUE(StartProcessTileThread(&job));
    // A budget that turns a hang into a failure; the worker needs a fraction of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int messages = 0;
    while (messages == 0 && std::chrono::steady_clock::now() < deadline) {
        platform::WaitMessage(std::chrono::milliseconds(50));
        messages += TakeWorkerMessages();
    }
    ASSERT_EQ(messages, 1);
    EXPECT_TRUE(job.processed.load(std::memory_order_acquire));
    EXPECT_FALSE(job.workerRunning.load(std::memory_order_acquire));
    EXPECT_TRUE(fs::is_regular_file("SRTM/N45W123.hgt"));
    EXPECT_FALSE(fs::exists("N45W123.SRTMGL1.hgt.zip"));
}

} // namespace
