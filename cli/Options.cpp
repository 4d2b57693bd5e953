/*
 * Turns the command line into an Options record or the text of a usage error, and writes the
 * --help text, all from the one table kOptions. ParseOptions derives getopt_long's tables from it
 * and passes each value to the row's `take` function, which stores the value or returns a problem;
 * the first problem ends the parse. Checks that involve several options wait for
 * CombinationProblem, after the last option is read, because options may come in any order.
 * UsageText walks the same rows, so a new row reaches both the parser and the help. Parsing uses
 * getopt's global variables, so two threads must not parse at once.
 */
#include "cli/Options.h"

#include "cache/TileCache.h"
#include "mosaic/Mosaic.h"
#include "planning/AreaValidation.h"
#include "planning/Products.h"
#include "planning/TileSources.h"
#include "settings/SettingsChecks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <getopt.h>
#include <optional>
#include <string_view>
#include <vector>

namespace cli {

namespace {

// The dialog reads any text (an unreadable one as 0), but on a command line a coordinate that
// is not a number at all is a typing mistake worth stopping for.
bool IsNumber(const std::string& text) {
    // Only a check: the converted number is not kept, and Options holds the coordinate as the text
    // that was typed.
    return planning::IsDecimalNumber(text);
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

using Problem = std::optional<std::string>;

// An option without a value: it only turns its flag on.
template <bool Options::*flag> Problem TurnOn(Options& o, const char*, const char*) {
    // The flag is a template argument rather than a parameter, so that each instance is a plain
    // function with the signature a row's `take` needs.
    o.*flag = true;
    return std::nullopt;
}

// The field is written before the check, so a refused value stays in the record; ParseOptions
// stops there and reports the problem. An option given twice keeps its last value.
// CombinationProblem later reads an empty field as "not given".
Problem TakeCoordinate(std::string& field, const char* name, const char* value) {
    field = value;
    if (!IsNumber(value))
        return OptionNamed(name) + " needs a number, not " + Quoted(value);
    return std::nullopt;
}

// What a value that may not be empty names, in "option '--output' needs a directory".
Problem TakeText(std::string& field, const char* name, const char* what, const char* value) {
    // `--output=` reaches this as an empty string. It has to be refused here, because
    // CombinationProblem takes an empty text to mean that the option was not given at all.
    field = value;
    if (field.empty())
        return OptionNamed(name) + " needs " + what;
    return std::nullopt;
}

// Joins the short names for an error message: the first gets no separator, the last gets " or ",
// the others a comma, as in "a, b or c".
std::string ProductNameList() {
    std::string list;
    const auto products = planning::Products();
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (i > 0)
            list += i + 1 == products.size() ? " or " : ", ";
        list += products[i].shortName;
    }
    return list;
}

// A comma-separated list fetches several products in one run.
Problem TakeTypes(Options& o, const char*, const char* value) {
    // The list replaces what was there, so a second --type does not add to the first and the
    // starting value of Options is dropped.
    o.types.clear();
    const std::string_view list = value;
    // The bound is <= so that the empty name after a trailing comma is looked up too, instead of
    // being passed over. For "srtm1,ned1" (10 characters) the first comma is at 5, the second name
    // starts at 6 and runs to the end, and start becomes 11, which ends the loop. An empty list
    // still goes round once, so success leaves at least one type.
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view name = list.substr(start, comma - start);
        DataType type = Srtm1;
        if (!ProductFromShortName(name, type))
            return "unknown type " + Quoted(name) + " (use " + ProductNameList() + ")";
        if (std::find(o.types.begin(), o.types.end(), type) != o.types.end())
            return "type " + Quoted(name) + " is named twice";
        o.types.push_back(type);
        start = comma + 1;
    }
    return std::nullopt;
}

Problem TakeProxy(Options& o, const char* name, const char* text) {
    const std::string_view value = text;
    // The last colon is the one before the port; an IPv6 host has colons of its own. "[::1]:8080"
    // splits at 5 into "[::1]" and "8080". The test for npos must stay first below, since the
    // substr calls rely on a colon having been found. The two checks return a problem, so a true
    // result means a bad part.
    const std::size_t colon = value.rfind(':');
    // The same checks as the settings dialog's: a host name, IPv4 or [IPv6], a port.
    if (colon == std::string_view::npos ||
        settings::CheckProxyAddress(std::string(value.substr(0, colon))) ||
        settings::CheckProxyPort(std::string(value.substr(colon + 1))))
        return OptionNamed(name) + " needs HOST:PORT, not " + Quoted(value);
    // --proxy and the option for no proxy write the same field and are not checked against each
    // other: the later one on the command line wins.
    o.proxy = download::ProxyChoice::Use(std::string(value.substr(0, colon)),
                                         std::string(value.substr(colon + 1)));
    return std::nullopt;
}

Problem TakeResolution(Options& o, const char* name, const char* value) {
    // Both sizes are filled from the one value. CombinationProblem takes resolutionX above 0 as
    // the sign that --tr was given, so an accepted size has to be positive.
    if (!planning::ReadCellSize(value, o.resolutionX, o.resolutionY))
        return OptionNamed(name) + " needs XRES or XRES,YRES, positive numbers, not " +
               Quoted(value);
    return std::nullopt;
}

// W,S,E,N as GeoJSON and STAC write a bounding box.
Problem TakeBbox(Options& o, const char* name, const char* value) {
    std::vector<std::string> parts;
    const std::string_view text = value;
    // Each part is added before the end is tested, so empty parts count: "1,2,3,4," gives five
    // parts and is refused by the size check below, and an empty value gives one part.
    for (std::size_t start = 0;;) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        parts.emplace_back(text.substr(start, comma - start));
        if (comma == text.size())
            break;
        start = comma + 1;
    }
    if (parts.size() != 4 || !std::all_of(parts.begin(), parts.end(), IsNumber))
        return OptionNamed(name) + " needs W,S,E,N, four numbers, not " + Quoted(text);
    // The order is west, south, east, north: "178,-18,-178,-16" puts 178 in west and -178 in east.
    // The box has fields of its own, apart from the four edge options, so that CombinationProblem
    // can tell when both forms were given.
    o.bboxWest = parts[0], o.bboxSouth = parts[1], o.bboxEast = parts[2], o.bboxNorth = parts[3];
    return std::nullopt;
}

