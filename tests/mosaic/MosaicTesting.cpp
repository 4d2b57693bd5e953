/*
 * Builds small map tiles with known contents, describes a mosaic of them, and makes a second
 * mosaic with GDAL's own command line tools for comparison. MakeTiles lays four overlapping tiles
 * around a box; OptionsFor turns them into a mosaic request, and PeerMosaic can cut the same box
 * out of the source files. ReadRaster loads a finished raster into memory, where ExpectSameRaster
 * compares two of them cell by cell. WriteTile instead writes a single tile of a chosen layout,
 * with cell values computed from position. Relative paths are used throughout, so the current
 * directory is shared state and should be a scratch one.
 */
#include "tests/mosaic/MosaicTesting.h"

#include "platform/Utf8Path.h"
#include "postprocess/GridFloat.h"
#include "tests/support/DataTypeNames.h"
#include "tests/support/HostProgram.h"
#include "tests/support/fixtures/Fixtures.h"

#include <cpl_string.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace mosaic_testing {

namespace {

bool Absent(const std::vector<int>& absent, int index) {
    return std::find(absent.begin(), absent.end(), index) != absent.end();
}

// Seventeen significant digits bring a double back unchanged when it is parsed again, and
// CPLsnprintf writes a decimal point whatever the locale. Both matter because the text becomes a
// gdal_translate argument.
std::string Number(double value) {
    char text[64];
    CPLsnprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The box's envelope in EPSG:5070, the way a user would ask GDAL for it.
std::array<double, 4> AlbersEnvelope(const Box& box) {
    OGRSpatialReferenceH degrees = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH albers = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(degrees, 4326);
    OSRImportFromEPSG(albers, 5070);
    // EPSG:4326 officially puts latitude first. The traditional order makes both systems take x
    // before y, as the west, south, east, north call below passes them; without it longitudes
    // would be read as latitudes.
    OSRSetAxisMappingStrategy(degrees, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(albers, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(degrees, albers);
    std::array<double, 4> envelope{};
    // The 21 extra points along each edge are needed because a parallel is curved in Albers: the
    // northernmost or southernmost y can lie in the middle of an edge, where the four corners
    // alone would miss it.
    const int done = OCTTransformBounds(transform, box.west, box.south, box.east, box.north,
                                        &envelope[0], &envelope[1], &envelope[2], &envelope[3], 21);
    OCTDestroyCoordinateTransformation(transform);
    OSRDestroySpatialReference(degrees);
    OSRDestroySpatialReference(albers);
    // Thrown only after the handles are destroyed, so that a failed transformation does not leak
    // them.
    if (!done)
        throw std::runtime_error("cannot place the box in Albers");
    return envelope; // min x, min y, max x, max y
}

} // namespace

// Passes a box of no width or height, so minimum and maximum coincide and the first two envelope
// values are the point itself.
std::array<double, 2> AlbersPoint(double lon, double lat) {
    const Box point{lat, lat, lon, lon};
    const auto envelope = AlbersEnvelope(point);
    return {envelope[0], envelope[1]};
}

// Tile indexes run south-west, south-east, north-west, north-east for each product, and `absent`
// lists the indexes to leave out. An absent tile gets no file and no list entry, so later ones
// move up: with {0} absent, results[0] is the south-east tile. `results` and `sources` stay
// parallel; they differ only for NED, where the result is the converted grid and the source the
// GeoTIFF.
Tiles MakeTiles(DataType type, const std::vector<int>& absent) {
    Tiles tiles;
    GDALAllRegister();
    if (type == Srtm1) {
        // 3" tiles (1201 cells) are the smallest the SRTM driver takes; each shares its edge
        // row and column with its neighbour.
        tiles.box = {38.6317, 39.4121, -104.2713, -103.5182};
        // The box crosses both 39 north and 104 west, so each of the four tiles covers a part of
        // it.
        const char* codes[] = {"N38W105", "N38W104", "N39W105", "N39W104"};
        fs::create_directories("SRTM");
        const std::string terrain = fixtures::SmoothTerrainHgt(1201);
        for (int i = 0; i < 4; ++i) {
            if (Absent(absent, i))
                continue;
            const fs::path path = fs::path("SRTM") / (std::string(codes[i]) + ".hgt");
            // Each tile its own heights, so that an overlap shows which one won.
            std::string bytes = terrain;
            // Heights are big-endian 16-bit values, so cell + 1 is the low byte. Only that byte
            // changes and nothing carries into the high one: with i = 1 a low byte of 250 becomes
            // 11, not 267.
            for (std::size_t cell = 0; cell < bytes.size(); cell += 2)
                bytes[cell + 1] = static_cast<char>(bytes[cell + 1] + 17 * i);
            fixtures::WriteFileBytes(path, bytes);
            tiles.results.push_back(path);
            tiles.sources.push_back(path);
        }
    } else if (type == Ned1 || type == Ned13) {
        // 30 cells a degree and 6 cells of overlap on every side, like USGS tiles.
        tiles.box = {38.5371, 39.4519, -104.6133, -103.3762};
        // These are the south and west edges of the one-degree squares. The file name uses the
        // north edge instead, so latitude 38 with longitude -105 gives n39w105.
        const int lats[] = {38, 38, 39, 39}, lons[] = {-105, -104, -105, -104};
        const std::string prefix = type == Ned1 ? "USGS_1_" : "USGS_13_";
        const std::string folder = type == Ned1 ? "NED_1" : "NED_13";
        for (int i = 0; i < 4; ++i) {
            if (Absent(absent, i))
                continue;
            char code[32];
            std::snprintf(code, sizeof code, "n%02dw%03d", lats[i] + 1, -lons[i]);
            const std::string name = prefix + code;
            fixtures::NedOptions options;
            options.cellSize = 1.0 / 30;
            // 30 cells for the degree plus 6 on either side. Tile 0 thus starts at -105.2 and 39.2
            // and, being 1.4 degrees across, ends at -103.8 and 37.8.
            options.width = options.height = 42;
            options.west = lons[i] - 6.0 / 30;
            options.north = lats[i] + 1 + 6.0 / 30;
            fixtures::MakeNedGeoTiff(name + ".tif", options);
            fs::create_directories("downloads");
            // The copy is taken before the conversion and the removal below, so the GeoTIFF
            // survives as the source. copy_file refuses to overwrite, so a second call for the
            // same NED product in the same directory throws.
            fs::copy_file(name + ".tif", fs::path("downloads") / (name + ".tif"));
            if (const auto problem = ConvertToGridFloat(name + ".tif", fs::path(folder) / name))
                throw std::runtime_error("cannot convert " + name + ": " + *problem);
            fs::remove(name + ".tif");
            tiles.results.push_back(fs::path(folder) / name / (name + ".flt"));
            tiles.sources.push_back(fs::path("downloads") / (name + ".tif"));
        }
    } else {
        // Albers tiles of 1 km cells around the box, 4 cells of overlap between neighbours.
        tiles.box = {36.5513, 37.4387, -96.8821, -95.1274};
        const auto centre = AlbersPoint(-96.0, 37.0);
        // Rounding the centre to whole kilometres keeps the tile edges on one 1 km grid. Tiles are
        // 200 cells wide but set 196 km apart: the western pair ends 4 km east of the centre line,
        // where the eastern pair begins.
        const double x0 = std::round(centre[0] / 1000) * 1000 - 196000;
        const double y0 = std::round(centre[1] / 1000) * 1000 + 196000;
        const char* names[] = {"NLCD2021_N36W99", "NLCD2021_N36W96", "NLCD2021_N39W99",
                               "NLCD2021_N39W96"};
        for (int i = 0; i < 4; ++i) {
            if (Absent(absent, i))
                continue;
            const fs::path folder = fs::path("NLCD_2021") / names[i];
            fs::create_directories(folder);
            fixtures::NlcdOptions options;
            options.width = options.height = 200;
            options.cellSize = 1000;
            options.west = x0 + (i % 2) * 196000.0;
            options.north = y0 - (1 - i / 2) * 196000.0;
            const fs::path path = folder / (std::string(names[i]) + ".tif");
            fixtures::MakeNlcdGeoTiff(path, options);
            tiles.results.push_back(path);
            tiles.sources.push_back(path);
        }
    }
    return tiles;
}

// Reads band 1 only, row by row from the top, and throws if the file cannot be opened or read. The
// smart pointer closes the dataset on those paths too.
Raster ReadRaster(const fs::path& path) {
    GDALAllRegister();
    std::unique_ptr<void, void (*)(void*)> dataset(
        GDALOpen(platform::Utf8FromPath(path).c_str(), GA_ReadOnly), [](void* d) { GDALClose(d); });
    if (!dataset)
        throw std::runtime_error("GDAL cannot open " + path.string());
    Raster raster;
    raster.driver = GDALGetDriverShortName(GDALGetDatasetDriver(dataset.get()));
    raster.width = GDALGetRasterXSize(dataset.get());
    raster.height = GDALGetRasterYSize(dataset.get());
    GDALGetGeoTransform(dataset.get(), raster.transform.data());
    raster.srs = GDALGetProjectionRef(dataset.get());
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
    raster.cellType = GDALGetDataTypeName(GDALGetRasterDataType(band));
    int hasNodata = 0;
    raster.nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    raster.hasNodata = hasNodata != 0;
    raster.cells.resize(static_cast<std::size_t>(raster.width) * raster.height);
    // Reading as Float64 lets byte, 16-bit and 32-bit float rasters share one cell vector without
    // losing precision.
    if (GDALRasterIO(band, GF_Read, 0, 0, raster.width, raster.height, raster.cells.data(),
                     raster.width, raster.height, GDT_Float64, 0, 0) != CE_None)
        throw std::runtime_error("GDAL cannot read " + path.string());
    for (char** item = GDALGetMetadata(dataset.get(), nullptr); item && *item; ++item) {
        const std::string text = *item;
        const auto equals = text.find('=');
        // Splits at the first equals sign, so a value may contain others: A=b=c gives key A and
        // value b=c. An item with no sign becomes a key with an empty value.
        raster.metadata[text.substr(0, equals)] =
            equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    // The entries are copied because the table belongs to the dataset, which closes on return. A
    // band without a table leaves `colours` empty.
    if (GDALColorTableH table = GDALGetRasterColorTable(band))
        for (int i = 0; i < GDALGetColorEntryCount(table); ++i) {
            const GDALColorEntry* entry = GDALGetColorEntry(table, i);
            raster.colours.push_back({entry->c1, entry->c2, entry->c3, entry->c4});
        }
    return raster;
}

// Takes the tiles from `results`, not `sources`. The metadata texts are fixed, so a test can
// predict what a mosaic records.
mosaic::MosaicOptions OptionsFor(DataType type, const Tiles& tiles, fs::path output) {
    mosaic::MosaicOptions options;
    options.product = type;
    options.south = tiles.box.south;
    options.north = tiles.box.north;
    options.west = tiles.box.west;
    options.east = tiles.box.east;
    options.tiles = tiles.results;
    options.output = std::move(output);
    options.metadata.product = testing_support::DataTypeName(type);
    options.metadata.sourceUrl = "https://127.0.0.1/tiles/";
    options.metadata.fetchDate = "2026-12-18";
    options.metadata.licence = "Public domain";
    return options;
}

// The tolerance loosens the geotransform alone; cells and nodata must match exactly, and a NaN
// never equals another. A size mismatch returns early, before cells of different grids are paired,
// but the calling test goes on.
void ExpectSameRaster(const Raster& actual, const Raster& expected, double tolerance) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (int i = 0; i < 6; ++i) {
        if (tolerance > 0)
            EXPECT_NEAR(actual.transform[i], expected.transform[i], tolerance)
                << "geotransform " << i;
        else
            EXPECT_DOUBLE_EQ(actual.transform[i], expected.transform[i]) << "geotransform " << i;
    }
    EXPECT_EQ(actual.hasNodata, expected.hasNodata);
    EXPECT_EQ(actual.nodata, expected.nodata);
    std::size_t differing = 0;
    // The first five differences are reported one by one, while the counter goes on to the full
    // total checked below.
    for (std::size_t i = 0; i < actual.cells.size(); ++i)
        if (actual.cells[i] != expected.cells[i] && differing++ < 5)
            ADD_FAILURE() << "cell " << i % actual.width << "," << i / actual.width << ": "
                          << actual.cells[i] << " instead of " << expected.cells[i];
    EXPECT_EQ(differing, 0u);
}

// Gives a short form that can be compared without the wording of the WKT, such as EPSG:4326, or
// horizontal and vertical codes joined by a plus for a compound system. Empty input gives an empty
// string, and a node without a code gives a question mark.
std::string CrsCodes(const std::string& wkt) {
    if (wkt.empty())
        return {};
    OGRSpatialReferenceH srs = OSRNewSpatialReference(wkt.c_str());
    std::string codes;
    const auto code = [&](const char* node) {
        const char* authority = OSRGetAuthorityName(srs, node);
        const char* number = OSRGetAuthorityCode(srs, node);
        return authority && number ? std::string(authority) + ":" + number : std::string("?");
    };
    if (OSRIsCompound(srs)) {
        codes = code(OSRIsProjected(srs) ? "COMPD_CS|PROJCS" : "COMPD_CS|GEOGCS");
        // Drops the five characters of "EPSG:", so EPSG:5703 is appended as +5703.
        codes += "+" + code("COMPD_CS|VERT_CS").substr(5);
    } else {
        codes = code(OSRIsProjected(srs) ? "PROJCS" : "GEOGCS");
    }
    OSRDestroySpatialReference(srs);
    return codes;
}

// A sloping plane: a degree of latitude adds 1200 and a degree of longitude 120, so a shifted cell
// shows up in its value. Longitude -105, latitude 39 gives -1200 - 12600 = -13800, which fits in
// 16 bits.
double Encoded(double lon, double lat) {
    return (lat - 40) * 1200 + lon * 120;
}

// Patches 7919 by 6007 units, each step north moving three places along the list. The class
// depends on position alone, so overlapping tiles agree. Adding 12 before the second remainder
// handles negative cells: x = -1, y = 0 gives cell -1, index 11 and class 95.
int ClassAt(double x, double y) {
    static const int codes[] = {11, 21, 22, 23, 31, 41, 42, 52, 71, 81, 82, 95};
    const long cell = static_cast<long>(std::floor(x / 7919.0) + 3 * std::floor(y / 6007.0));
    return codes[((cell % 12) + 12) % 12];
}

void WriteTile(const fs::path& path, const TileLayout& layout) {
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    char compress[] = "COMPRESS=DEFLATE";
    char* creation[] = {compress, nullptr};
    // A bare file name has an empty parent path; making it absolute first yields the working
    // directory, which create_directories accepts.
    fs::create_directories(fs::absolute(path).parent_path());
    const auto type = static_cast<GDALDataType>(layout.cellType);
    std::unique_ptr<void, void (*)(void*)> dataset(
        GDALCreate(driver, platform::Utf8FromPath(path).c_str(), layout.width, layout.height, 1,
                   type, creation),
        [](void* d) { GDALClose(d); });
    if (!dataset)
        throw std::runtime_error("GDAL cannot create " + path.string());
    double transform[6] = {layout.west, layout.cellX, 0, layout.north, 0, -layout.cellY};
    GDALSetGeoTransform(dataset.get(), transform);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (OSRSetFromUserInput(srs, layout.crs.c_str()) != OGRERR_NONE)
        throw std::runtime_error("GDAL does not know " + layout.crs);
    GDALSetSpatialRef(dataset.get(), srs);
    OSRDestroySpatialReference(srs);
    GDALRasterBandH band = GDALGetRasterBand(dataset.get(), 1);
    if (layout.hasNodata)
        GDALSetRasterNoDataValue(band, layout.nodata);
    std::vector<double> row(static_cast<std::size_t>(layout.width));
    for (int r = 0; r < layout.height; ++r) {
        // Values are taken at cell centres, hence the half cell. Rows run southwards, which is
        // also why the geotransform has a negative cell height.
        const double y = layout.north - (r + 0.5) * layout.cellY;
        for (int c = 0; c < layout.width; ++c) {
            const double x = layout.west + (c + 0.5) * layout.cellX;
            row[static_cast<std::size_t>(c)] = type == GDT_Byte    ? ClassAt(x, y)
                                               : type == GDT_Int16 ? std::round(Encoded(x, y))
                                                                   : Encoded(x, y);
        }
        if (GDALRasterIO(band, GF_Write, 0, r, layout.width, 1, row.data(), layout.width, 1,
                         GDT_Float64, 0, 0) != CE_None)
            throw std::runtime_error("GDAL cannot write " + path.string());
    }
}

// Returns the window asked for, as west, north, east, south in the grid's own units, before it is
// widened to whole cells. In overlaps the VRT shows the later source, so the order of `sources`
// affects the result.
std::array<double, 4> PeerMosaic(const std::vector<fs::path>& sources, const Box& box,
                                 const fs::path& output) {
    std::vector<std::string> build{"gdalbuildvrt", "-q", "peer.vrt"};
    for (const fs::path& source : sources)
        build.push_back(testing_support::HostPath(source));
    fixtures::RunProgram(build);
    const Raster grid = ReadRaster("peer.vrt");
    std::array<double, 4> window{box.west, box.north, box.east, box.south};
    if (grid.srs.find("Albers") != std::string::npos) {
        const auto envelope = AlbersEnvelope(box);
        // The envelope is min x, min y, max x, max y, while -projwin wants the upper left corner
        // and then the lower right.
        window = {envelope[0], envelope[3], envelope[2], envelope[1]};
    }
    // gdal_translate keeps the cell of the west and north edges but rounds the width and height,
    // so a part of a cell at the east or south edge may go: edges on cell boundaries keep all.
    const auto& gt = grid.transform;
    // Works for y as well, since a negative size makes the count grow southwards. With origin
    // -105.2 and 30 cells a degree, west -104.6133 is 17.6 cells in and moves out to 17, or
    // -104.6333. The 1e-6 keeps an edge already on a boundary from gaining a cell through rounding
    // error.
    const auto edge = [](double origin, double size, double at, bool up) {
        const double cells = (at - origin) / size;
        return origin + (up ? std::ceil(cells - 1e-6) : std::floor(cells + 1e-6)) * size;
    };
    fixtures::RunProgram(
        {"gdal_translate", "-q", "-projwin", Number(edge(gt[0], gt[1], window[0], false)),
         Number(edge(gt[3], gt[5], window[1], false)), Number(edge(gt[0], gt[1], window[2], true)),
         Number(edge(gt[3], gt[5], window[3], true)), "peer.vrt",
         testing_support::HostPath(output)});
    fs::remove("peer.vrt");
    return window;
}

} // namespace mosaic_testing
