#pragma once
// What kestrune-fetch was asked to do: one record filled from the command line, read by the
// run. A new option is a field here, its name in `names` and one row of the option table in
// Options.cpp, which the parser, --help and the check that the README names every option all
// read.

#include "download/ProxyChoice.h"
#include "planning/DataType.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cli {

// The long names of the options, without "--", each spelt here once: the option table declares
// its rows with them, and a message that names an option takes its name from its row or here.
namespace names {
inline constexpr const char* kSouth = "south";
inline constexpr const char* kNorth = "north";
inline constexpr const char* kWest = "west";
inline constexpr const char* kEast = "east";
inline constexpr const char* kBbox = "bbox";
inline constexpr const char* kArea = "area";
inline constexpr const char* kType = "type";
inline constexpr const char* kOutput = "output";
inline constexpr const char* kSource = "source";
inline constexpr const char* kList = "list";
inline constexpr const char* kProxy = "proxy";
inline constexpr const char* kNoProxy = "no-proxy";
inline constexpr const char* kCaFile = "ca-file";
inline constexpr const char* kCacheDir = "cache-dir";
inline constexpr const char* kCacheMax = "cache-max";
inline constexpr const char* kCacheLink = "cache-link";
inline constexpr const char* kNoCache = "no-cache";
inline constexpr const char* kCacheInfo = "cache-info";
inline constexpr const char* kMosaic = "mosaic";
inline constexpr const char* kResampling = "resampling";
inline constexpr const char* kTSrs = "t-srs";
inline constexpr const char* kTr = "tr";
inline constexpr const char* kTap = "tap";
inline constexpr const char* kLike = "like";
inline constexpr const char* kHeights = "heights";
inline constexpr const char* kFillVoids = "fill-voids";
inline constexpr const char* kOnlyBox = "only-box";
inline constexpr const char* kReport = "report";
inline constexpr const char* kQuiet = "quiet";
inline constexpr const char* kVerbose = "verbose";
inline constexpr const char* kHelp = "help";
inline constexpr const char* kVersion = "version";
} // namespace names

// How a message names the option `name`: "option '--name'".
std::string OptionNamed(const char* name);
// How a message mentions another option: "--name".
std::string Dashed(const char* name);

struct Options {
    // The box as typed; the dialog reads them as it reads its edits.
    std::string south, north, west, east;
    // The products, in the order fetched (--type a,b fetches several in one run); at least one.
    std::vector<DataType> types{Srtm1};
    bool list = false;
    std::string output;                         // empty: the current directory
    std::string source;                         // empty: the stored source of the product
    std::optional<download::ProxyChoice> proxy; // --proxy or --no-proxy; none: the stored one
    std::string caFile;     // an extra certificate authority; empty: the system's only
    std::string report;     // --report FILE; empty: none
    std::string mosaic;     // --mosaic FILE (.tif, .tiff, .vrt or .flt); empty: none
    std::string resampling; // --resampling nearest|bilinear|cubic; empty: bilinear
    std::string area;       // --area FILE instead of the four edges; empty: none
    // --bbox W,S,E,N as typed, instead of the four edges; west > east crosses 180.
    std::string bboxWest, bboxSouth, bboxEast, bboxNorth;
    // The raster's settings, as typed and checked for their form; the run checks the CRS.
    std::string targetSrs;  // --t-srs CRS
    double resolutionX = 0; // --tr XRES[,YRES]; 0: none
    double resolutionY = 0;
    bool targetAligned = false; // --tap
    std::string like;           // --like FILE
    bool ellipsoidal = false;   // --heights ellipsoidal
    int fillVoids = 0;          // --fill-voids[=DIST]; 0: none
    bool onlyBox = false;       // --only-box: the raster of the box, no tile kept
    // The shared tile cache: --no-cache, --cache-dir DIR, --cache-max SIZE, --cache-link hard,
    // --cache-info (print where it is, its size and tile count, and fetch nothing).
    bool noCache = false;
    std::string cacheDir;
    std::uint64_t cacheMaxBytes = 0;
    bool cacheHardLinks = false;
    bool cacheInfo = false;
    bool quiet = false;   // only errors and the final texts
    bool verbose = false; // every request, status, redirect, retry and proxy on stderr
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Options options;
    std::string usageError; // empty when the command line was understood
};

ParseResult ParseOptions(int argc, char* argv[]);

// One command-line option, declared once.
struct DeclaredOption {
    const char* name; // the long name, without "--"
    char shortName;   // 0 for none
    // What --help calls its value ("FILE"); nullptr for a flag; in brackets ("[DIST]") for a
    // value that may be left out (--fill-voids or --fill-voids=50).
    const char* argument;
    const char* section; // the heading --help lists it under
    const char* help;    // its lines in --help, separated by '\n'
    // Takes the option (and its value, nullptr for a flag) into the record; the usage error,
    // naming the option by `name` (the row's own), when the value is unusable.
    std::optional<std::string> (*take)(Options& options, const char* name, const char* value);
};

// Every option, in the order --help lists them.
std::span<const DeclaredOption> OptionTable();

// The --help text.
const char* UsageText();

} // namespace cli
