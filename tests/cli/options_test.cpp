/*
 * Checks how command-line arguments turn into a cli::ParseResult, inside the test process and
 * without starting the program. Parse builds an argv from strings, and WithBox puts four valid
 * bounds in front of the options under test so that a missing bound does not hide the result. An
 * empty usageError means the arguments were accepted, which is why tests look at it before the
 * option values. The last two tests walk the tables of declared options and products, so a new
 * entry is checked against the help and the README without a new case.
 */
#include "cli/Options.h"
#include "planning/Products.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Takes args by value because the parser gets writable pointers into these strings; they stay
// valid until Parse returns.
cli::ParseResult Parse(std::vector<std::string> args) {
    // Must come before any pointer is taken: inserting at the front moves the strings, and a short
    // string may keep its characters inside the object, so earlier pointers would dangle.
    args.insert(args.begin(), "kestrune-fetch");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // As for main, argv[argc] is null. The null is not counted: for {"--help"} argc is 2 and argv
    // has three entries.
    argv.push_back(nullptr);
    return cli::ParseOptions(static_cast<int>(args.size()), argv.data());
}

// Uses both spellings on purpose, the value as its own argument and the value after "=", so four
// options take six strings.
const std::vector<std::string> kBox = {"--south", "37.2",   "--north=40.5",
                                       "--west",  "-105.5", "--east=-101.1"};

