/*
 * Checks the conversion of a downloaded elevation GeoTIFF into a GridFloat tile folder, and the
 * header rewrite that is part of it. Header text goes through RewriteGridFloatHeader on its own
 * first, so the arithmetic is pinned without a raster. Whole conversions are then compared with
 * what gdal_translate writes and with the download's own grid, cells and nodata. The rest covers
 * refused input, which must give a reason and leave nothing under NED_1, and the process around
 * the conversion: stderr and the GDAL environment. ConvertToGridFloat returns nullopt on success
 * and the reason otherwise, so the tests compare against nullopt.
 */
#include "postprocess/GridFloat.h"

#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using postprocess_testing::PostprocessTest;

namespace {

class GridFloatTest : public PostprocessTest {
protected:
    // Entries of the sandbox that a later fetch would take as a NED tile, or that a failed
    // conversion left behind under a temporary name.
    std::set<std::string> TileLeftovers() const {
        std::set<std::string> found;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The bare folder entry "NED_1/" is let through: an empty parent folder is no
        // leftover.
        for (const std::string& name : Listing())
            if (name.rfind("NED_1/", 0) == 0 && name != "NED_1/")
                found.insert(name);
        return found;
    }
};

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    // Looks at one level only and throws if the folder is missing. The set makes comparisons
    // independent of directory order.
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every line ends in CR LF, the last one too, and an empty string becomes a bare CR LF.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

TEST_F(GridFloatTest, HeaderRewriteLayout) {
    struct Row {
        const char* what;
        std::string input;
        std::vector<std::string> output;
    };
    // The west value is ULXMAP - XDIM, the south value ULYMAP - (NROWS - 1) * YDIM, and the cell
    // size the mean of XDIM and YDIM. In the first row that gives -100.25 - 0.5 = -100.75 and
    // 40.75 - 9 * 0.5 = 36.25. The CR LF row tells the two dimensions apart: with YDIM 2 and no
    // XDIM the cell size is 1, the south value 0 - 6 * 2 = -12 and the west value 0. Numbers carry
    // 12 significant digits. The output has seven lines in every row: an absent NODATA or
    // BYTEORDER leaves a blank line, while a key without a value still prints its name.
    const std::vector<Row> rows = {
        {"worked example as GDAL writes it",
         "BYTEORDER      I\nLAYOUT         BIL\nNROWS          10\nNCOLS          20\n"
         "NBANDS         1\nNBITS          32\nBANDROWBYTES   80\nTOTALROWBYTES  80\n"
         "PIXELTYPE      FLOAT\nULXMAP         -100.25\nULYMAP         40.75\n"
         "XDIM           0.5\nYDIM           0.5\nNODATA         -999\n",
         {"nrows 10", "ncols 20", "xllcorner -100.75", "yllcorner 36.25", "cellsize 0.5",
          "nodata -999", "byteorder I"}},
        {"1/3 arc-second cells in exponent form",
         "NROWS 10812\nNCOLS 10812\nULXMAP -123.000046296296\nULYMAP 46.0000462962963\n"
         "XDIM 9.25925925925926e-05\nYDIM 9.25925925925926e-05\nNODATA -999999\nBYTEORDER I\n",
         {"nrows 10812", "ncols 10812", "xllcorner -123.000138889", "yllcorner 44.9990277778",
          "cellsize 9.25925925926e-05", "nodata -999999", "byteorder I"}},
        {"1 arc-second cells",
         "NROWS 3612\nNCOLS 3612\nULXMAP -123.001527777778\nULYMAP 46.0015277777778\n"
         "XDIM 0.000277777777777778\nYDIM 0.000277777777777778\nBYTEORDER M\n",
         {"nrows 3612", "ncols 3612", "xllcorner -123.001805556", "yllcorner 44.9984722222",
          "cellsize 0.000277777777778", "", "byteorder M"}},
        {"no NODATA and no BYTEORDER",
         "NROWS 2\nNCOLS 3\nXDIM 1\nYDIM 1\n",
         {"nrows 2", "ncols 3", "xllcorner -1", "yllcorner -1", "cellsize 1", "", ""}},
        {"NODATA without a value",
         "NODATA\nBYTEORDER   \n",
         {"nrows 0", "ncols 0", "xllcorner 0", "yllcorner 0", "cellsize 0", "nodata ",
          "byteorder "}},
        {"keys are case-sensitive",
         "nrows 10\nNcols 20\nxdim 0.5\nnodata -1\n",
         {"nrows 0", "ncols 0", "xllcorner 0", "yllcorner 0", "cellsize 0", "", ""}},
        {"the last of two lines wins",
         "NROWS 10\nNODATA -1\nNROWS 12\nNODATA -2 extra\n",
         {"nrows 12", "ncols 0", "xllcorner 0", "yllcorner 0", "cellsize 0", "nodata -2", ""}},
        {"CR LF lines, blanks before keys, no final line feed",
         "  NROWS\t7\r\n\r\n\tNCOLS 8\r\nBYTEORDER I\r\nYDIM 2",
         {"nrows 7", "ncols 8", "xllcorner 0", "yllcorner -12", "cellsize 1", "", "byteorder I"}},
        {"a value that is not a number keeps the field",
         "NROWS ten\nXDIM abc\nNCOLS +5\n",
         {"nrows 0", "ncols 5", "xllcorner 0", "yllcorner 0", "cellsize 0", "", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rewrite works in place, so each row replaces the file the row before it left.
        fixtures::WriteFileBytes("tile.hdr", row.input);
        EXPECT_TRUE(RewriteGridFloatHeader("tile.hdr"));
        EXPECT_EQ(fixtures::ReadFileBytes("tile.hdr"), Lines(row.output));
    }
}

TEST_F(GridFloatTest, AMissingHeaderIsWrittenFromTheDefaults) {
    // A header that cannot be read counts as an empty one and still succeeds; only the failure to
    // write, forced below by a missing folder, returns false.
    EXPECT_TRUE(RewriteGridFloatHeader("absent.hdr"));
    EXPECT_EQ(fixtures::ReadFileBytes("absent.hdr"),
              Lines({"nrows 0", "ncols 0", "xllcorner 0", "yllcorner 0", "cellsize 0", "", ""}));
    EXPECT_FALSE(RewriteGridFloatHeader("no-such-folder/tile.hdr"));
}

TEST_F(GridFloatTest, TheRasterIsWhatGdalTranslateWrites) {
    fixtures::NedOptions options;
    options.width = 48;
    options.height = 40;
    fixtures::MakeNedGeoTiff("USGS_1_n46w123.tif", options);
    fs::copy_file("USGS_1_n46w123.tif", "peer.tif");
    fs::create_directories("peer");
    // The peer output has the tile's own stem, so that the two folders can be compared by file
    // name further down.
    fixtures::RunProgram(
        {"gdal_translate", "-q", "-of", "EHdr", "peer.tif", "peer/USGS_1_n46w123.flt"});

    ASSERT_EQ(ConvertToGridFloat("USGS_1_n46w123.tif", "NED_1/USGS_1_n46w123"), std::nullopt);
    const fs::path tile = "NED_1/USGS_1_n46w123";
    EXPECT_EQ(fixtures::ReadFileBytes(tile / "USGS_1_n46w123.flt"),
              fixtures::ReadFileBytes("peer/USGS_1_n46w123.flt"));
    // From a west edge of -123, ULXMAP is the centre of the first cell, half a cell east; taking
    // off a whole cell gives -123 - 0.5/3600 = -123.000138889. The south value is the centre of
    // the last row, 46 - 39.5/3600 = 45.9890277778.
    EXPECT_EQ(fixtures::ReadFileBytes(tile / "USGS_1_n46w123.hdr"),
              Lines({"nrows 40", "ncols 48", "xllcorner -123.000138889", "yllcorner 45.9890277778",
                     "cellsize 0.000277777777778", "nodata -999999", "byteorder I"}));
    // Whatever else the EHdr driver writes (the projection, say) is there as well, and the
    // tile's true grid beside it.
    std::set<std::string> expected = Entries("peer");
    expected.insert("USGS_1_n46w123.vrt");
    EXPECT_EQ(Entries(tile), expected);
    EXPECT_EQ(Entries("NED_1"), std::set<std::string>{"USGS_1_n46w123"}) << "nothing temporary";
}

TEST_F(GridFloatTest, AThirdArcSecondTileGoesToNed13WithItsCellSize) {
    fixtures::NedOptions options;
    options.width = options.height = 30;
    options.cellSize = 1.0 / 10800;
    // The download is compressed, yet the raster must come out as plain 4-byte floats; the size
    // check at the end, 30 * 30 * 4 = 3600 bytes, shows it.
    options.compression = "LZW";
    fixtures::MakeNedGeoTiff("USGS_13_n46w123.tif", options);
    ASSERT_EQ(ConvertToGridFloat("USGS_13_n46w123.tif", "NED_13/USGS_13_n46w123"), std::nullopt);
    const std::string header =
        fixtures::ReadFileBytes("NED_13/USGS_13_n46w123/USGS_13_n46w123.hdr");
    // The line breaks on both sides pin the whole line, so extra digits would not pass.
    EXPECT_NE(header.find("\r\ncellsize 9.25925925926e-05\r\n"), std::string::npos) << header;
    EXPECT_EQ(fs::file_size("NED_13/USGS_13_n46w123/USGS_13_n46w123.flt"), 30u * 30u * 4u);
}

// The grid beside the raster places it where the download was, to the last bit, although the
// header beside it is half a cell off; and it reads the same cells.
TEST_F(GridFloatTest, TheTileGridIsTheDownloadsOwnGrid) {
    fixtures::NedOptions options;
    options.width = 30;
    options.height = 20;
    options.cellSize = 1.0 / 10800;
    // The edges lie six cells outside the whole degree and are no round decimals, so a grid
    // rounded to the header's 12 digits would fail the exact comparison below.
    options.west = -105.0 - 6.0 / 10800;
    options.north = 39.0 + 6.0 / 10800;
    options.nodata = -3.4028234663852886e+38;
    fixtures::MakeNedGeoTiff("USGS_13_n39w105.tif", options);
    ASSERT_EQ(ConvertToGridFloat("USGS_13_n39w105.tif", "NED_13/USGS_13_n39w105"), std::nullopt);

    const auto open = [](const char* path) {
        // A failed open gives a null handle, for which unique_ptr skips the deleter.
        return std::unique_ptr<void, void (*)(void*)>(GDALOpen(path, GA_ReadOnly),
                                                      [](void* d) { GDALClose(d); });
    };
    auto download = open("USGS_13_n39w105.tif");
    auto grid = open("NED_13/USGS_13_n39w105/USGS_13_n39w105.vrt");
    ASSERT_TRUE(download && grid);
    double expected[6], actual[6];
    ASSERT_EQ(GDALGetGeoTransform(download.get(), expected), CE_None);
    ASSERT_EQ(GDALGetGeoTransform(grid.get(), actual), CE_None);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(actual[i], expected[i]) << i;
    EXPECT_STREQ(GDALGetProjectionRef(grid.get()), GDALGetProjectionRef(download.get()));
    // GDAL returns a number even for a band without nodata, so the flag has to be checked as well
    // as the value.
    int hasNodata = 0;
    EXPECT_EQ(GDALGetRasterNoDataValue(GDALGetRasterBand(grid.get(), 1), &hasNodata),
              options.nodata);
    EXPECT_TRUE(hasNodata);
    std::vector<float> a(30 * 20), b(30 * 20);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(download.get(), 1), GF_Read, 0, 0, 30, 20, a.data(),
                           30, 20, GDT_Float32, 0, 0),
              CE_None);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(grid.get(), 1), GF_Read, 0, 0, 30, 20, b.data(), 30,
                           20, GDT_Float32, 0, 0),
              CE_None);
    EXPECT_EQ(a, b);
}

