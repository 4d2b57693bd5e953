#pragma once
// What each product is, in one row: its names, where it comes from, how its tiles are named and
// where they lie, how large they are, what their heights are measured from and what licence
// travels with them. Everything that asks "which product" reads its row here; a new product is
// a new row (and its radio button in app/ProductButtons, its processing in postprocess/).

#include "planning/DataType.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace planning {

// How a tile's code is spelt from its corner.
// The cell type of a product's tiles.
enum class CellKind { Int16, Byte, Float32 };

enum class CodeCorner {
    SouthWest, // N38W105: the south-west corner, capital letters
    NorthWest, // n39w105: the north-west corner (lat + 1), small letters
};

struct Product {
    DataType type;
    // kestrune-fetch's --type, the report and the mosaic's file name say it.
    std::string_view shortName;
    // The name in messages ("No source is set for SRTM 1\" tiles").
    std::string_view label;
    // The name written into the mosaic's metadata.
    std::string_view longName;
    // The name of the size limit's reason ("larger than any SRTM tile (100 MB)").
    std::string_view limitName;

    // Where the tiles come from: the setting (shared by products of one host) and its default.
    const char* sourceSetting;
    const char* sourceDefault;

    // The tile's names. `codePattern` formats (letter, latitude, letter, longitude) from
    // `corner`; the forms below expand "{code}" and, in `urlForm`, "{file}" (the remote file).
    CodeCorner corner;
    const char* codePattern;
    std::string_view remoteFileForm; // the server's file, also the download's name
    std::string_view urlForm;        // appended to the source prefix
    std::string_view folder;         // the product's folder in the output directory
    std::string_view resultForm;     // in `folder`: where post-processing leaves the tile
    // The raster the mosaic reads, relative to the output directory; "{result}" is the result
    // path.
    std::string_view rasterForm;
    int tileDegrees; // a tile's side

    std::int64_t estimateBytes;      // planning's guess of a download until it announces its size
    std::int64_t resultBytes;        // about what one tile's result takes on disk
    std::int64_t sizeLimitMegabytes; // a download larger than this is no tile of the product

    const char* verticalDatum; // "" where the cells are no heights
    std::string_view licence;  // written into the mosaic's metadata
    const char* attribution;   // written as ATTRIBUTION.txt beside the tiles, or nullptr

    // Whether the source may name a coverage service (a URL whose path ends in "/wcs") that is
    // asked for each tile's envelope, instead of a prefix of files.
    bool coverageService = false;
    // Whether the classes of its cells are codes, which a mosaic never blends.
    bool categorical = false;

    // The raster of the box: its horizontal CRS and the vertical one of its heights (EPSG
    // codes, 0 for none), and the nodata it declares.
    int horizontalEpsg = 0;
    int verticalEpsg = 0;
    double mosaicNodata = 0;

    // Whether its server signs the user in with the cookie file (and its redirects carry that
    // sign-in), so its transfers send the cookies, and no others do.
    bool signsInWithCookies = false;
    // How its tiles hold their cells.
    CellKind cells = CellKind::Float32;
    // Whether its cells are centred on whole degrees, so that a tile's edge cells reach half a
    // cell into its neighbours.
    bool cellsCentredOnWholeDegrees = false;
};

// Every product, in the order the window and --help list them.
std::span<const Product> Products();

// The row of `type`, which every DataType value has.
const Product& ProductOf(DataType type);

// The row whose short name is `name`, or nullptr.
const Product* ProductNamed(std::string_view name);

// `form` with "{code}", "{file}" and "{result}" replaced by the given texts.
std::string ExpandForm(std::string_view form, std::string_view code, std::string_view file = {},
                       std::string_view result = {});

} // namespace planning