// The extra options follow the box, so one that repeats a bound takes effect over it: with
// "--north", "abc" added, the error names 'abc' although 40.5 came first.
std::vector<std::string> WithBox(std::vector<std::string> more) {
    std::vector<std::string> args = kBox;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(CliOptions, BoxTypeAndOverrides) {
    const cli::ParseResult r = Parse(WithBox({"--type", "nlcd2021", "--list", "--output", "tiles",
                                              "--source", "https://127.0.0.1:8443/n/", "--proxy",
                                              "proxy.example:3128", "--resampling=cubic"}));
    ASSERT_EQ(r.usageError, "");
    const cli::Options& o = r.options;
    EXPECT_EQ(o.south, "37.2");
    EXPECT_EQ(o.north, "40.5");
    EXPECT_EQ(o.west, "-105.5"); // a negative number is an option's argument, not an option
    EXPECT_EQ(o.east, "-101.1");
    EXPECT_EQ(o.types, std::vector<DataType>{Nlcd2021});
    EXPECT_TRUE(o.list);
    EXPECT_EQ(o.output, "tiles");
    EXPECT_EQ(o.source, "https://127.0.0.1:8443/n/");
    // One argument is split into host and port, and the port stays text.
    EXPECT_EQ(o.proxy, download::ProxyChoice::Use("proxy.example", "3128"));
    EXPECT_EQ(o.resampling, "cubic");
    // An IPv6 proxy in brackets, as the settings dialog takes it.
    const auto v6 = Parse(WithBox({"--proxy=[2001:db8::1]:3128"}));
    EXPECT_EQ(v6.usageError, "");
    // The address has colons of its own, so the port is what follows the closing bracket. The
    // brackets stay part of the host.
    EXPECT_EQ(v6.options.proxy, download::ProxyChoice::Use("[2001:db8::1]", "3128"));
}

TEST(CliOptions, DefaultsAndLastOneWins) {
    cli::ParseResult r = Parse(kBox);
    ASSERT_EQ(r.usageError, "");
    EXPECT_EQ(r.options.types, std::vector<DataType>{Srtm1});
    EXPECT_FALSE(r.options.list);
    EXPECT_EQ(r.options.output, "");
    // The proxy has three states: no value when neither option was given, Use for --proxy and Off
    // for --no-proxy. Code that reads it must not treat "no value" as Off.
    EXPECT_FALSE(r.options.proxy.has_value());

    r = Parse(WithBox({"--type=ned1", "--type=ned13", "--proxy=10.0.0.1:8080", "--no-proxy"}));
    ASSERT_EQ(r.usageError, "");
    // types is a vector, yet a second --type replaces the first: ned1 then ned13 leaves one entry,
    // not two.
    EXPECT_EQ(r.options.types, std::vector<DataType>{Ned13});
    // --proxy and --no-proxy set the same field, so the later one decides.
    EXPECT_EQ(r.options.proxy, download::ProxyChoice::Off());
}

TEST(CliOptions, RasterSettings) {
    cli::ParseResult r = Parse(WithBox({"--mosaic=b.tif", "--t-srs", "EPSG:32613", "--tr=30,20.5",
                                        "--tap", "--heights", "ellipsoidal", "--fill-voids"}));
    ASSERT_EQ(r.usageError, "");
    EXPECT_EQ(r.options.targetSrs, "EPSG:32613");
    // With two numbers the first is the X resolution and the second the Y; a single number, as in
    // "--tr 90" below, serves for both.
    EXPECT_EQ(r.options.resolutionX, 30);
    EXPECT_EQ(r.options.resolutionY, 20.5);
    EXPECT_TRUE(r.options.targetAligned);
    EXPECT_TRUE(r.options.ellipsoidal);
    // --fill-voids may stand without a value and then means 100 cells.
    EXPECT_EQ(r.options.fillVoids, 100);
    r = Parse(
        WithBox({"--mosaic=b.tif", "--tr", "90", "--fill-voids=25", "--like=o.tif", "--tr=90"}));
    // --like brings its own grid and so clashes with --tr. The next parse drops it and passes,
    // which shows that the other settings were not the cause.
    EXPECT_NE(r.usageError, "");
    r = Parse(WithBox({"--mosaic=b.tif", "--tr", "90", "--fill-voids=25"}));
    ASSERT_EQ(r.usageError, "");
    EXPECT_EQ(r.options.resolutionY, 90);
    EXPECT_EQ(r.options.fillVoids, 25);
}

TEST(CliOptions, AnAreaFileStandsForTheBox) {
    // No WithBox here: the area file alone must satisfy the parser, and a bound given beside it is
    // an error.
    const cli::ParseResult r = Parse({"--area", "basin.gpkg", "--type=ned13"});
    ASSERT_EQ(r.usageError, "");
    EXPECT_EQ(r.options.area, "basin.gpkg");
}

TEST(CliOptions, HelpAndVersionNeedNoBox) {
    EXPECT_TRUE(Parse({"--help"}).options.help);
    EXPECT_TRUE(Parse({"-h"}).options.help);
    EXPECT_TRUE(Parse({"--version"}).options.version);
    EXPECT_TRUE(Parse({"-V"}).options.version);
    // The same call without --help would report the missing '--south'; asking for help lifts that
    // demand.
    EXPECT_EQ(Parse({"--help"}).usageError, "");
}

TEST(CliOptions, UsageErrors) {
    // Rows built on WithBox have the four bounds, so the error comes from the added option; rows
    // without it test missing bounds and --area. Some values are refused for their form and not
    // their size: '1e3' would be 1000, within 1 to 10000, but is still rejected.
    const struct {
        std::vector<std::string> args;
        // Compared as a whole, so a change of wording in the parser needs the same change here.
        const char* error;
    } cases[] = {
        {{}, "missing option '--south'"},
        {{"--south", "1", "--north", "2", "--west", "3"}, "missing option '--east'"},
        {WithBox({"--north", "abc"}), "option '--north' needs a number, not 'abc'"},
        {WithBox({"--east", "12x"}), "option '--east' needs a number, not '12x'"},
        {WithBox({"--west="}), "option '--west' needs a number, not ''"},
        {WithBox({"--type", "srtm3"}),
         "unknown type 'srtm3' (use srtm1, ned1, ned13, nlcd2021, cop30 or cop90)"},
        {WithBox({"--source", "http://m.example/"}), "option '--source' must begin with https://"},
        {WithBox({"--source", "https://u:p@m.example/"}),
         "option '--source' must not hold a user name or password"},
        {WithBox({"--source="}), "option '--source' needs a URL"},
        {WithBox({"--proxy", "proxy.example"}),
         "option '--proxy' needs HOST:PORT, not 'proxy.example'"},
        {WithBox({"--proxy", "p:99999"}), "option '--proxy' needs HOST:PORT, not 'p:99999'"},
        {WithBox({"--proxy", "a b:80"}), "option '--proxy' needs HOST:PORT, not 'a b:80'"},
        {WithBox({"--proxy", "300.0.0.1:80"}),
         "option '--proxy' needs HOST:PORT, not '300.0.0.1:80'"},
        {WithBox({"--output="}), "option '--output' needs a directory"},
        {WithBox({"--resampling=average"}),
         "option '--resampling' needs nearest, bilinear or cubic, not 'average'"},
        {WithBox({"--frobnicate"}), "unrecognized option '--frobnicate'"},
        {WithBox({"-x"}), "invalid option -- 'x'"},
        {WithBox({"--list=yes"}), "option '--list=yes' takes no argument"},
        {WithBox({"--help=me"}), "option '--help=me' takes no argument"},
        {WithBox({"--east"}), "option '--east' needs an argument"},
        {WithBox({"stray"}), "unexpected argument 'stray'"},
        {{"--area=basin.gpkg", "--west=-105"},
         "option '--area' replaces --south, --north, --west and --east"},
        {{"--area="}, "option '--area' needs a file"},
        {WithBox({"--only-box"}), "option '--only-box' needs --mosaic FILE"},
        {WithBox({"--only-box", "--mosaic=box.vrt"}),
         "option '--only-box' keeps no tiles for a .vrt to point at; name a .tif"},
        {WithBox({"--only-box", "--mosaic=box.tif", "--list"}),
         "option '--only-box' makes a raster; --list fetches nothing"},
        {WithBox({"--t-srs=EPSG:32613"}), "option '--t-srs' needs --mosaic FILE"},
        {WithBox({"--mosaic=b.tif", "--tr=0"}),
         "option '--tr' needs XRES or XRES,YRES, positive numbers, not '0'"},
        {WithBox({"--mosaic=b.tif", "--tr=30,x"}),
         "option '--tr' needs XRES or XRES,YRES, positive numbers, not '30,x'"},
        {WithBox({"--mosaic=b.tif", "--tap"}), "option '--tap' needs --tr"},
        {WithBox({"--mosaic=b.tif", "--like=o.tif", "--tr=30"}),
         "option '--like' takes the CRS and grid of its raster; give no --t-srs, --tr or --tap "
         "with it"},
        {WithBox({"--mosaic=b.tif", "--heights=geoid"}),
         "option '--heights' needs orthometric or ellipsoidal, not 'geoid'"},
        {WithBox({"--mosaic=b.tif", "--fill-voids=0"}),
         "option '--fill-voids' needs a distance of 1 to 10000 cells, not '0'"},
        {WithBox({"--mosaic=b.tif", "--fill-voids=1e3"}),
         "option '--fill-voids' needs a distance of 1 to 10000 cells, not '1e3'"},
        {WithBox({"--fill-voids"}), "option '--fill-voids' needs --mosaic FILE"},
    };
    for (const auto& c : cases) {
        // The rows share one EXPECT line, so the trace prints the arguments of the row that
        // failed.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Parse(c.args).usageError, c.error);
    }
}

} // namespace

