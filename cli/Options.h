#pragma once
// What kestrune-fetch was asked to do: one record filled from the command line, read by the
// run. A new option is a field here and one row of the option table in Options.cpp, which the
// parser, --help and the check that the README names every option all read.

#include "download/ProxyChoice.h"
#include "planning/DataType.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cli {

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
    bool quiet = false;         // only errors and the final texts
    bool verbose = false;       // every request, status, redirect, retry and proxy on stderr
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
    // Takes the option (and its value, nullptr for a flag) into the record; the usage error
    // when the value is unusable.
    std::optional<std::string> (*take)(Options& options, const char* value);
};

// Every option, in the order --help lists them.
std::span<const DeclaredOption> OptionTable();

// The --help text.
const char* UsageText();

} // namespace cli