Problem TakeHeights(Options& o, const char* name, const char* value) {
    const std::string_view text = value;
    if (text != "orthometric" && text != "ellipsoidal")
        return OptionNamed(name) + " needs orthometric or ellipsoidal, not " + Quoted(text);
    // Assigned for either word, so a later "orthometric" takes back an earlier "ellipsoidal".
    o.ellipsoidal = text == "ellipsoidal";
    return std::nullopt;
}

// Past this distance the fill would reach tens of kilometres: a void that large is no void.
constexpr int kLargestFillDistance = 10000;

Problem TakeFillVoids(Options& o, const char* name, const char* value) {
    // The argument is optional, and getopt_long then accepts it only when joined with "=". Without
    // it the value is null and the default distance is used; a number given as a separate word is
    // left over and ParseOptions refuses it as an unexpected argument.
    if (!value) {
        o.fillVoids = mosaic::kDefaultFillVoidsDistance;
        return std::nullopt;
    }
    const std::string text = value;
    // Five characters are enough for 10000 and keep the number at 99999 or less, so atoi cannot
    // overflow. Signs, blanks and decimal points fail the digit test. The lambda takes unsigned
    // char because isdigit is undefined for negative values.
    const bool digits =
        !text.empty() && text.size() <= 5 &&
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    // 0 stands for a text that is not a plain number; it falls below the range, so the one test
    // that follows refuses both kinds of mistake.
    const int distance = digits ? std::atoi(text.c_str()) : 0;
    if (distance < 1 || distance > kLargestFillDistance)
        return OptionNamed(name) + " needs a distance of 1 to 10000 cells, not " + Quoted(text);
    o.fillVoids = distance;
    return std::nullopt;
}