TEST_F(GridFloatTest, FailedConversionsLeaveNoTileFolder) {
    struct Row {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    // The lambdas below capture this by reference, so it has to outlive the rows.
    const std::string name = "USGS_1_n46w123.tif";
    const std::vector<Row> rows = {
        {"not a GeoTIFF", [&] { fixtures::WriteFileBytes(name, "<html>503</html>"); },
         "not a GeoTIFF"},
        {"no download at all", [] {}, "not a GeoTIFF"},
        {"16-bit integers",
         [&] {
             fixtures::NedOptions o;
             o.int16 = true;
             fixtures::MakeNedGeoTiff(name, o);
         },
         "not a 1-band Float32 raster"},
        {"three bands",
         [&] {
             fixtures::NedOptions o;
             o.bands = 3;
             fixtures::MakeNedGeoTiff(name, o);
         },
         "not a 1-band Float32 raster"},
        {"wider than any tile",
         [&] {
             fixtures::NedOptions o;
             // One row keeps the fixture small; the reason quotes width before height.
             o.width = 16385;
             o.height = 1;
             fixtures::MakeNedGeoTiff(name, o);
         },
         "not a tile: 16385 x 1 cells"},
        {"no georeferencing, so no true grid to keep",
         [&] {
             GDALAllRegister();
             // One Float32 band of modest size gets past the format and size refusals above, which
             // leaves the missing georeferencing as the reason.
             GDALDatasetH bare = GDALCreate(GDALGetDriverByName("GTiff"), name.c_str(), 8, 8, 1,
                                            GDT_Float32, nullptr);
             // A fatal assertion returns from this lambda only; the loop would still go on to the
             // conversion.
             ASSERT_TRUE(bare);
             // Closing is what flushes the raster to disk before the conversion opens it.
             GDALClose(bare);
         },
         "could not keep the tile's grid: it has no georeferencing"},
        {"a raster of another format that names other files",
         [&] {
             // The file named by the VRT is itself a good tile, so a conversion that let GDAL pick
             // the format by content could succeed here.
             fixtures::MakeNedGeoTiff("elsewhere.tif", {});
             fixtures::WriteFileBytes(
                 name, "<VRTDataset rasterXSize=\"36\" rasterYSize=\"36\">"
                       "<VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource>"
                       "<SourceFilename relativeToVRT=\"1\">elsewhere.tif</SourceFilename>"
                       "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>");
         },
         "not a GeoTIFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make();
        EXPECT_EQ(ConvertToGridFloat(name, "NED_1/USGS_1_n46w123"), row.reason);
        EXPECT_EQ(TileLeftovers(), std::set<std::string>{});
        std::error_code ec;
        // The rows share one file name, and "no download at all" holds only if the row before it
        // has been cleared away.
        fs::remove(name, ec);
    }
}

TEST_F(GridFloatTest, ATileFolderThatCannotBeMadeIsAFailure) {
    fixtures::MakeNedGeoTiff("USGS_1_n46w123.tif", {});
    // A plain file of that name blocks the folder. The reason's wording is left open, but the file
    // must survive.
    fixtures::WriteFileBytes("NED_1", "a file where the folder belongs");
    EXPECT_NE(ConvertToGridFloat("USGS_1_n46w123.tif", "NED_1/USGS_1_n46w123"), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file("NED_1"));
}

TEST_F(GridFloatTest, GdalMessagesStayOffTheTerminal) {
    fixtures::WriteFileBytes("USGS_1_n46w123.tif", "II*\0 not really a TIFF");
    // Flushed before the switch so that earlier text does not land in the capture.
    std::fflush(stderr);
    // Descriptor 2 itself is redirected, not the stream, so output is caught whichever library
    // writes it.
    const int saved = ::dup(2);
    const int capture = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(capture, 2);
    // The result is only stored here and checked after stderr is restored, so a failure cannot
    // leave the process redirected.
    const bool converted =
        !ConvertToGridFloat("USGS_1_n46w123.tif", "NED_1/USGS_1_n46w123").has_value();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(capture);
    EXPECT_FALSE(converted);
    EXPECT_EQ(fixtures::ReadFileBytes("stderr.txt"), "");
}

} // namespace

// Container images often export GDAL settings of their own; EMPTY_DIR makes GDAL blind to the
// header it has just written beside the raster. The conversion must not depend on them.
TEST_F(GridFloatTest, TheUsersGdalEnvironmentChangesNothing) {
    fixtures::NedOptions options;
    options.width = 48;
    options.height = 40;
    fixtures::MakeNedGeoTiff("clean.tif", options);
    // Same bytes under another name: since every output file is compared below, none may depend on
    // what the download was called.
    fs::copy_file("clean.tif", "user.tif");
    ASSERT_EQ(ConvertToGridFloat("clean.tif", "clean/USGS_1_n46w123"), std::nullopt);
    testing_support::SetEnvironment("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
    const auto converted = ConvertToGridFloat("user.tif", "user/USGS_1_n46w123");
    // Unset before the assertion, whose early return would otherwise leak the setting into later
    // tests.
    testing_support::UnsetEnvironment("GDAL_DISABLE_READDIR_ON_OPEN");
    ASSERT_EQ(converted, std::nullopt);
    const std::set<std::string> names = Entries("clean/USGS_1_n46w123");
    EXPECT_EQ(Entries("user/USGS_1_n46w123"), names);
    for (const std::string& name : names)
        EXPECT_EQ(fixtures::ReadFileBytes("user/USGS_1_n46w123/" + name),
                  fixtures::ReadFileBytes("clean/USGS_1_n46w123/" + name))
            << name;
}
