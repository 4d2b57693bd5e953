// What lies at a tile's result path counts as the tile only when it can be one of its product:
// what a crash, a full disk or another program left there is fetched again.

#include "planning/TileOnDisk.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using planning::TileOnDisk;

namespace {

// Makes the parent folders first, because an ofstream does not create them. The stream is a
// temporary that closes at the end of its statement, so the bytes are on disk before a check reads
// them.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A NED tile folder whose header names `columns` x `rows` and whose raster holds `bytes`.
void GridFloat(const std::string& folder, int columns, int rows, std::size_t bytes) {
    // The folder's last component also names the files inside: NED_1/USGS_1_n46w123 gets
    // USGS_1_n46w123.hdr and USGS_1_n46w123.flt.
    const std::string name = fs::path(folder).filename().string();
    Write(fs::path(folder) / (name + ".hdr"), "ncols " + std::to_string(columns) + "\nnrows " +
                                                  std::to_string(rows) + "\ncellsize 0.1\n");
    // The raster's length is independent of the header, so a case can make the two disagree. At 4
    // bytes a cell, 10 x 20 cells need 800 bytes; the bad case writes 400.
    Write(fs::path(folder) / (name + ".flt"), std::string(bytes, '\0'));
}

struct Case {
    const char* what;
    DataType type;
    // Copied to fromCoverageService, which changes how an Nlcd2021 folder is judged. Without it a
    // folder holding just metadata/a.xml is a tile; with it the TIFF named after the folder has to
    // be whole.
    bool coverage;
    const char* resultPath;
    // Receives the result path and puts there what the case describes, either a file or a folder.
    std::function<void(const std::string&)> make;
    TileOnDisk state;
};

class TileOnDiskTest : public ::testing::Test {
protected:
    testing_support::Sandbox sandbox;
};

// A TIFF of one strip of 4 bytes: its directory at byte 8 lists the strip at byte 38.
std::string SmallTiff() {
    // The length is given because the literal holds zero bytes, and without it the string would
    // end after "II*". It adds up as 8 header bytes, 2 for the entry count, two entries of 12, 4
    // for the next directory's offset and 4 of strip data: 42. Update it, and the strip offset
    // 0x26 (38), if the layout changes.
    return std::string("II*\0\x08\0\0\0"
                       "\x02\0"
                       "\x11\x01\x04\0\x01\0\0\0\x26\0\0\0"
                       "\x17\x01\x04\0\x01\0\0\0\x04\0\0\0"
                       "\0\0\0\0"
                       "abcd",
                       42);
}

TEST_F(TileOnDiskTest, OnlyAResultOfItsProductsShapeIsATile) {
    const std::string tiff = SmallTiff();
    // A Case keeps only the pointer from cop.c_str(), so cop has to outlive the table.
    const std::string hgt = "SRTM/N45W123.hgt", ned = "NED_1/USGS_1_n46w123",
                      nlcd = "NLCD_2021/NLCD2021_N36W99",
                      cop = "COP30/Copernicus_DSM_COG_10_N46_00_E006_00_DEM.tif";
    // The sizes sit close to the limits on purpose. A whole .hgt is 3601 x 3601 samples of 2
    // bytes, 25,934,402 in all. Dropping the last byte of the 42-byte TIFF cuts its strip, while
    // keeping 30 bytes cuts the directory, which ends at byte 38.
    const std::vector<Case> cases = {
        {"nothing there", Srtm1, false, "SRTM/N45W123.hgt", [](auto&) {}, TileOnDisk::Missing},
        {"a whole .hgt", Srtm1, false, "SRTM/N45W123.hgt",
         [](auto& p) { Write(p, std::string(3601 * 3601 * 2, '\0')); }, TileOnDisk::Tile},
        {"a zero-byte .hgt", Srtm1, false, "SRTM/N45W123.hgt", [](auto& p) { Write(p, ""); },
         TileOnDisk::Bad},
        {"a cut-short .hgt", Srtm1, false, "SRTM/N45W123.hgt",
         [](auto& p) { Write(p, std::string(3601 * 3601 * 2 - 1000, '\0')); }, TileOnDisk::Bad},
        {"a GeoTIFF named .hgt", Srtm1, false, "SRTM/N45W123.hgt",
         [&](auto& p) { Write(p, tiff + std::string(5000, 'x')); }, TileOnDisk::Bad},
        {"a folder named .hgt", Srtm1, false, "SRTM/N45W123.hgt",
         [](auto& p) { fs::create_directories(p); }, TileOnDisk::Bad},
        {"a whole GridFloat pair", Ned1, false, "NED_1/USGS_1_n46w123",
         [](auto& p) { GridFloat(p, 10, 20, 10 * 20 * 4); }, TileOnDisk::Tile},
        {"a .flt of the wrong size", Ned1, false, "NED_1/USGS_1_n46w123",
         [](auto& p) { GridFloat(p, 10, 20, 10 * 20 * 2); }, TileOnDisk::Bad},
        {"a .flt without its .hdr", Ned1, false, "NED_1/USGS_1_n46w123",
         [](auto& p) { Write(fs::path(p) / "USGS_1_n46w123.flt", std::string(16, '\0')); },
         TileOnDisk::Bad},
        {"an empty NED folder", Ned1, false, "NED_1/USGS_1_n46w123",
         [](auto& p) { fs::create_directories(p); }, TileOnDisk::Bad},
        {"an NLCD folder with its files", Nlcd2021, false, "NLCD_2021/NLCD2021_N36W99",
         [](auto& p) { Write(fs::path(p) / "metadata/a.xml", "<a/>"); }, TileOnDisk::Tile},
        {"an empty NLCD folder", Nlcd2021, false, "NLCD_2021/NLCD2021_N36W99",
         [](auto& p) { fs::create_directories(fs::path(p) / "metadata"); }, TileOnDisk::Bad},
        {"a coverage tile folder with its TIFF", Nlcd2021, true, "NLCD_2021/NLCD2021_N36W99",
         [&](auto& p) { Write(fs::path(p) / "NLCD2021_N36W99.tif", tiff); }, TileOnDisk::Tile},
        {"a coverage tile folder with an error page", Nlcd2021, true, "NLCD_2021/NLCD2021_N36W99",
         [](auto& p) { Write(fs::path(p) / "NLCD2021_N36W99.tif", "<html/>"); }, TileOnDisk::Bad},
        {"a Copernicus TIFF", Cop30, false, cop.c_str(), [&](auto& p) { Write(p, tiff); },
         TileOnDisk::Tile},
        {"a zero-byte Copernicus file", Cop30, false, cop.c_str(), [](auto& p) { Write(p, ""); },
         TileOnDisk::Bad},
        {"a Copernicus TIFF cut short", Cop30, false, cop.c_str(),
         [&](auto& p) { Write(p, tiff.substr(0, tiff.size() - 1)); }, TileOnDisk::Bad},
        {"a coverage TIFF cut short", Nlcd2021, true, "NLCD_2021/NLCD2021_N36W99",
         [&](auto& p) { Write(fs::path(p) / "NLCD2021_N36W99.tif", tiff.substr(0, 30)); },
         TileOnDisk::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        planning::PlannedTile tile;
        tile.dataType = c.type;
        tile.fromCoverageService = c.coverage;
        tile.resultPath = c.resultPath;
        // Has to run before the checks, which look at the disk and not at the case.
        c.make(tile.resultPath);
        EXPECT_EQ(planning::InspectTileOnDisk(tile), c.state);
        EXPECT_EQ(planning::TileExists(tile), c.state == TileOnDisk::Tile);
        // Missing gives an empty reason just as a tile does, so an empty reason alone does not
        // mean that the tile is there.
        EXPECT_EQ(planning::BadTileReason(tile).empty(), c.state != TileOnDisk::Bad)
            << planning::BadTileReason(tile);
        // A bad one goes aside as <name>.bad, replacing an older one; a tile stays.
        if (c.state == TileOnDisk::Bad)
            Write(tile.resultPath + ".bad", "older");
        // True only when something was moved; for a missing or whole tile it returns false and
        // changes nothing. Some bad results are folders while the older .bad is a plain file, so
        // the move has to replace a file with a folder too.
        EXPECT_EQ(planning::SetBadTileAside(tile), c.state == TileOnDisk::Bad);
        EXPECT_EQ(fs::exists(tile.resultPath), c.state == TileOnDisk::Tile);
        EXPECT_EQ(fs::exists(tile.resultPath + ".bad"), c.state == TileOnDisk::Bad);
        // Cases share result paths, so each has to start from an empty place. A .bad left over
        // from one case would fail the check above in the next case that expects none. A case
        // under another top folder needs that folder added here.
        for (const char* folder : {"SRTM", "NED_1", "NLCD_2021", "COP30"})
            fs::remove_all(folder);
    }
}

} // namespace
