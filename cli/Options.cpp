#include "cli/Options.h"

#include "planning/TileSources.h"
#include "settings/SettingsChecks.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <getopt.h>
#include <locale.h>
#include <string_view>

namespace cli {

namespace {

enum OptionId {
    kSouth = 1000,
    kNorth,
    kWest,
    kEast,
    kType,
    kList,
    kOutput,
    kSource,
    kProxy,
    kNoProxy,
    kCaFile,
    kReport,
    kMosaic,
};

const option kLongOptions[] = {
    {"south", required_argument, nullptr, kSouth},
    {"north", required_argument, nullptr, kNorth},
    {"west", required_argument, nullptr, kWest},
    {"east", required_argument, nullptr, kEast},
    {"type", required_argument, nullptr, kType},
    {"list", no_argument, nullptr, kList},
    {"output", required_argument, nullptr, kOutput},
    {"source", required_argument, nullptr, kSource},
    {"proxy", required_argument, nullptr, kProxy},
    {"no-proxy", no_argument, nullptr, kNoProxy},
    {"ca-file", required_argument, nullptr, kCaFile},
    {"report", required_argument, nullptr, kReport},
    {"mosaic", required_argument, nullptr, kMosaic},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The dialog reads any text (an unreadable one as 0), but on a command line a coordinate that
// is not a number at all is a typing mistake worth stopping for.
bool IsNumber(const std::string& text) {
    static const locale_t classic = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    char* end = nullptr;
    ::strtod_l(text.c_str(), &end, classic);
    return end != text.c_str() && *end == '\0';
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

} // namespace

const char* UsageText() {
    return "Usage: kestrune-fetch --south=S --north=N --west=W --east=E [OPTION]...\n"
           "Fetch terrain and land-cover tiles covering a bounding box into the output\n"
           "directory; tiles already there are skipped.\n"
           "\n"
           "The box, in degrees (negative in the southern and western hemispheres):\n"
           "      --south=S        southern latitude, -90 to 90\n"
           "      --north=N        northern latitude, larger than S\n"
           "      --west=W         western longitude, -180 to 180\n"
           "      --east=E         eastern longitude, larger than W\n"
           "\n"
           "What and where:\n"
           "      --type=TYPE      srtm1 (SRTM 1\", the default), ned1 (USGS NED 1\"),\n"
           "                       ned13 (USGS NED 1/3\"), nlcd2021 (NLCD 2021), cop30\n"
           "                       (Copernicus GLO-30) or cop90 (Copernicus GLO-90); several\n"
           "                       separated by commas (srtm1,ned1) are fetched in one run\n"
           "      --output=DIR     put the tiles under DIR (default: the current directory)\n"
           "      --source=URL     fetch this type's tiles from the https:// prefix URL (ending\n"
           "                       in /; for nlcd2021 also a coverage service ending in /wcs)\n"
           "                       instead of the one in the settings\n"
           "      --list           print the plan (tile code, URL, file name, \"present\" for a\n"
           "                       tile on disk, then the counts and the estimated download\n"
           "                       size) and fetch nothing\n"
           "\n"
           "Network:\n"
           "      --proxy=HOST:PORT  use this HTTP proxy for this run\n"
           "      --no-proxy       use no proxy for this run\n"
           "      --ca-file=FILE   also trust the certificate authority in FILE (PEM), e.g.\n"
           "                       a company proxy's; certificates are always verified\n"
           "\n"
           "Output:\n"
           "      --mosaic=FILE    after the fetch, make one raster of exactly the box from\n"
           "                       the tiles on disk: FILE.tif a cloud-optimised GeoTIFF,\n"
           "                       FILE.vrt a VRT over the tiles (no copy)\n"
           "      --report=FILE    write the outcome of every tile as JSON to FILE\n"
           "  -q, --quiet          print only errors, the final texts and the tiles that\n"
           "                       did not end well\n"
           "  -h, --help           show this help and exit\n"
           "  -V, --version        show the version and exit\n"
           "\n"
           "Each tile is named as it ends (processed, not on the server, or failed with the\n"
           "reason); at the end come the final texts, the tiles that did not end well and a\n"
           "summary. On a terminal a live line shows maps downloaded and processed, megabytes\n"
           "and the rate. Ctrl-C (or SIGTERM, SIGHUP) cancels: the running transfers stop,\n"
           "their partial files are deleted and everything already downloaded is still\n"
           "processed.\n"
           "\n"
           "Nothing given on the command line is stored. Exit status: 0 when every tile of\n"
           "the box is on disk or not on the server (and at least one is on disk), 1 when\n"
           "some tile could not be fetched or processed or nothing was found, 2 for a usage\n"
           "error, a rejected box or an unusable set-up, 128 + the signal when cancelled\n"
           "(130 for Ctrl-C).\n";
}

ParseResult ParseOptions(int argc, char* argv[]) {
    ParseResult result;
    Options& o = result.options;
    auto fail = [&](std::string message) {
        result.usageError = std::move(message);
        return result;
    };

    optind = 0; // a fresh scan, also when called more than once
    opterr = 0; // the messages below say it in our own words
    int id;
    while ((id = getopt_long(argc, argv, ":hqV", kLongOptions, nullptr)) != -1) {
        switch (id) {
        case kSouth:
        case kNorth:
        case kWest:
        case kEast: {
            static const char* const kNames[] = {"--south", "--north", "--west", "--east"};
            std::string* const kFields[] = {&o.south, &o.north, &o.west, &o.east};
            const int index = id - kSouth;
            *kFields[index] = optarg;
            if (!IsNumber(optarg))
                return fail(std::string("option '") + kNames[index] + "' needs a number, not " +
                            Quoted(optarg));
            break;
        }
        case kType: {
            // A comma-separated list fetches several products in one run.
            o.moreTypes.clear();
            const std::string_view list = optarg;
            std::size_t start = 0;
            for (bool first = true; start <= list.size(); first = false) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                const std::string_view name = list.substr(start, comma - start);
                DataType type = Srtm1;
                if (!ProductFromShortName(name, type))
                    return fail("unknown type " + Quoted(name) +
                                " (use srtm1, ned1, ned13, nlcd2021, cop30 or cop90)");
                if (!first && (type == o.type || std::find(o.moreTypes.begin(), o.moreTypes.end(),
                                                           type) != o.moreTypes.end()))
                    return fail("type " + Quoted(name) + " is named twice");
                if (first)
                    o.type = type;
                else
                    o.moreTypes.push_back(type);
                start = comma + 1;
            }
            break;
        } break;
        case kList:
            o.list = true;
            break;
        case kOutput:
            o.output = optarg;
            if (o.output.empty())
                return fail("option '--output' needs a directory");
            break;
        case kSource:
            o.source = optarg;
            if (o.source.empty())
                return fail("option '--source' needs a URL");
            break;
        case kProxy: {
            const std::string_view value = optarg;
            const std::size_t colon = value.rfind(':');
            // The same checks as the settings dialog's: a host name, IPv4 or [IPv6], a port.
            if (colon == std::string_view::npos ||
                settings::CheckProxyAddress(std::string(value.substr(0, colon))) ||
                settings::CheckProxyPort(std::string(value.substr(colon + 1))))
                return fail("option '--proxy' needs HOST:PORT, not " + Quoted(value));
            o.proxy = Options::Proxy::Use;
            o.proxyHost = std::string(value.substr(0, colon));
            o.proxyPort = std::string(value.substr(colon + 1));
            break;
        }
        case kNoProxy:
            o.proxy = Options::Proxy::Off;
            break;
        case kCaFile:
            o.caFile = optarg;
            if (o.caFile.empty())
                return fail("option '--ca-file' needs a file");
            break;
        case kReport:
            o.report = optarg;
            if (o.report.empty())
                return fail("option '--report' needs a file");
            break;
        case kMosaic:
            o.mosaic = optarg;
            if (o.mosaic.empty())
                return fail("option '--mosaic' needs a file");
            break;
        case 'q':
            o.quiet = true;
            break;
        case 'h':
            o.help = true;
            break;
        case 'V':
            o.version = true;
            break;
        case ':':
            return fail("option " + Quoted(argv[optind - 1]) + " needs an argument");
        default:
            // getopt names the culprit in optopt: one of our options given an argument it does
            // not take (our short options never fail alone), an unknown short option, or 0 for
            // an unknown long option.
            if (optopt >= kSouth || optopt == 'h' || optopt == 'q' || optopt == 'V')
                return fail("option " + Quoted(argv[optind - 1]) + " takes no argument");
            if (optopt != 0)
                return fail(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
            return fail("unrecognized option " + Quoted(argv[optind - 1]));
        }
    }
    if (optind < argc)
        return fail("unexpected argument " + Quoted(argv[optind]));
    // Checked once the type is known: only an NLCD source may be a coverage service.
    if (!o.source.empty() && !o.moreTypes.empty())
        return fail("option '--source' takes a single --type");
    if (!o.mosaic.empty() && !o.moreTypes.empty())
        return fail("option '--mosaic' takes a single --type");
    if (!o.source.empty())
        if (auto problem = planning::SourceProblem(o.type, o.source))
            return fail("option '--source' " + *problem);
    if (o.help || o.version)
        return result;
    for (const auto& [field, name] :
         {std::pair{&o.south, "--south"}, std::pair{&o.north, "--north"},
          std::pair{&o.west, "--west"}, std::pair{&o.east, "--east"}})
        if (field->empty())
            return fail(std::string("missing option '") + name + "'");
    return result;
}

} // namespace cli