// These headings are compared by address in UsageText, not by their text. A row must therefore use
// one of these constants, and the rows of a section must stand together in kOptions, or the
// heading is printed again.
constexpr const char* kBox =
    "The box, in degrees (negative in the southern and western hemispheres)";
constexpr const char* kWhat = "What and where";
constexpr const char* kNetwork = "Network";
constexpr const char* kOutput = "Output";
constexpr const char* kCache = "The tile cache every project shares";

// Every option, once: its names, its help (lines of at most 56 characters) and what it does to
// the record. --help lists them in this order under their sections' headings.
const DeclaredOption kOptions[] = {
    {names::kSouth, 0, "S", kBox, "southern latitude, -90 to 90",
     [](Options& o, const char* name, const char* v) { return TakeCoordinate(o.south, name, v); }},
    {names::kNorth, 0, "N", kBox, "northern latitude, larger than S",
     [](Options& o, const char* name, const char* v) { return TakeCoordinate(o.north, name, v); }},
    {names::kWest, 0, "W", kBox, "western longitude, -180 to 180",
     [](Options& o, const char* name, const char* v) { return TakeCoordinate(o.west, name, v); }},
    {names::kEast, 0, "E", kBox, "eastern longitude, larger than W",
     [](Options& o, const char* name, const char* v) { return TakeCoordinate(o.east, name, v); }},
    {names::kBbox, 0, "W,S,E,N", kBox,
     "instead of the four: the box as GeoJSON writes it; a W\n"
     "larger than E crosses 180 (178,-18,-178,-16), and the\n"
     "raster of the box runs on past 180",
     TakeBbox},
    {names::kArea, 0, "FILE", kBox,
     "instead of the four: the polygons of a vector file\n"
     "(GeoJSON, GeoPackage, shapefile, KML...) in any CRS; only\n"
     "the tiles they touch are fetched, and the raster of the\n"
     "box (a .tif) is nodata outside them",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.area, name, "a file", v);
     }},
    {names::kType, 0, "TYPE", kWhat,
     "srtm1 (SRTM 1\", the default), ned1 (USGS NED 1\"),\n"
     "ned13 (USGS NED 1/3\"), nlcd2021 (NLCD 2021), cop30\n"
     "(Copernicus GLO-30) or cop90 (Copernicus GLO-90); several\n"
     "separated by commas (srtm1,ned1) are fetched in one run",
     TakeTypes},
    {names::kOutput, 0, "DIR", kWhat, "put the tiles under DIR (default: the current directory)",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.output, name, "a directory", v);
     }},
    {names::kSource, 0, "URL", kWhat,
     "fetch this type's tiles from the https:// prefix URL (ending\n"
     "in /; for nlcd2021 also a coverage service ending in /wcs)\n"
     "instead of the one in the settings",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.source, name, "a URL", v);
     }},
    {names::kList, 0, nullptr, kWhat,
     "print the plan (tile code, URL, file name, \"present\" for a\n"
     "tile on disk, then the counts and the estimated download\n"
     "size) and fetch nothing",
     TurnOn<&Options::list>},
    {names::kProxy, 0, "HOST:PORT", kNetwork, "use this HTTP proxy for this run", TakeProxy},
    {names::kNoProxy, 0, nullptr, kNetwork,
     "use no proxy at all for this run, not even one named by\n"
     "https_proxy or HTTPS_PROXY",
     [](Options& o, const char*, const char*) -> Problem {
         // Off() is a choice of its own, different from leaving the field alone: without either
         // proxy option the settings or the environment decide.
         o.proxy = download::ProxyChoice::Off();
         return std::nullopt;
     }},
    {names::kCaFile, 0, "FILE", kNetwork,
     "also trust the certificate authority in FILE (PEM), e.g.\n"
     "a company proxy's; certificates are always verified",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.caFile, name, "a file", v);
     }},
    {names::kCacheDir, 0, "DIR", kCache,
     "keep and find tiles in DIR (a team's shared folder)\n"
     "instead of the one in the settings (by default\n"
     "$XDG_CACHE_HOME/kestrune, ~/.cache/kestrune)",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.cacheDir, name, "a folder", v);
     }},
    {names::kCacheMax, 0, "SIZE", kCache,
     "keep at most SIZE (20G, 500M) of tiles there, the least\n"
     "recently used going first (default: the setting, else\n"
     "20 GB or a tenth of the disk, whichever is smaller)",
     [](Options& o, const char* name, const char* v) -> Problem {
         const auto bytes = cache::ParseSize(v);
         // A size of 0 is refused like a text that cannot be read, so an accepted limit is at
         // least one byte.
         if (!bytes || *bytes == 0)
             return OptionNamed(name) + " needs a size such as 20G or 500M, not " + Quoted(v);
         o.cacheMaxBytes = *bytes;
         return std::nullopt;
     }},
    {names::kCacheLink, 0, "HOW", kCache,
     "copy (the default: a copy of its own, sharing blocks\n"
     "where the file system can) or hard: tiles kept as they\n"
     "came (Copernicus, NLCD) become hard links to the cache,\n"
     "whose files are then read-only",
     [](Options& o, const char* name, const char* v) -> Problem {
         // The string_view makes the comparisons below look at the characters; comparing the bare
         // pointer with a literal would compare addresses.
         const std::string_view how = v;
         if (how != "hard" && how != "copy")
             return OptionNamed(name) + " needs hard or copy, not " + Quoted(v);
         o.cacheHardLinks = how == "hard";
         return std::nullopt;
     }},
    {names::kNoCache, 0, nullptr, kCache, "neither use nor fill the tile cache in this run",
     TurnOn<&Options::noCache>},
    {names::kCacheInfo, 0, nullptr, kCache,
     "print where the tile cache is, its size and its tile\n"
     "count, and fetch nothing",
     TurnOn<&Options::cacheInfo>},
    {names::kMosaic, 0, "FILE", kOutput,
     "after the fetch, make one raster of exactly the box from\n"
     "the tiles on disk, the one file FILE: a cloud-optimised\n"
     "GeoTIFF when it ends in .tif or .tiff, a VRT over the\n"
     "tiles (no copy) when it ends in .vrt, GridFloat with an\n"
     "exact .hdr and a .prj when it ends in .flt",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.mosaic, name, "a file", v);
     }},
    {names::kResampling, 0, "METHOD", kOutput,
     "how the raster of the box takes the cells of tiles\n"
     "coarser than its finest (Copernicus above 50\n"
     "degrees): nearest, bilinear (the default) or cubic",
     [](Options& o, const char* name, const char* v) -> Problem {
         // The record keeps the name. The lookup only proves that the name is known, and the
         // method it finds is dropped.
         o.resampling = v;
         mosaic::Resampling method;
         if (!mosaic::ResamplingFromName(o.resampling, method))
             return OptionNamed(name) + " needs nearest, bilinear or cubic, not " + Quoted(v);
         return std::nullopt;
     }},
    {names::kTSrs, 0, "CRS", kOutput,
     "with --mosaic: warp the raster into CRS (EPSG:32613, WKT\n"
     "or a PROJ string; horizontal: the heights stay as\n"
     "--heights says), by --resampling (land cover: nearest)",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.targetSrs, name, "a CRS", v);
     }},
    {names::kTr, 0, "XRES[,YRES]", kOutput,
     "with --mosaic: cells of XRES by YRES in the output CRS's\n"
     "units (default: the size GDAL suggests)",
     TakeResolution},
    {names::kTap, 0, nullptr, kOutput,
     "with --tr: the raster's edges on whole multiples of the\n"
     "cell size, so that rasters of one grid line up",
     TurnOn<&Options::targetAligned>},
    {names::kLike, 0, "FILE", kOutput,
     "with --mosaic: take the CRS, extent, cell size and\n"
     "alignment of the raster FILE exactly",
     [](Options& o, const char* name, const char* v) {
         return TakeText(o.like, name, "a raster", v);
     }},
    {names::kHeights, 0, "KIND", kOutput,
     "with --mosaic: orthometric (the product's own, the\n"
     "default) or ellipsoidal (the product's geoid taken off\n"
     "through PROJ; EGM2008 and GEOID18 need their grids)",
     TakeHeights},
    {names::kFillVoids, 0, "[DIST]", kOutput,
     "with --mosaic: fill nodata cells inside the box from\n"
     "valid cells at most DIST cells away (default 100); the\n"
     "cells filled are kept in FILE.filled.tif",
     TakeFillVoids},
    {names::kOnlyBox, 0, nullptr, kOutput,
     "with --mosaic: keep no tiles; read only the cells of the\n"
     "box where the tiles lie (the blocks of a tiled GeoTIFF on\n"
     "a server that answers byte ranges; archives, untiled\n"
     "files and servers without ranges are read whole into a\n"
     "temporary folder, removed after)",
     TurnOn<&Options::onlyBox>},
    {names::kReport, 0, "FILE", kOutput,
     "write the outcome of every tile as JSON to FILE (- for\n"
     "standard output, then the only thing there)",
     [](Options& o, const char* name, const char* v) {
         // "-" passes as any other text that is not empty; its meaning of standard output is not
         // handled here.
         return TakeText(o.report, name, "a file", v);
     }},
    {names::kQuiet, 'q', nullptr, kOutput,
     "print nothing on standard output: only the diagnostics\n"
     "on standard error (the tiles that did not end well,\n"
     "a raster that could not be made, errors)",
     TurnOn<&Options::quiet>},
    {names::kVerbose, 'v', nullptr, kOutput,
     "log every request, response status, redirect, retry wait\n"
     "and proxy on standard error",
     TurnOn<&Options::verbose>},
    {names::kHelp, 'h', nullptr, kOutput, "show this help and exit", TurnOn<&Options::help>},
    {names::kVersion, 'V', nullptr, kOutput, "show the version and exit",
     TurnOn<&Options::version>},
};

