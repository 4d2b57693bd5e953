#pragma once
// What kestrune-fetch was asked to do: one record filled from the command line, read by the
// run. A new option is a field here, an entry in the option table and a case in the parser.

#include "planning/DataType.h"

#include <string>
#include <vector>

namespace cli {

struct Options {
    // The box as typed; the dialog reads them as it reads its edits.
    std::string south, north, west, east;
    DataType type = Srtm1;
    std::vector<DataType> moreTypes; // fetched after `type` in the same run (--type a,b)
    bool list = false;
    std::string output; // empty: the current directory
    std::string source; // empty: the stored source of the product
    enum class Proxy { Stored, Use, Off } proxy = Proxy::Stored;
    std::string proxyHost, proxyPort; // with Proxy::Use
    std::string caFile;               // an extra certificate authority; empty: the system's only
    std::string report;               // --report FILE; empty: none
    std::string mosaic;               // --mosaic FILE (.tif, .tiff or .vrt); empty: none
    bool quiet = false;               // only errors and the final texts
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Options options;
    std::string usageError; // empty when the command line was understood
};

ParseResult ParseOptions(int argc, char* argv[]);

// The --help text.
const char* UsageText();

} // namespace cli
