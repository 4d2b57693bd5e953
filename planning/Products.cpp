/*
 * Keeps one constant row per product and answers from it by type, by short name or as the whole
 * list. The rows are filled by position in the order of Product's fields, so a field added in the
 * middle shifts the values after it; the NED rows stop at the nodata and take Product's defaults
 * for the rest. A tile's names start from a code made with the row's pattern, which ExpandForm
 * then sets into the row's forms. Nothing writes to the table, so the references and pointers
 * handed out stay valid for the whole run.
 */
#include "planning/Products.h"

#include "planning/TileSources.h"

#include <algorithm>

namespace planning {

namespace {

constexpr const char* kCopernicusAttribution =
    "\xC2\xA9 DLR e.V. 2010-2014 and \xC2\xA9 Airbus Defence and Space GmbH 2014-2018 provided "
    "under COPERNICUS by the European Union and ESA; all rights reserved\n";

constexpr const char* kUsgsLicence = "Public domain (U.S. Geological Survey, 3D Elevation Program)";

// The mosaic's CRS is EPSG:<horizontal>+<vertical> where the heights' datum has a code (EGM96
// 5773, NAVD88 5703, EGM2008 3855). Its nodata is the product's own; Copernicus tiles declare
// none, and -32767 is the value the product's own void cells were given.
//
// A GLO-30 tile is 3600 x 3600 Float32 cells at most (52 MB before compression); GLO-90 a
// ninth of that. The result sizes: SRTM 3601 x 3601 16-bit cells, NED 1" 3612 x 3612 and
// NED 1/3" 10812 x 10812 32-bit cells; a Copernicus download is its own result.
constexpr Product kProducts[] = {
    {Srtm1,
     "srtm1",
     "SRTM 1\"",
     "SRTM 1 arc-second",
     "SRTM",
     kSrtmSourceName,
     kSrtmSourceDefault,
     CodeCorner::SouthWest,
     "%s%02d%s%03d",
     "{code}.SRTMGL1.hgt.zip",
     "{file}",
     "SRTM",
     "{code}.hgt",
     "{result}",
     1,
     10'000'000,
     26'000'000,
     100,
     "EGM96",
     "Public domain (NASA / USGS Shuttle Radar Topography Mission)",
     nullptr,
     false,
     false,
     4326,
     5773,
     -32768,
     true,
     CellKind::Int16},
    {Ned1,
     "ned1",
     "USGS NED 1\"",
     "USGS NED 1 arc-second",
     "NED 1\"",
     kUsgsSourceName,
     kUsgsSourceDefault,
     CodeCorner::NorthWest,
     "%s%02d%s%03d",
     "USGS_1_{code}.tif",
     "1/TIFF/current/{code}/{file}",
     "NED_1",
     "USGS_1_{code}",
     "{result}/USGS_1_{code}.flt",
     1,
     35'000'000,
     53'000'000,
     250,
     "NAVD88",
     kUsgsLicence,
     nullptr,
     false,
     false,
     4269,
     5703,
     -999999},
    {Ned13,
     "ned13",
     "USGS NED 1/3\"",
     "USGS NED 1/3 arc-second",
     "NED 1/3\"",
     kUsgsSourceName,
     kUsgsSourceDefault,
     CodeCorner::NorthWest,
     "%s%02d%s%03d",
     "USGS_13_{code}.tif",
     "13/TIFF/current/{code}/{file}",
     "NED_13",
     "USGS_13_{code}",
     "{result}/USGS_13_{code}.flt",
     1,
     300'000'000,
     468'000'000,
     600,
     "NAVD88",
     kUsgsLicence,
     nullptr,
     false,
     false,
     4269,
     5703,
     -999999},
    {Nlcd2021,
     "nlcd2021",
     "NLCD 2021",
     "NLCD 2021 land cover",
     "NLCD",
     kNlcdSourceName,
     kNlcdSourceDefault,
     CodeCorner::SouthWest,
     "%s%02d%s%d",
     "NLCD2021_{code}.ZIP",
     "{file}",
     "NLCD_2021",
     "NLCD2021_{code}",
     "{result}/NLCD2021_{code}.tif",
     3,
     30'000'000,
     100'000'000,
     500,
     "",
     "Public domain (Multi-Resolution Land Characteristics Consortium)",
     nullptr,
     true,
     true,
     5070,
     0,
     250,
     false,
     CellKind::Byte},
    {Cop30,
     "cop30",
     "Copernicus GLO-30",
     "Copernicus DEM GLO-30",
     "Copernicus GLO-30",
     kCopernicusSourceName,
     kCopernicusSourceDefault,
     CodeCorner::SouthWest,
     "%s%02d_00_%s%03d_00",
     "Copernicus_DSM_COG_10_{code}_DEM.tif",
     "Copernicus_DSM_COG_10_{code}_DEM/{file}",
     "COP30",
     "Copernicus_DSM_COG_10_{code}_DEM.tif",
     "{result}",
     1,
     25'000'000,
     30'000'000,
     150,
     "EGM2008",
     kCopernicusAttribution,
     kCopernicusAttribution,
     false,
     false,
     4326,
     3855,
     -32767,
     false,
     CellKind::Float32,
     true},
    {Cop90,
     "cop90",
     "Copernicus GLO-90",
     "Copernicus DEM GLO-90",
     "Copernicus GLO-90",
     kCopernicusSourceName,
     kCopernicusSourceDefault,
     CodeCorner::SouthWest,
     "%s%02d_00_%s%03d_00",
     "Copernicus_DSM_COG_30_{code}_DEM.tif",
     "Copernicus_DSM_COG_30_{code}_DEM/{file}",
     "COP90",
     "Copernicus_DSM_COG_30_{code}_DEM.tif",
     "{result}",
     1,
     3'000'000,
     4'000'000,
     20,
     "EGM2008",
     kCopernicusAttribution,
     kCopernicusAttribution,
     false,
     false,
     4326,
     3855,
     -32767,
     false,
     CellKind::Float32,
     true},
};

// Goes on searching behind the inserted value, so a value that itself holds `field` is not
// expanded again and the loop ends. `field` must not be empty, since an empty one matches
// everywhere and the loop would not end.
void ReplaceAll(std::string& text, std::string_view field, std::string_view value) {
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

} // namespace

std::span<const Product> Products() {
    return kProducts;
}

// Searches instead of indexing because the enumeration has a gap: Nlcd2021 is 4, but its row is at
// index 3.
const Product& ProductOf(DataType type) {
    const auto* row = std::find_if(std::begin(kProducts), std::end(kProducts),
                                   [type](const Product& p) { return p.type == type; });
    // A value outside the enumeration can only come from a cast; the first row keeps it sane.
    return row == std::end(kProducts) ? kProducts[0] : *row;
}

// Compares exactly, case included: "ned13" finds its row, "NED13" gives nullptr, which the caller
// has to check.
const Product* ProductNamed(std::string_view name) {
    for (const Product& product : kProducts)
        if (product.shortName == name)
            return &product;
    return nullptr;
}

// The order counts: a "{file}" brought in with `code` would still be expanded, a "{code}" brought
// in with `file` would not. An argument left at its empty default deletes its field from the text.
// With the code n39w105, "1/TIFF/current/{code}/{file}" becomes
// "1/TIFF/current/n39w105/USGS_1_n39w105.tif".
std::string ExpandForm(std::string_view form, std::string_view code, std::string_view file,
                       std::string_view result) {
    std::string text(form);
    ReplaceAll(text, "{code}", code);
    ReplaceAll(text, "{file}", file);
    ReplaceAll(text, "{result}", result);
    return text;
}

} // namespace planning

// The product facts the older interfaces name one by one.
std::int64_t EstimatedBytes(DataType type) {
    // ProductOf falls back to the first row, so a value outside the enumeration gets SRTM's
    // 10'000'000.
    return planning::ProductOf(type).estimateBytes;
}

std::string_view ProductShortName(DataType type) {
    // The view points at a string literal in the table, so it outlives the call.
    return planning::ProductOf(type).shortName;
}

// `type` is left as it was when the name is unknown, so check the result before using it.
bool ProductFromShortName(std::string_view name, DataType& type) {
    const planning::Product* product = planning::ProductNamed(name);
    if (product)
        type = product->type;
    return product != nullptr;
}