// getopt_long's value for an option without a short name: past every character.
constexpr int kFirstLongId = 1000;

// An option with a short name uses that character, so -q and its long form give getopt_long the
// same id, 113 for 'q'. The others use 1000 plus their row, so the fifth row, index 4, is 1004.
// The ids follow the order of the table and must not be stored. Neither ':' nor '?' may become a
// short name, because getopt_long returns those for errors.
int IdOf(std::size_t index) {
    const char shortName = kOptions[index].shortName;
    return shortName != 0 ? shortName : kFirstLongId + static_cast<int>(index);
}

// Null for an id that no row has. ParseOptions depends on that to tell an option from
// getopt_long's ':' and '?' results, and from an optopt of 0.
const DeclaredOption* OptionWithId(int id) {
    for (std::size_t i = 0; i < std::size(kOptions); ++i)
        if (IdOf(i) == id)
            return &kOptions[i];
    return nullptr;
}

// The help column: an option's text starts here, or two blanks after a longer name.
constexpr std::size_t kHelpColumn = 23;

// Must be at least kHelpColumn characters long, as HelpLines views that many of them; raise both
// together.
constexpr char kBlanks[] = "                        ";

std::string HelpLines(const DeclaredOption& option) {
    // The short form, such as "  -q, ", takes six characters, so six blanks keep the long names of
    // the other options in the same column.
    std::string names =
        option.shortName != 0 ? std::string("  -") + option.shortName + ", " : std::string(6, ' ');
    names += Dashed(option.name);
    // An argument that starts with '[' is optional, and its bracket moves in front of the equals
    // sign: "[DIST]" becomes "[=DIST]". "XRES[,YRES]" does not start with one, so it is printed as
    // a required argument.
    if (option.argument && option.argument[0] == '[')
        names += std::string("[=") + (option.argument + 1);
    else if (option.argument)
        names += std::string("=") + option.argument;
    // At least two blanks follow the name. A name part of 12 characters is padded to 23, while one
    // of 22 grows to 24 and its first help line starts one column further right.
    names.resize(std::max(names.size() + 2, kHelpColumn), ' ');
    std::string lines;
    std::string_view help = option.help;
    // The first line is led by the names, each later one by blanks up to the help column. The help
    // text has no newline at its end: the piece that reaches the end is the last line and leaves
    // the loop.
    for (std::string_view indent = names;; indent = std::string_view(kBlanks, kHelpColumn)) {
        const std::size_t end = std::min(help.find('\n'), help.size());
        lines.append(indent).append(help.substr(0, end)) += '\n';
        if (end == help.size())
            return lines;
        help.remove_prefix(end + 1);
    }
}

} // namespace

