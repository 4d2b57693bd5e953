// The raster of the box over tiles laid out as the servers lay them out: Copernicus cells
// centred on whole degrees and narrower above 50 degrees, USGS tiles overlapping by 6 cells in
// NAD83 with or without NAVD88, NLCD from two sources in two CRSs, SRTM files that are not
// tiles. The fixtures' cells hold their own position, so a shifted, dropped or invented cell
// shows as a wrong value.

#include "app/MosaicStep.h"
#include "cli/FetchRun.h"
#include "cli/Report.h"
#include "mosaic/Mosaic.h"
#include "postprocess/GridFloat.h"

#include "tests/mosaic/MosaicTesting.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using mosaic_testing::Encoded;
using mosaic_testing::TileLayout;

namespace {

// Builds small synthetic elevation and land-cover tiles on disk, makes the raster of a box from
// them and compares each of its cells with the value its position calls for. The layout helpers
// write tiles as relative paths, so they must run after the test has changed into its work folder.
// Each entry of the table pairs a function that writes tiles with the grid, cells, final line and
// report expected of them, and one test runs every entry for both a GeoTIFF and a VRT. A second
// test damages a tile's bytes without changing its length and expects that tile alone to be given
// up.
constexpr const char* SpeltOutNad83 =
    "GEOGCS[\"NAD83\",DATUM[\"North_American_Datum_1983\",SPHEROID[\"GRS 1980\",6378137,"
    "298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]";

// A Copernicus tile of `perDegreeX` x `perDegreeY` cells, centred on whole degrees as the
// bucket's are; `cellType` 3 makes it Int16.
TileLayout Copernicus(int lat, int lon, int perDegreeX, int perDegreeY = 120, int cellType = 6) {
    TileLayout layout;
    layout.cellX = 1.0 / perDegreeX;
    layout.cellY = 1.0 / perDegreeY;
    // Half a cell is taken off the west and added to the north so that the first column is centred
    // on `lon` and the first row on `lat + 1`. With lon 6 and 120 cells a degree the tile runs
    // from 6 - 1/240 to 7 - 1/240: its last column is centred on 7 - 1/120, and the column centred
    // on 7 belongs to the next tile.
    layout.west = lon - layout.cellX / 2;
    layout.north = lat + 1 + layout.cellY / 2;
    layout.width = perDegreeX;
    layout.height = perDegreeY;
    layout.crs = "EPSG:4326";
    layout.cellType = cellType;
    return layout;
}

fs::path CopernicusPath(int lat, int lon) {
    char name[96];
    // The sign goes into the letter and the digits take the absolute value: (46, 7) gives a name
    // with N46_00_E007_00. The path is relative, so it names a file under whatever folder is
    // current when it is used.
    std::snprintf(name, sizeof name, "COP90/Copernicus_DSM_COG_30_%c%02d_00_%c%03d_00_DEM.tif",
                  lat < 0 ? 'S' : 'N', std::abs(lat), lon < 0 ? 'W' : 'E', std::abs(lon));
    return name;
}

// A USGS 1" tile scaled down to 30 cells a degree, 6 of them past every edge, converted to
// GridFloat as a fetch leaves it; `crs` is what its download was tagged with.
fs::path NedTile(int lat, int lon, const std::string& crs, bool olderThanItsGrid = false) {
    char code[32];
    // The name carries the tile's north edge and its west edge as a positive number, so `lon` must
    // be negative: (38, -106) becomes n39w106.
    std::snprintf(code, sizeof code, "n%02dw%03d", lat + 1, -lon);
    const std::string name = std::string("USGS_1_") + code;
    TileLayout layout;
    layout.cellX = layout.cellY = 1.0 / 30;
    // Six extra cells on each side make 30 + 12 = 42. Tile (38, -106) spans 106.2 W to 104.8 W and
    // its eastern neighbour starts at 105.2 W, so the two share 12 columns; since cells hold their
    // position, both hold the same values there.
    layout.west = lon - 6.0 / 30;
    layout.north = lat + 1 + 6.0 / 30;
    layout.width = layout.height = 42;
    layout.crs = crs;
    layout.hasNodata = true;
    layout.nodata = -999999;
    mosaic_testing::WriteTile(name + ".tif", layout);
    const fs::path folder = fs::path("NED_1") / name;
    // A failed conversion throws, so the test stops at the fixture rather than blaming the mosaic
    // for a tile that was never made.
    if (const auto problem = ConvertToGridFloat(name + ".tif", folder))
        throw std::runtime_error("cannot convert " + name + ": " + *problem);
    // Only the converted folder may remain, so the mosaic cannot be reading the GeoTIFF the tile
    // came from.
    fs::remove(name + ".tif");
    const fs::path flt = folder / (name + ".flt");
    if (olderThanItsGrid)
        fs::remove(fs::path(flt).replace_extension(".vrt")); // its true grid
    return flt;
}

// An SRTM 3" .hgt (1201 x 1201 big-endian Int16, cells centred on its edges) of Encoded cells.
fs::path SrtmTile(int lat, int lon) {
    char name[32];
    std::snprintf(name, sizeof name, "SRTM/N%02dW%03d.hgt", lat, -lon);
    std::string bytes;
    for (int r = 0; r < 1201; ++r)
        for (int c = 0; c < 1201; ++c) {
            // Dividing by 1200, not 1201, puts the first and last samples exactly on the tile's
            // edges: c = 0 is `lon` and c = 1200 is `lon + 1`. Rows run from north to south.
            // Rounding to whole numbers is why the expected values of SRTM cells are rounded too.
            const auto value = static_cast<std::int16_t>(
                std::lround(Encoded(lon + c / 1200.0, lat + 1 - r / 1200.0)));
            // The high byte goes first, whatever the byte order of the machine, as the .hgt format
            // requires.
            bytes += static_cast<char>((value >> 8) & 0xff);
            bytes += static_cast<char>(value & 0xff);
        }
    fs::create_directories("SRTM");
    fixtures::WriteFileBytes(name, bytes);
    return name;
}

// What a cell centred at (x, y) must hold: nullopt for nodata, NaN for any value but nodata.
using Expected = std::function<std::optional<double>(double x, double y)>;

// One case of the table, filled by position, so the order of the members matters. The sign of
// `width` decides whether both width and height are checked. `tolerance` counts only where
// `expected` gives a number; for nodata and for NaN it is not used.
struct Row {
    const char* what;
    DataType type;
    mosaic_testing::Box box;
    std::function<std::vector<fs::path>()> makeTiles; // the plan's tiles, in its order
    int width, height;                                // -1: not checked
    std::string crs;
    double nodata;
    std::string cellType;
    Expected expected;
    double tolerance;
    std::vector<std::string> lineParts; // in the final line; empty: a plain line
    // Members of the report's "raster" object, or the compact start of an object in it.
    std::vector<std::string> reportParts;
};

// The expectation where a cell must be an untouched copy of a tile's cell: the same function that
// filled the tile, evaluated at the output cell's centre.
std::optional<double> Plane(double x, double y) {
    return Encoded(x, y);
}

// The table is built once, on the first call, but the tile writers in it run only when the test
// calls them. Building it therefore touches no disk, and the files land in the folder current at
// that later time.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"a whole-degree Copernicus box ends one cell short east and south, with no line of 0 m",
         Cop90,
         {46, 47, 6, 8},
         [] {
             // Columns are centred from 6 to 8 - 1/120, which makes 240, and rows from 47 down to
             // 46 + 1/120, which makes 120. A grid that also took in 8 E and 46 N would have 241 x
             // 121 cells, the extra ones covered by no tile.
             for (int lon : {6, 7})
                 mosaic_testing::WriteTile(CopernicusPath(46, lon), Copernicus(46, lon, 120));
             return std::vector<fs::path>{CopernicusPath(46, 6), CopernicusPath(46, 7)};
         },
         240,
         120,
         "EPSG:4326+3855",
         -32767,
         "Float32",
         Plane,
         0.01,
         {},
         {"\"badTiles\": [], \"notes\": []"}},
        {"absent (404) and withheld (403) Copernicus tiles are declared nodata",
         Cop90,
         {46, 48, 6, 8},
         [] {
             // Four tiles are planned and only the two southern ones written; to the mosaic,
             // absent and withheld are alike a planned path with no file. The row centred on 47 is
             // the first row of the southern tiles, so nodata starts one row above it.
             for (int lon : {6, 7})
                 mosaic_testing::WriteTile(CopernicusPath(46, lon), Copernicus(46, lon, 120));
             return std::vector<fs::path>{CopernicusPath(46, 6), CopernicusPath(46, 7),
                                          CopernicusPath(47, 6), CopernicusPath(47, 7)};
         },
         240,
         240,
         "EPSG:4326+3855",
         -32767,
         "Float32",
         [](double x, double y) { return y > 47 ? std::nullopt : Plane(x, y); },
         0.01,
         {"2 tiles not on disk left as nodata"},
         {"\"notOnDisk\": [\"" + CopernicusPath(47, 6).string() + "\", \"" +
          CopernicusPath(47, 7).string() + "\"]"}},
        {"across 50 N the finest tiles keep their cells and the coarser one is resampled",
         Cop90,
         {49.5, 50.5, 6, 7},
         [] {
             // The two tiles differ only in columns, 120 against 80 a degree; both have 120 rows a
             // degree. Resampled cells have no exact expected value, so from 50 N upwards the case
             // asks only that they are not nodata.
             mosaic_testing::WriteTile(CopernicusPath(49, 6), Copernicus(49, 6, 120));
             mosaic_testing::WriteTile(CopernicusPath(50, 6), Copernicus(50, 6, 80));
             return std::vector<fs::path>{CopernicusPath(49, 6), CopernicusPath(50, 6)};
         },
         // The box's edges lie on cell centres: 121 rows, and 120 columns short of 7 E.
         120,
         121,
         "EPSG:4326+3855",
         -32767,
         "Float32",
         // South of the line exactly the tile's cells; north of it resampled ones.
         [](double x, double y) { return y < 50 ? Plane(x, y) : std::optional(std::nan("")); },
         0.01,
         {"the tile north of 50 N resampled from 1/80 to 1/120 degree, bilinear"},
         {"\"notes\": [\"the tile north of 50 N resampled from 1/80 to 1/120 degree, "
          "bilinear\"]"}},
        {"a box north of 50 N alone keeps its tiles' own cells, whatever else is on disk",
         Cop90,
         {50.2, 50.8, 6, 7},
         [] {
             // The plan still names the 49 N tile, but that ends at 50 + 1/240, south of the box.
             // Its finer columns must not set the grid: 80 columns remain, and 0.6 degree x 120 +
             // 1 = 73 rows.
             mosaic_testing::WriteTile(CopernicusPath(49, 6), Copernicus(49, 6, 120));
             mosaic_testing::WriteTile(CopernicusPath(50, 6), Copernicus(50, 6, 80));
             return std::vector<fs::path>{CopernicusPath(49, 6), CopernicusPath(50, 6)};
         },
         80,
         73,
         "EPSG:4326+3855",
         -32767,
         "Float32",
         Plane,
         0.01,
         {},
         {"\"notes\": []"}},
        {"an Int16 Copernicus tile among Float32 ones is named and left as nodata",
         Cop90,
         {46, 47, 6, 8},
         [] {
             // The wrong cell type is met in the eastern tile only. Its first column is centred on
             // 7, so nodata must begin there; the 1e-9 in the expectation absorbs rounding in the
             // computed x, far below the 1/120 degree between columns.
             mosaic_testing::WriteTile(CopernicusPath(46, 6), Copernicus(46, 6, 120));
             mosaic_testing::WriteTile(CopernicusPath(46, 7), Copernicus(46, 7, 120, 120, 3));
             return std::vector<fs::path>{CopernicusPath(46, 6), CopernicusPath(46, 7)};
         },
         240,
         120,
         "EPSG:4326+3855",
         -32767,
         "Float32",
         [](double x, double y) { return x > 7 - 1e-9 ? std::nullopt : Plane(x, y); },
         0.01,
         {CopernicusPath(46, 7).string() +
          " holds Int16 cells, not the product's Float32, left as nodata"},
         {"\"badTiles\": [{\"path\": \"" + CopernicusPath(46, 7).string() +
          "\", \"reason\": \"holds Int16 cells, not the product's Float32\"}]"}},
        // GDAL would open it and fail only at the first block past its end, ending the raster.
        {"a Copernicus tile cut short on disk is named and left as nodata",
         Cop90,
         {46, 47, 6, 8},
         [] {
             mosaic_testing::WriteTile(CopernicusPath(46, 6), Copernicus(46, 6, 120));
             mosaic_testing::WriteTile(CopernicusPath(46, 7), Copernicus(46, 7, 120));
             // Cutting 100 bytes leaves most of the tile in place, yet the whole tile must become
             // nodata, not only the cells whose bytes are gone.
             fs::resize_file(CopernicusPath(46, 7), fs::file_size(CopernicusPath(46, 7)) - 100);
             return std::vector<fs::path>{CopernicusPath(46, 6), CopernicusPath(46, 7)};
         },
         240,
         120,
         "EPSG:4326+3855",
         -32767,
         "Float32",
         [](double x, double y) { return x > 7 - 1e-9 ? std::nullopt : Plane(x, y); },
         0.01,
         {CopernicusPath(46, 7).string() + " is cut short"},
         {"{\"path\":\"" + CopernicusPath(46, 7).string() + "\",\"reason\":\"is cut short ("}},
        {"NED tiles tagged NAD83 + NAVD88, EPSG:4269, spelt-out NAD83 and from a header are one",
         Ned1,
         {38.5, 39.5, -105.5, -104.5},
         [] {
             // The box is centred on 39 N 105 W, where the four tiles meet, so each supplies a
             // part. The spelt-out form has no EPSG codes, so comparing codes or text alone would
             // take it for another CRS and bring notes or resampling. The result must carry the
             // vertical part that only the first tile is tagged with.
             return std::vector<fs::path>{
                 NedTile(38, -106, "EPSG:4269+5703"), NedTile(38, -105, "EPSG:4269"),
                 NedTile(39, -106, SpeltOutNad83), NedTile(39, -105, SpeltOutNad83, true)};
         },
         30,
         30,
         "EPSG:4269+5703",
         -999999,
         "Float32",
         Plane,
         0.01,
         {},
         {"\"badTiles\": [], \"notes\": []"}},
        {"an NLCD tile from a geographic mirror beside one from the Albers service loses nothing",
         Nlcd2021,
         {36.6, 37.4, -96.8, -95.2},
         [] {
             // The Albers tile covers the box's west (to 95.9 W), the geographic one its east
             // (from 96.3 W), both from 36 to 38 N.
             TileLayout albers;
             // In metres: x runs from -134000 to 9000 and y from 1664000 down to 1438000.
             albers.west = -134000, albers.north = 1664000;
             albers.cellX = albers.cellY = 1000;
             albers.width = 143, albers.height = 226;
             albers.crs = "EPSG:5070";
             albers.cellType = 1;
             albers.hasNodata = true, albers.nodata = 250;
             // Copying keeps the cell type and nodata value equal in both tiles, so that only the
             // grid and the CRS differ.
             TileLayout degrees = albers;
             // 180 columns of 0.01 degree reach from 96.3 W to 94.5 W, past the box's east edge.
             // Neither tile covers the box alone, so a lost tile or a gap at the seam shows as the
             // nodata value 250. Exact values are not asked for, since one tile is warped.
             degrees.west = -96.3, degrees.north = 38;
             degrees.cellX = degrees.cellY = 0.01;
             degrees.width = 180, degrees.height = 200;
             degrees.crs = "EPSG:4269";
             const fs::path west = "NLCD_2021/NLCD2021_N36W99/NLCD2021_N36W99.tif";
             const fs::path east = "NLCD_2021/NLCD2021_N36W96/NLCD2021_N36W96.tif";
             mosaic_testing::WriteTile(west, albers);
             mosaic_testing::WriteTile(east, degrees);
             return std::vector<fs::path>{west, east};
         },
         -1,
         -1,
         "EPSG:5070",
         250,
         "Byte",
         [](double, double) { return std::optional(std::nan("")); },
         0,
         {"1 tile brought from EPSG:4269 to EPSG:5070, nearest"},
         {"\"notes\": [\"1 tile brought from EPSG:4269 to EPSG:5070, nearest\"]"}},
        {"SRTM files that are no tile (cut short, a GeoTIFF) are named and left as nodata",
         Srtm1,
         {38.2, 38.8, -105.8, -103.2},
         [] {
             const fs::path good = SrtmTile(38, -105);
             // Keeps 600 whole rows of the 1201, 1,441,200 bytes of 2,884,802, so the length no
             // longer fits a square tile.
             fixtures::WriteFileBytes("SRTM/N38W104.hgt",
                                      fixtures::ReadFileBytes(good).substr(0, 1201 * 600 * 2));
             // A readable GeoTIFF under an .hgt name, lying where that name says. Were it
             // accepted, values would appear west of 105 W, where nodata is expected. The columns
             // centred on 105 W and 104 W themselves belong to the good tile, hence the outward
             // 1e-9 in the expectation.
             TileLayout geotiff = Copernicus(38, -106, 120);
             mosaic_testing::WriteTile("SRTM/N38W106.hgt", geotiff);
             return std::vector<fs::path>{"SRTM/N38W106.hgt", good, "SRTM/N38W104.hgt"};
         },
         -1,
         -1,
         "EPSG:4326+5773",
         -32768,
         "Int16",
         [](double x, double y) {
             return x < -105 - 1e-9 || x > -104 + 1e-9 ? std::nullopt
                                                       : std::optional(std::round(Encoded(x, y)));
         },
         1.0, // Int16 of a plane: a tie may round either way
         {"SRTM/N38W106.hgt is not an SRTM height file (GDAL reads it as GTiff), left as nodata",
          "SRTM/N38W104.hgt cannot be read as a raster"},
         {"{\"path\":\"SRTM/N38W106.hgt\",\"reason\":\"is not an SRTM height file",
          "{\"path\":\"SRTM/N38W104.hgt\",\"reason\":\"cannot be read as a raster"}},
    };
    return rows;
}

