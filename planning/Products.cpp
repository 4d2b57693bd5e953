/*
 * Answers questions about a product from one constant table, so code elsewhere needs no switch
 * over DataType. A row is found by its enumerator or by its short name, and the lookups hand out
 * references, pointers or views into the table, never copies. Name templates in a row become real
 * names through ExpandForm, which fills in the tile's code, file name and result path. The rows
 * use designated initialisers, which must follow the order of the fields in Product. A field a row
 * leaves out takes the default given there: both NED rows thereby have Float32 cells and send no
 * cookies.
 */
#include "planning/Products.h"

#include "planning/TileSources.h"

#include <algorithm>

namespace planning {

namespace {

constexpr const char* kCopernicusAttribution =
    "\xC2\xA9 DLR e.V. 2010-2014 and \xC2\xA9 Airbus Defence and Space GmbH 2014-2018 provided "
    "under COPERNICUS by the European Union and ESA; all rights reserved\n";

// Shared by the two NED rows, so that both resolutions carry the same wording.
constexpr const char* kUsgsLicence = "Public domain (U.S. Geological Survey, 3D Elevation Program)";

// The mosaic's CRS is EPSG:<horizontal>+<vertical> where the heights' datum has a code (EGM96
// 5773, NAVD88 5703, EGM2008 3855). Its nodata is the product's own; Copernicus tiles declare
// none, and -32767 is the value the product's own void cells were given.
//
// A GLO-30 tile is 3600 x 3600 Float32 cells at most (52 MB before compression); GLO-90 a
// ninth of that. The result sizes: SRTM 3601 x 3601 16-bit cells, NED 1" 3612 x 3612 and
// NED 1/3" 10812 x 10812 32-bit cells; a Copernicus download is its own result.
constexpr Product kProducts[] = {
    {
        .type = Srtm1,
        .shortName = "srtm1",
        .label = "SRTM 1\"",
        .longName = "SRTM 1 arc-second",
        .limitName = "SRTM",
        .sourceSetting = kSrtmSourceName,
        .sourceDefault = kSrtmSourceDefault,
        .corner = CodeCorner::SouthWest,
        .codePattern = "%s%02d%s%03d",
        .remoteFileForm = "{code}.SRTMGL1.hgt.zip",
        .urlForm = "{file}",
        .folder = "SRTM",
        .resultForm = "{code}.hgt",
        .rasterForm = "{result}",
        .tileDegrees = 1,
        .estimateBytes = 10'000'000,
        .resultBytes = 26'000'000,
        .sizeLimitMegabytes = 100,
        .verticalDatum = "EGM96",
        .licence = "Public domain (NASA / USGS Shuttle Radar Topography Mission)",
        .attribution = nullptr,
        .coverageService = false,
        .categorical = false,
        .horizontalEpsg = 4326,
        .verticalEpsg = 5773,
        .mosaicNodata = -32768,
        .signsInWithCookies = true,
        .cells = CellKind::Int16,
    },
    {
        .type = Ned1,
        .shortName = "ned1",
        .label = "USGS NED 1\"",
        .longName = "USGS NED 1 arc-second",
        .limitName = "NED 1\"",
        .sourceSetting = kUsgsSourceName,
        .sourceDefault = kUsgsSourceDefault,
        .corner = CodeCorner::NorthWest,
        .codePattern = "%s%02d%s%03d",
        .remoteFileForm = "USGS_1_{code}.tif",
        .urlForm = "1/TIFF/current/{code}/{file}",
        .folder = "NED_1",
        .resultForm = "USGS_1_{code}",
        .rasterForm = "{result}/USGS_1_{code}.flt",
        .tileDegrees = 1,
        .estimateBytes = 35'000'000,
        .resultBytes = 53'000'000,
        .sizeLimitMegabytes = 250,
        .verticalDatum = "NAVD88",
        .licence = kUsgsLicence,
        .attribution = nullptr,
        .coverageService = false,
        .categorical = false,
        .horizontalEpsg = 4269,
        .verticalEpsg = 5703,
        .mosaicNodata = -999999,
    },
    {
        .type = Ned13,
        .shortName = "ned13",
        .label = "USGS NED 1/3\"",
        .longName = "USGS NED 1/3 arc-second",
        .limitName = "NED 1/3\"",
        .sourceSetting = kUsgsSourceName,
        .sourceDefault = kUsgsSourceDefault,
        .corner = CodeCorner::NorthWest,
        .codePattern = "%s%02d%s%03d",
        .remoteFileForm = "USGS_13_{code}.tif",
        .urlForm = "13/TIFF/current/{code}/{file}",
        .folder = "NED_13",
        .resultForm = "USGS_13_{code}",
        .rasterForm = "{result}/USGS_13_{code}.flt",
        .tileDegrees = 1,
        .estimateBytes = 300'000'000,
        .resultBytes = 468'000'000,
        .sizeLimitMegabytes = 600,
        .verticalDatum = "NAVD88",
        .licence = kUsgsLicence,
        .attribution = nullptr,
        .coverageService = false,
        .categorical = false,
        .horizontalEpsg = 4269,
        .verticalEpsg = 5703,
        .mosaicNodata = -999999,
    },
    {
        .type = Nlcd2021,
        .shortName = "nlcd2021",
        .label = "NLCD 2021",
        .longName = "NLCD 2021 land cover",
        .limitName = "NLCD",
        .sourceSetting = kNlcdSourceName,
        .sourceDefault = kNlcdSourceDefault,
        .corner = CodeCorner::SouthWest,
        .codePattern = "%s%02d%s%d",
        .remoteFileForm = "NLCD2021_{code}.ZIP",
        .urlForm = "{file}",
        .folder = "NLCD_2021",
        .resultForm = "NLCD2021_{code}",
        .rasterForm = "{result}/NLCD2021_{code}.tif",
        .tileDegrees = 3,
        .estimateBytes = 30'000'000,
        .resultBytes = 100'000'000,
        .sizeLimitMegabytes = 500,
        .verticalDatum = "",
        .licence = "Public domain (Multi-Resolution Land Characteristics Consortium)",
        .attribution = nullptr,
        .coverageService = true,
        .categorical = true,
        .horizontalEpsg = 5070,
        .verticalEpsg = 0,
        .mosaicNodata = 250,
        .signsInWithCookies = false,
        .cells = CellKind::Byte,
    },
    {
        .type = Cop30,
        .shortName = "cop30",
        .label = "Copernicus GLO-30",
        .longName = "Copernicus DEM GLO-30",
        .limitName = "Copernicus GLO-30",
        .sourceSetting = kCopernicusSourceName,
        .sourceDefault = kCopernicusSourceDefault,
        .corner = CodeCorner::SouthWest,
        .codePattern = "%s%02d_00_%s%03d_00",
        .remoteFileForm = "Copernicus_DSM_COG_10_{code}_DEM.tif",
        .urlForm = "Copernicus_DSM_COG_10_{code}_DEM/{file}",
        .folder = "COP30",
        .resultForm = "Copernicus_DSM_COG_10_{code}_DEM.tif",
        .rasterForm = "{result}",
        .tileDegrees = 1,
        .estimateBytes = 25'000'000,
        .resultBytes = 30'000'000,
        .sizeLimitMegabytes = 150,
        .verticalDatum = "EGM2008",
        .licence = kCopernicusAttribution,
        .attribution = kCopernicusAttribution,
        .coverageService = false,
        .categorical = false,
        .horizontalEpsg = 4326,
        .verticalEpsg = 3855,
        .mosaicNodata = -32767,
        .signsInWithCookies = false,
        .cells = CellKind::Float32,
        .cellsCentredOnWholeDegrees = true,
    },
    {
        .type = Cop90,
        .shortName = "cop90",
        .label = "Copernicus GLO-90",
        .longName = "Copernicus DEM GLO-90",
        .limitName = "Copernicus GLO-90",
        .sourceSetting = kCopernicusSourceName,
        .sourceDefault = kCopernicusSourceDefault,
        .corner = CodeCorner::SouthWest,
        .codePattern = "%s%02d_00_%s%03d_00",
        .remoteFileForm = "Copernicus_DSM_COG_30_{code}_DEM.tif",
        .urlForm = "Copernicus_DSM_COG_30_{code}_DEM/{file}",
        .folder = "COP90",
        .resultForm = "Copernicus_DSM_COG_30_{code}_DEM.tif",
        .rasterForm = "{result}",
        .tileDegrees = 1,
        .estimateBytes = 3'000'000,
        .resultBytes = 4'000'000,
        .sizeLimitMegabytes = 20,
        .verticalDatum = "EGM2008",
        .licence = kCopernicusAttribution,
        .attribution = kCopernicusAttribution,
        .coverageService = false,
        .categorical = false,
        .horizontalEpsg = 4326,
        .verticalEpsg = 3855,
        .mosaicNodata = -32767,
        .signsInWithCookies = false,
        .cells = CellKind::Float32,
        .cellsCentredOnWholeDegrees = true,
    },
};

// Replaces in place, left to right. `field` must not be empty: an empty text is found at every
// position and the loop would not end. `value` must not view into `text`, which changes under it.
void ReplaceAll(std::string& text, std::string_view field, std::string_view value) {
    // The search goes on behind the inserted value, not at its start, so a value that contains the
    // field is not expanded again and the loop ends. An empty value simply removes the field, and
    // the search resumes at the same position in the shortened text.
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

} // namespace

// The span looks at the table itself, which has static storage, so the span and the addresses of
// its rows stay valid for the whole run. Reordering the rows changes what callers that walk the
// span show, and also which row ProductOf falls back to.
std::span<const Product> Products() {
    return kProducts;
}

// The reference points into the table and may be kept. An enumerator added to DataType without a
// row here would quietly be treated as SRTM 1", so the two have to grow together.
const Product& ProductOf(DataType type) {
    // A linear search is enough for six rows, and it leaves their order independent of the
    // enumerators' values, which indexing by `type` would not.
    const auto* row = std::find_if(std::begin(kProducts), std::end(kProducts),
                                   [type](const Product& p) { return p.type == type; });
    // A value outside the enumeration can only come from a cast; the first row keeps it sane.
    return row == std::end(kProducts) ? kProducts[0] : *row;
}

// The comparison is exact and heeds case: "cop30" finds its row, "COP30" does not. Short names
// have to stay unique, since the first match wins.
const Product* ProductNamed(std::string_view name) {
    for (const Product& product : kProducts)
        if (product.shortName == name)
            return &product;
    // An unknown name is an ordinary answer here, unlike in ProductOf, so callers must test the
    // pointer before using it.
    return nullptr;
}

// For NED 1" with the code n39w105 and the file USGS_1_n39w105.tif, the form
// "1/TIFF/current/{code}/{file}" becomes "1/TIFF/current/n39w105/USGS_1_n39w105.tif". A field
// whose text is left at its empty default vanishes from the result, so a caller that passes only
// the code needs a form with no other field, as the remoteFileForm and resultForm of every row
// are.
std::string ExpandForm(std::string_view form, std::string_view code, std::string_view file,
                       std::string_view result) {
    std::string text(form);
    // Each step also scans what the earlier ones put in, so a code containing "{file}" would
    // itself be expanded. The codes of TileCode hold only letters, digits and underscores, so this
    // does not arise with them.
    ReplaceAll(text, "{code}", code);
    ReplaceAll(text, "{file}", file);
    ReplaceAll(text, "{result}", result);
    return text;
}

} // namespace planning

// The product facts the older interfaces name one by one.
std::int64_t EstimatedBytes(DataType type) {
    // This is the download's size, not that of the result on disk: SRTM 1" gives 10,000,000 here,
    // while its unpacked tile takes 3601 x 3601 x 2 = 25,934,402 bytes, which the row rounds to
    // 26,000,000 in resultBytes.
    return planning::ProductOf(type).estimateBytes;
}

// The view refers to a string literal in the table, so it outlives any caller.
// ProductFromShortName turns it back into the same type.
std::string_view ProductShortName(DataType type) {
    return planning::ProductOf(type).shortName;
}

// On an unknown name `type` keeps the value it had, so a caller can set a default first; the
// return value alone tells whether it was replaced.
bool ProductFromShortName(std::string_view name, DataType& type) {
    const planning::Product* product = planning::ProductNamed(name);
    if (product)
        type = product->type;
    return product != nullptr;
}