std::string OptionNamed(const char* name) {
    return "option '" + Dashed(name) + "'";
}

std::string Dashed(const char* name) {
    return std::string("--") + name;
}

// The span looks at the static table itself, without a copy, so it stays valid after the call.
std::span<const DeclaredOption> OptionTable() {
    return kOptions;
}

const char* UsageText() {
    // Built on the first call and kept, so the pointer returned stays valid for later calls and
    // must not be freed.
    static const std::string text = [] {
        std::string usage =
            "Usage: kestrune-fetch --south=S --north=N --west=W --east=E [OPTION]...\n"
            "Fetch terrain and land-cover tiles covering a bounding box into the output\n"
            "directory; tiles already there are skipped.\n";
        // Null equals no row's section, so the first row gets its heading too.
        const char* section = nullptr;
        for (const DeclaredOption& option : kOptions) {
            if (option.section != section) {
                section = option.section;
                usage += std::string("\n") + section + ":\n";
            }
            usage += HelpLines(option);
        }
        // Written by hand, unlike the list of options above: a change to the exit statuses or to a
        // default has to be carried over here.
        return usage +
               "\n"
               "Each tile is named on standard output as it ends (processed, not on the\n"
               "server), and at the end come the final texts and a summary; a tile that failed,\n"
               "with its reason, a raster that could not be made and every other diagnostic go\n"
               "to standard error. On a terminal a live line shows maps downloaded and\n"
               "processed, megabytes, the rate and the time left. Ctrl-C (or SIGTERM, SIGHUP)\n"
               "cancels: the running transfers stop; what each had received stays as\n"
               "<file>.part when its server named the file's version (an ETag or Last-Modified),\n"
               "and the next fetch asks only for the rest, else it is deleted; everything\n"
               "already downloaded is still processed.\n"
               "\n"
               "Without --proxy or a proxy in the settings, the proxy is the environment's as\n"
               "curl reads it: https_proxy (or HTTPS_PROXY, all_proxy, ALL_PROXY), except for\n"
               "the hosts no_proxy (or NO_PROXY) names. Without --ca-file or a CA file in the\n"
               "settings, CURL_CA_BUNDLE or else SSL_CERT_FILE names the authorities to trust,\n"
               "and SSL_CERT_DIR (unless CURL_CA_BUNDLE is set) a folder of them trusted too.\n"
               "Every request says User-Agent: Kestrune/VERSION.\n"
               "\n"
               "Relative names of files and folders are taken from the current directory, not\n"
               "from --output. Nothing given on the command line is stored. Exit status: 0 when\n"
               "every tile of the box is on disk or not on the server (and at least one is on\n"
               "disk), 1 when some tile could not be fetched or processed or nothing was found,\n"
               "2 for a usage error, a rejected box or an unusable set-up, 128 + the signal when\n"
               "canceled (130 for Ctrl-C).\n";
    }();
    return text.c_str();
}