// GoogleTest makes a new fixture object for each test, so the two tests do not share a sandbox.
class ServerLayoutsTest : public ::testing::Test {
protected:
    testing_support::Sandbox m_sandbox;
};

TEST_F(ServerLayoutsTest, EveryCellIsTheTilesOwnOrDeclaredNodata) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        // Every row starts from an empty folder. A tile left by an earlier row would be found
        // under the same name and spoil the rows that count on a planned tile being absent.
        fs::remove_all("work");
        fs::create_directory("work");
        fs::current_path("work");
        const std::vector<fs::path> planned = row.makeTiles();
        // Both outputs are built from the same tiles and held to the same cells, wording and
        // report, so a VRT may not differ from a GeoTIFF in any of them.
        for (const char* output : {"box.tif", "box.vrt"}) {
            SCOPED_TRACE(output);
            mosaic::MosaicOptions options;
            options.product = row.type;
            options.south = row.box.south, options.north = row.box.north;
            options.west = row.box.west, options.east = row.box.east;
            options.tiles = planned;
            options.output = output;
            const mosaic::MosaicResult result = mosaic::BuildMosaic(options);
            // Stops the test here, as everything below reads the output or describes it.
            ASSERT_TRUE(result.Ok()) << result.reason;
            const mosaic_testing::Raster raster = mosaic_testing::ReadRaster(output);
            if (row.width > 0) {
                EXPECT_EQ(raster.width, row.width);
                EXPECT_EQ(raster.height, row.height);
            }
            EXPECT_EQ(mosaic_testing::CrsCodes(raster.srs), row.crs);
            EXPECT_EQ(raster.cellType, row.cellType);
            // The cell comparison below relies on the declared value, so a raster without one ends
            // the test.
            ASSERT_TRUE(raster.hasNodata);
            EXPECT_EQ(raster.nodata, row.nodata);
            int wrong = 0;
            const auto& gt = raster.transform;
            for (int r = 0; r < raster.height; ++r)
                for (int c = 0; c < raster.width; ++c) {
                    // The half cell gives the centre, which is what `expected` takes. In the first
                    // row of the table gt[0] is 6 - 1/240 and the step 1/120, so column 0 is at 6
                    // and column 120 at 7.
                    const double x = gt[0] + (c + 0.5) * gt[1], y = gt[3] + (r + 0.5) * gt[5];
                    // The row number is widened before multiplying, so the index into a large
                    // raster is not computed in int.
                    const double cell =
                        raster.cells[static_cast<std::size_t>(r) * raster.width + c];
                    const std::optional<double> want = row.expected(x, y);
                    // The empty case must be tested first, because the others dereference `want`.
                    // Nodata must match exactly, NaN accepts whatever is not nodata, and a number
                    // allows the tolerance. A cell that is itself NaN fails against a number,
                    // since comparisons with NaN are false.
                    const bool ok = !want               ? cell == row.nodata
                                    : std::isnan(*want) ? cell != row.nodata
                                                        : std::fabs(cell - *want) <= row.tolerance;
                    // The counter rises only for a wrong cell, as && skips it otherwise. Five
                    // cells are described and the rest merely counted, so a shifted raster does
                    // not print tens of thousands of messages.
                    if (!ok && wrong++ < 5)
                        ADD_FAILURE()
                            << "cell " << c << "," << r << " at " << x << ", " << y << " holds "
                            << cell << ", not " << (want ? *want : row.nodata);
                }
            EXPECT_EQ(wrong, 0);

            const std::string line = MosaicEndText(result, output);
            cli::ReportContext context;
            context.raster = cli::RasterReportOf(output, &result, std::string());
            // The fetch outcome is a default one, as only the report's "raster" object is looked
            // at.
            const nlohmann::json report =
                nlohmann::json::parse(cli::ReportJson(download::FetchOutcome{}, context))["raster"];
            // Equality, not a search: with nothing to tell, the line may have nothing after the
            // output's name.
            if (row.lineParts.empty()) {
                EXPECT_EQ(line, std::string("Raster of the box: ") + output);
            }
            for (const std::string& part : row.lineParts)
                EXPECT_NE(line.find(part), std::string::npos) << line;
            for (const std::string& part : row.reportParts) {
                // The start of an object: found in the compact text (GDAL's words follow).
                if (part.front() == '{') {
                    // dump() without an indent writes no spaces and sorts the keys, so such a part
                    // must be written as {"path":...,"reason":... with no blanks. It may break off
                    // inside the reason, where the wording that follows is not fixed.
                    EXPECT_NE(report.dump().find(part), std::string::npos) << report.dump();
                    continue;
                }
                // Braces turn the part into a whole object, so values are compared as JSON and
                // spacing does not count. A list must match entirely: "notes": [] fails if there
                // is even one note.
                const nlohmann::json members = nlohmann::json::parse("{" + part + "}");
                for (const auto& [key, value] : members.items())
                    EXPECT_EQ(report[key], value) << key << " in " << report.dump();
            }
            EXPECT_EQ(report["crs"], row.crs) << report.dump();
        }
        // The next row removes and recreates "work" by a relative path, which only works from its
        // parent.
        fs::current_path("..");
    }
}

