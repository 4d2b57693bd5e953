#include "planning/Products.h"
#include "planning/TileSources.h"

#include <gtest/gtest.h>

#include <string>

using namespace planning;

namespace {

TEST(TileSources, EachProductHasItsSettingAndDefault) {
    EXPECT_STREQ(SourceSettingName(Srtm1), "SRTM source");
    EXPECT_STREQ(SourceSettingName(Ned1), "USGS source");
    EXPECT_STREQ(SourceSettingName(Ned13), "USGS source");
    EXPECT_STREQ(SourceSettingName(Nlcd2021), "NLCD source");
    EXPECT_EQ(EffectiveSource(Srtm1, ""), "https://step.esa.int/auxdata/dem/SRTMGL1/");
    EXPECT_EQ(EffectiveSource(Ned13, ""),
              "https://prd-tnm.s3.amazonaws.com/StagedProducts/Elevation/");
    EXPECT_EQ(EffectiveSource(Nlcd2021, ""),
              "https://www.mrlc.gov/geoserver/mrlc_download/NLCD_2021_Land_Cover_L48/wcs");
    EXPECT_EQ(EffectiveSource(Ned1, "https://m/x/"), "https://m/x/");
    EXPECT_STREQ(SourceSettingName(Cop30), "Copernicus source");
    EXPECT_STREQ(SourceSettingName(Cop90), "Copernicus source");
    // One setting, two buckets; a mirror without the bucket's name serves both as it is.
    EXPECT_EQ(EffectiveSource(Cop30, ""), "https://copernicus-dem-30m.s3.amazonaws.com/");
    EXPECT_EQ(EffectiveSource(Cop90, ""), "https://copernicus-dem-90m.s3.amazonaws.com/");
    EXPECT_EQ(EffectiveSource(Cop90, "https://m.test/dem/"), "https://m.test/dem/");
    for (const planning::Product& product : planning::Products())
        EXPECT_FALSE(CheckSource(product.type, EffectiveSource(product.type, "")).has_value())
            << product.shortName;
}

// An NLCD source is a ZIP mirror (ending in "/") or a coverage service (ending in "/wcs");
// every other product takes only the first form.
TEST(TileSources, CoverageServiceOnlyForNlcd) {
    const struct {
        DataType type;
        const char* source;
        const char* problem; // nullptr: usable
    } cases[] = {
        {Nlcd2021, "https://m.test/geoserver/wcs", nullptr},
        {Nlcd2021, "https://m.test:8443/geoserver/WCS?map=x&coverageId=Other", nullptr},
        {Nlcd2021, "https://m.test/nlcd/", nullptr},
        {Nlcd2021, "https://m.test/wcs#top", "must not hold a fragment (#)"},
        {Nlcd2021, "https://me:pw@m.test/wcs", "must not hold a user name or password"},
        {Nlcd2021, "http://m.test/wcs", "must begin with https://"},
        {Nlcd2021, "https://m.test/wcs?a=<b>", "holds characters that cannot stand in a URL query"},
        {Nlcd2021, "https://m.test/wcsx", "must end with /"},
        {Srtm1, "https://m.test/wcs", "must end with /"},
        {Cop30, "https://m.test/wcs?x=1", "must not hold a query (?) or a fragment (#)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto problem = SourceProblem(c.type, c.source);
        if (c.problem)
            EXPECT_EQ(problem.value_or("usable"), c.problem);
        else
            EXPECT_FALSE(problem.has_value()) << *problem;
        EXPECT_EQ(CheckSourceSetting(SourceSettingName(c.type), c.source).has_value(),
                  c.problem != nullptr);
    }
}

TEST(TileSources, MissingNlcdSourceIsNamed) {
    EXPECT_EQ(CheckSource(Nlcd2021, "").value_or(""),
              "No source is set for NLCD 2021 tiles. Enter one in Settings.");
}

TEST(TileSources, PrefixRules) {
    const struct {
        const char* prefix;
        const char* problem; // nullptr: usable
    } cases[] = {
        {"https://mirror.example.org/file/MorvaleGeoData/", nullptr},
        {"https://127.0.0.1:8443/", nullptr},
        {"https://[::1]:8443/tiles/", nullptr},
        {"HTTPS://Mirror.Example.org/", nullptr},
        {"https://m.example/a%20b/~x/", nullptr},
        {"http://mirror.example.org/", "must begin with https://"},
        {"ftp://mirror.example.org/", "must begin with https://"},
        {"mirror.example.org/", "must begin with https://"},
        {"https://user:secret@mirror.example.org/", "must not hold a user name or password"},
        {"https://user@mirror.example.org/", "must not hold a user name or password"},
        {"https://mirror.example.org/?x=/", "must not hold a query (?) or a fragment (#)"},
        {"https://mirror.example.org/#/", "must not hold a query (?) or a fragment (#)"},
        {"https:///path/", "names no host"},
        {"https://", "names no host"},
        {"https://mirror.example.org", "must end with /"},
        {"https://mirror.example.org/tiles", "must end with /"},
        {"https://mirror.example.org:0/", "has a port that is not a number from 1 to 65535"},
        {"https://mirror.example.org:65536/", "has a port that is not a number from 1 to 65535"},
        {"https://mirror.example.org:/", "has a port that is not a number from 1 to 65535"},
        {"https://mirror.example.org:80a/", "has a port that is not a number from 1 to 65535"},
        {"https://-bad.example/", "names no valid host name or address"},
        {"https://a..b/", "names no valid host name or address"},
        {"https://a_b.example/", "names no valid host name or address"},
        {"https://[fe80::1%25eth0]/", "names no valid host name or address"},
        {"https://m.example/a b/",
         "holds a blank, a control character or a character outside ASCII"},
        {"https://m.example/\r\nHost: x/",
         "holds a blank, a control character or a character outside ASCII"},
        {"https://m.example/\xc3\xa9/",
         "holds a blank, a control character or a character outside ASCII"},
        {"https://m.example/a%2/", "holds characters that cannot stand in a URL path"},
        {"https://m.example/a\\b/", "holds characters that cannot stand in a URL path"},
        {"https://m.example/a\"b/", "holds characters that cannot stand in a URL path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const auto message = CheckSourcePrefix("USGS source", c.prefix);
        if (c.problem)
            EXPECT_EQ(message.value_or("usable"), std::string("The \"USGS source\" setting ") +
                                                      c.problem + ". Correct it in Settings.");
        else
            EXPECT_FALSE(message.has_value()) << *message;
    }
}

TEST(TileSources, MessageNeverRepeatsTheValue) {
    const auto message = CheckSourcePrefix("SRTM source", "https://me:hunter2@m.example/");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->find("hunter2"), std::string::npos);
}

TEST(TileSources, EmptySettingFieldIsReported) {
    EXPECT_EQ(CheckSourcePrefix("SRTM source", "").value_or(""),
              "The \"SRTM source\" setting is empty. Enter a source in Settings.");
}

} // namespace