namespace {

// The options' combinations that make no sense, known once every option is read; nullopt when
// they go together.
Problem CombinationProblem(const Options& o) {
    using namespace names;
    // Checked once the type is known: only an NLCD source may be a coverage service.
    if (!o.source.empty() && o.types.size() > 1)
        return OptionNamed(kSource) + " takes a single " + Dashed(kType);
    if (!o.mosaic.empty() && o.types.size() > 1)
        return OptionNamed(kMosaic) + " takes a single " + Dashed(kType);
    // With onlyBox no tile is kept, so without a raster the run would leave nothing behind.
    if (o.onlyBox && o.mosaic.empty())
        return OptionNamed(kOnlyBox) + " needs " + Dashed(kMosaic) + " FILE";
    // The length is tested first because size() - 4 is unsigned: for a name of three characters it
    // would wrap to a huge position and compare would throw std::out_of_range.
    if (o.onlyBox && o.mosaic.size() >= 4 &&
        (o.mosaic.compare(o.mosaic.size() - 4, 4, ".vrt") == 0 ||
         o.mosaic.compare(o.mosaic.size() - 4, 4, ".VRT") == 0))
        return OptionNamed(kOnlyBox) + " keeps no tiles for a .vrt to point at; name a .tif";
    if (o.onlyBox && o.list)
        return OptionNamed(kOnlyBox) + " makes a raster; " + Dashed(kList) + " fetches nothing";
    // Each pair holds whether the option was given and its name. "Given" is read from the value,
    // so --heights=orthometric, which leaves the flag false, is accepted without a raster. When
    // several are out of place, only the first in this order is reported.
    for (const auto& [given, name] :
         {std::pair{!o.targetSrs.empty(), kTSrs}, std::pair{o.resolutionX > 0, kTr},
          std::pair{!o.like.empty(), kLike}, std::pair{o.ellipsoidal, kHeights},
          std::pair{o.fillVoids > 0, kFillVoids}})
        if (given && o.mosaic.empty())
            return OptionNamed(name) + " needs " + Dashed(kMosaic) + " FILE";
    // Since --tr has already been tied to --mosaic above, asking for --tr here ties --tap to
    // --mosaic as well.
    if (o.targetAligned && o.resolutionX <= 0)
        return OptionNamed(kTap) + " needs " + Dashed(kTr);
    if (!o.like.empty() && (!o.targetSrs.empty() || o.resolutionX > 0 || o.targetAligned))
        return OptionNamed(kLike) + " takes the CRS and grid of its raster; give no " +
               Dashed(kTSrs) + ", " + Dashed(kTr) + " or " + Dashed(kTap) + " with it";
    if (!o.source.empty())
        if (auto problem = planning::SourceProblem(o.types.front(), o.source))
            return OptionNamed(kSource) + " " + *problem;
    // Has to come before the return below, which would let cacheInfo through.
    if (o.cacheInfo && o.noCache)
        return OptionNamed(kCacheInfo) + " tells of the cache that " + Dashed(kNoCache) +
               " turns off";
    // These runs need no box, so the checks of the box that follow are left out for them. The
    // checks above still apply, even beside --help.
    if (o.help || o.version || o.cacheInfo)
        return std::nullopt;
    const bool anyEdge = !o.south.empty() || !o.north.empty() || !o.west.empty() || !o.east.empty();
    const std::string edges =
        Dashed(kSouth) + ", " + Dashed(kNorth) + ", " + Dashed(kWest) + " and " + Dashed(kEast);
    // One field stands for the whole option, because TakeBbox fills the four together or not at
    // all.
    if (!o.bboxWest.empty())
        return anyEdge || !o.area.empty() ? Problem(OptionNamed(kBbox) + " replaces " + edges)
                                          : std::nullopt;
    // No bbox was given at this point, so only the four edges can still clash with the area.
    if (!o.area.empty())
        return anyEdge ? Problem(OptionNamed(kArea) + " replaces " + edges) : std::nullopt;
    // All four edges are needed now, and the first empty one is named: with no box at all the
    // message is "missing option '--south'".
    for (const auto& [field, name] : {std::pair{&o.south, kSouth}, std::pair{&o.north, kNorth},
                                      std::pair{&o.west, kWest}, std::pair{&o.east, kEast}})
        if (field->empty())
            return "missing " + OptionNamed(name);
    return std::nullopt;
}

// What getopt_long makes of the one option table.
struct GetoptTables {
    std::vector<option> longOptions;
    // The leading ':' makes getopt_long answer ':' for a missing argument, where it would
    // otherwise answer '?' as for an unknown option.
    std::string shortOptions = ":";
};

GetoptTables GetoptTablesOf() {
    GetoptTables tables;
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        const DeclaredOption& declared = kOptions[i];
        // The way the argument is written in the help decides how it is parsed: null takes none, a
        // leading '[' makes it optional, anything else makes it required.
        const int takes = !declared.argument            ? no_argument
                          : declared.argument[0] == '[' ? optional_argument
                                                        : required_argument;
        // With a null flag pointer getopt_long returns the id itself; with a pointer it would
        // store the id there and return 0.
        tables.longOptions.push_back({declared.name, takes, nullptr, IdOf(i)});
        // Added without a ':' after it, which declares a short option that takes no argument. That
        // holds for the rows that have a short name now; one with an argument would need the ':'
        // here too.
        if (declared.shortName != 0)
            tables.shortOptions += declared.shortName;
    }
    // getopt_long is given no count and reads on until this entry of zeros.
    tables.longOptions.push_back({nullptr, 0, nullptr, 0});
    return tables;
}

} // namespace

