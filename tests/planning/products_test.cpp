#include "planning/Products.h"
#include "planning/TileNames.h"
#include "planning/TileSources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace planning;

namespace {

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A row missing a fact would leave some front end with an empty name, a tile nowhere, or a
// size limit that refuses every download; each fact is checked for every row.
TEST(Products, EveryRowHoldsEveryFact) {
    std::set<int> types;
    std::set<std::string_view> shortNames, folders;
    for (const Product& p : Products()) {
        SCOPED_TRACE(std::string(p.shortName));
        EXPECT_TRUE(types.insert(p.type).second) << "one row per product";
        EXPECT_TRUE(shortNames.insert(p.shortName).second);
        EXPECT_TRUE(folders.insert(p.folder).second) << "each product has a folder of its own";
        for (std::string_view name : {p.shortName, p.label, p.longName, p.limitName, p.folder,
                                      p.licence, std::string_view(p.codePattern)})
            EXPECT_FALSE(name.empty());
        ASSERT_NE(p.sourceSetting, nullptr);
        ASSERT_NE(p.sourceDefault, nullptr);
        EXPECT_EQ(SourceProblem(p.type, p.sourceDefault), std::nullopt) << p.sourceDefault;
        for (std::string_view form : {p.remoteFileForm, p.resultForm})
            EXPECT_TRUE(Has(form, "{code}")) << form;
        EXPECT_TRUE(Has(p.urlForm, "{file}")) << p.urlForm;
        EXPECT_TRUE(Has(p.rasterForm, "{result}")) << p.rasterForm;
        EXPECT_TRUE(p.tileDegrees == 1 || p.tileDegrees == 3);
        EXPECT_GT(p.estimateBytes, 0);
        EXPECT_GT(p.resultBytes, 0);
        EXPECT_GT(p.sizeLimitMegabytes * 1'000'000, p.estimateBytes)
            << "the limit stands above a tile";
        ASSERT_NE(p.verticalDatum, nullptr);
        EXPECT_EQ(std::string_view(p.verticalDatum).empty(), p.categorical)
            << "heights have a datum, class codes none";

        EXPECT_EQ(&ProductOf(p.type), &p);
        EXPECT_EQ(ProductNamed(p.shortName), &p);
        DataType parsed = Srtm1;
        EXPECT_TRUE(ProductFromShortName(p.shortName, parsed));
        EXPECT_EQ(parsed, p.type);
        EXPECT_EQ(ProductShortName(p.type), p.shortName);

        // The forms fit together: the result lies in the product's folder, and the URL ends in
        // the file the server holds.
        const std::string code = TileCode(p.type, 46, 6);
        EXPECT_EQ(ResultPath(p.type, 46, 6).rfind(std::string(p.folder) + "/", 0), 0u);
        const std::string url = TileUrl(p.type, "https://h/", 46, 6);
        const std::string file = RemoteFileName(p.type, 46, 6);
        EXPECT_EQ(url.substr(url.size() - file.size()), file);
        EXPECT_TRUE(Has(file, code));
    }
    EXPECT_EQ(ProductNamed("srtm3"), nullptr);
}

// The names of one tile of each product, as servers and earlier versions spell them.
TEST(Products, NamesOfOneTileOfEachProduct) {
    struct Case {
        DataType type;
        int lat, lon;
        const char* code;
        const char* url; // under the prefix "p/"
        const char* result;
    };
    const Case cases[] = {
        {Srtm1, 38, -105, "N38W105", "p/N38W105.SRTMGL1.hgt.zip", "SRTM/N38W105.hgt"},
        {Ned1, -15, -105, "s14w105", "p/1/TIFF/current/s14w105/USGS_1_s14w105.tif",
         "NED_1/USGS_1_s14w105"},
        {Ned13, -1, 5, "n00e005", "p/13/TIFF/current/n00e005/USGS_13_n00e005.tif",
         "NED_13/USGS_13_n00e005"},
        {Nlcd2021, 36, -99, "N36W99", "p/NLCD2021_N36W99.ZIP", "NLCD_2021/NLCD2021_N36W99"},
        {Cop30, -2, 31, "S02_00_E031_00",
         "p/Copernicus_DSM_COG_10_S02_00_E031_00_DEM/Copernicus_DSM_COG_10_S02_00_E031_00_DEM.tif",
         "COP30/Copernicus_DSM_COG_10_S02_00_E031_00_DEM.tif"},
        {Cop90, 46, 6, "N46_00_E006_00",
         "p/Copernicus_DSM_COG_30_N46_00_E006_00_DEM/Copernicus_DSM_COG_30_N46_00_E006_00_DEM.tif",
         "COP90/Copernicus_DSM_COG_30_N46_00_E006_00_DEM.tif"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TileCode(c.type, c.lat, c.lon), c.code);
        EXPECT_EQ(TileUrl(c.type, "p/", c.lat, c.lon), c.url);
        EXPECT_EQ(ResultPath(c.type, c.lat, c.lon), c.result);
    }
}

TEST(Products, FormsExpandEveryField) {
    EXPECT_EQ(ExpandForm("{result}/{code}-{code}.{file}", "c", "f", "r"), "r/c-c.f");
    EXPECT_EQ(ExpandForm("plain", "c"), "plain");
    // A value holding a field's name is not expanded again.
    EXPECT_EQ(ExpandForm("{code}", "{code}"), "{code}");
}

} // namespace