namespace {

std::string ReadReadme() {
    // A file that cannot be opened gives an empty string and no error, so a test must check for
    // that itself if it wants a clear failure.
    std::ifstream file(std::string(KESTRUNE_SOURCE_DIR) + "/README.md");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An option or product a user cannot find in the help or the README is one they never use; each
// is declared once, so these loops catch the one that was left out of a text.
TEST(CliOptions, EveryOptionIsInTheHelpAndTheReadme) {
    const std::string readme = ReadReadme();
    ASSERT_FALSE(readme.empty());
    const std::string help = cli::UsageText();
    for (const cli::DeclaredOption& option : cli::OptionTable()) {
        const std::string name = std::string("--") + option.name;
        // A null argument marks a plain switch, so it is tested before the first character is
        // read. The help must show the right form: "--east=" for a required value, "[=" after the
        // name for an optional one.
        const char* joint = !option.argument ? "" : option.argument[0] == '[' ? "[=" : "=";
        EXPECT_NE(help.find(name + joint), std::string::npos) << name;
        // No closing backtick is searched for, since the README may show the argument within the
        // same code span.
        EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " in README.md";
    }
}

TEST(CliOptions, EveryProductIsParsedAndInTheHelpAndTheReadme) {
    const std::string readme = ReadReadme();
    const std::string help = cli::UsageText();
    for (const planning::Product& product : planning::Products()) {
        const std::string name(product.shortName);
        const cli::ParseResult r = Parse(WithBox({"--type=" + name}));
        EXPECT_EQ(r.usageError, "") << name;
        // The short name must lead back to the type of its own table entry, not merely be
        // accepted.
        EXPECT_EQ(r.options.types, std::vector<DataType>{product.type}) << name;
        EXPECT_NE(help.find(name), std::string::npos) << name;
        // Here the closing backtick matters: ned1 is the beginning of ned13, and without it the
        // longer name would satisfy the search for the shorter.
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name << " in README.md";
    }
}

} // namespace