ParseResult ParseOptions(int argc, char* argv[]) {
    ParseResult result;
    Options& o = result.options;
    // The options read before the mistake go back along with the message, so a caller has to look
    // at usageError before using them.
    auto fail = [&](std::string message) {
        result.usageError = std::move(message);
        return result;
    };

    const GetoptTables tables = GetoptTablesOf();
    optind = 0; // a fresh scan, also when called more than once
    opterr = 0; // the messages below say it in our own words
    int id;
    while ((id = getopt_long(argc, argv, tables.shortOptions.c_str(), tables.longOptions.data(),
                             nullptr)) != -1) {
        // An id found in the table is an option that was read well; anything else is one of
        // getopt_long's error answers and is sorted out below.
        if (const DeclaredOption* declared = OptionWithId(id)) {
            // optarg is null for an option without an argument and for an optional one left out.
            // Of the functions that read the value, TakeFillVoids alone expects null.
            if (auto problem = declared->take(o, declared->name, optarg))
                return fail(std::move(*problem));
            continue;
        }
        // mingw's getopt_long also answers ':' for an argument given to an option that takes
        // none, naming it in optopt.
        const DeclaredOption* culprit = OptionWithId(optopt);
        // The second half sends mingw's case on to the "takes no argument" message. When an
        // argument is really missing, the culprit is a row that takes one, and the message is
        // given here. argv[optind - 1] is the word just scanned.
        if (id == ':' && !(culprit && !culprit->argument))
            return fail("option " + Quoted(argv[optind - 1]) + " needs an argument");
        // getopt names the culprit in optopt: one of our options given an argument it does not
        // take (our short options never fail alone), an unknown short option, or 0 for an
        // unknown long option.
        if (culprit)
            return fail("option " + Quoted(argv[optind - 1]) + " takes no argument");
        // The letter is named instead of the word, because short options can be joined: in "-xq"
        // the scan is still inside the word when 'x' fails, and argv[optind - 1] would be the word
        // before it.
        if (optopt != 0)
            return fail(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
        // An abbreviation that fits several long options ends here too, as getopt_long accepts a
        // shortened name only when it is unambiguous.
        return fail("unrecognized option " + Quoted(argv[optind - 1]));
    }
    // When the scan ends, optind is at the first word that is not an option. The program takes no
    // such words, so a stray one is refused rather than ignored.
    if (optind < argc)
        return fail("unexpected argument " + Quoted(argv[optind]));
    if (auto problem = CombinationProblem(o))
        return fail(std::move(*problem));
    return result;
}

} // namespace cli