// A tile spoilt on disk, its length whole, passes every look that reads no cell; the raster
// reads its blocks, names it and is made of the others, never failing for ever on it. (A VRT
// reads no cell, so only a GeoTIFF raster finds it.)
TEST_F(ServerLayoutsTest, ATileWhoseBlocksDoNotDecodeIsNamedAndLeftAsNodata) {
    fs::create_directory("work");
    fs::current_path("work");
    mosaic_testing::WriteTile(CopernicusPath(46, 6), Copernicus(46, 6, 120));
    mosaic_testing::WriteTile(CopernicusPath(46, 7), Copernicus(46, 7, 120));
    {
        // Opening for both reading and writing keeps the existing bytes; writing alone would empty
        // the file. The enclosing block closes the stream, so the change is on disk before the
        // mosaic opens the tile.
        std::fstream file(CopernicusPath(46, 7), std::ios::in | std::ios::out | std::ios::binary);
        // The middle of the file is aimed at the cell data and away from both ends. Overwriting
        // 256 bytes there leaves the length as it was, so a check of the file's size finds
        // nothing.
        file.seekp(static_cast<std::streamoff>(fs::file_size(CopernicusPath(46, 7)) / 2));
        file.write(std::string(256, '\x5a').data(), 256);
    }
    mosaic::MosaicOptions options;
    options.product = Cop90;
    options.south = 46, options.north = 47, options.west = 6, options.east = 8;
    options.tiles = {CopernicusPath(46, 6), CopernicusPath(46, 7)};
    options.output = "box.tif";

    const mosaic::MosaicResult result = mosaic::BuildMosaic(options);

    ASSERT_TRUE(result.Ok()) << result.reason;
    // Exactly one entry, and an ASSERT because the next lines index it.
    ASSERT_EQ(result.badTiles.size(), 1u);
    EXPECT_EQ(result.badTiles[0].path, CopernicusPath(46, 7));
    // rfind with position 0 tests whether the reason begins with these words; what follows them is
    // left open.
    EXPECT_EQ(result.badTiles[0].reason.rfind("cannot be read: ", 0), 0u)
        << result.badTiles[0].reason;
    const mosaic_testing::Raster raster = mosaic_testing::ReadRaster("box.tif");
    int wrong = 0;
    for (int r = 0; r < raster.height; ++r)
        for (int c = 0; c < raster.width; ++c) {
            const double x = raster.transform[0] + (c + 0.5) * raster.transform[1];
            const double y = raster.transform[3] + (r + 0.5) * raster.transform[5];
            const double cell = raster.cells[static_cast<std::size_t>(r) * raster.width + c];
            // The whole damaged tile is expected to be nodata, including blocks that would still
            // decode, while the neighbour keeps its exact cells. A raster that kept the readable
            // half would fail here.
            const bool ok =
                x > 7 - 1e-9 ? cell == raster.nodata : std::fabs(cell - *Plane(x, y)) <= 0.01;
            wrong += !ok;
        }
    EXPECT_EQ(wrong, 0);
    fs::current_path("..");
}

} // namespace
