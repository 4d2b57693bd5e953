#include "platform/PlaceNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::GeoBox;
using platform::PlaceNames;

namespace {

// Rows as the resource holds them, largest first, with a comment and two broken rows.
constexpr const char* kPlaces = "# place names\n"
                                "Boulder\tUS\tCO\t107349\t40.015\t-105.271\n"
                                "Z\xC3\xBCrich\tCH\t\t341730\t47.367\t8.550\n"
                                "Boulder City\tUS\tNV\t15023\t35.979\t-114.832\n"
                                "Boulder\tAU\t\t4870\t-30.782\t121.491\n"
                                "Nowhere\tUS\tCO\tmany\t40\t-105\n"
                                "Offworld\tXX\t\t10\t95\t0\n"
                                "Boulder\tUS\tMT\t1207\t46.237\t-112.121\n";
constexpr const char* kRegions = "AU\tAustralia\nCH\tSwitzerland\nUS\tUnited States\n"
                                 "US-CO\tColorado\nUS-MT\tMontana\n";

platform::Place At(const char* name, double lat, double lon) {
    platform::Place place;
    place.name = name;
    place.lat = lat;
    place.lon = lon;
    return place;
}

std::vector<std::string> Labels(const PlaceNames& places, const char* query, std::size_t limit) {
    std::vector<std::string> labels;
    for (const platform::Place* place : places.Find(query, limit))
        labels.push_back(places.Label(*place));
    return labels;
}

TEST(PlaceNamesTest, FindsByTheStartOfTheNameExactNamesFirstThenBySize) {
    const PlaceNames places(kPlaces, kRegions);
    EXPECT_EQ(places.All().size(), 5u) << "the comment and the two broken rows are skipped";
    struct Case {
        const char* query;
        std::size_t limit;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"boulder",
         10,
         {"Boulder, Colorado, United States", "Boulder, Australia",
          "Boulder, Montana, United States", "Boulder City, NV, United States"}},
        {"  Boulder ", 2, {"Boulder, Colorado, United States", "Boulder, Australia"}},
        {"zurich", 10, {"Zurich, Switzerland"}},     // accents need not be typed
        {"Z\xC3\x9CR", 10, {"Zurich, Switzerland"}}, // nor left out
        {"", 10, {}},
        {"Denver", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Labels(places, c.query, c.limit), c.labels);
    }
}

// What the search shows of a name: one alphabet in the list and on the map, the place's own
// spelling beside it; and the nearest name when nothing starts with what was typed.
TEST(PlaceNamesTest, NamesReadInOneAlphabetAndAMisspellingFindsTheNearest) {
    const PlaceNames places(std::string(kPlaces) +
                                "Denver\tUS\tCO\t682545\t39.739\t-104.985\n"
                                "Denver City\tUS\tTX\t4801\t32.965\t-102.829\n"
                                "Gen\xC3\xA8ve\tCH\t\t183981\t46.202\t6.146\n"
                                "Gro\xC3\x9F Gl\xC3\xA4ttli\tCH\t\t900\t47.2\t8.5\n",
                            kRegions);
    const platform::Place* zurich = places.Find("zurich", 1).front();
    EXPECT_EQ(zurich->name, "Zurich");
    EXPECT_EQ(zurich->localName, "Z\xC3\xBCrich");
    EXPECT_EQ(places.Details(*zurich),
              "Zurich, Switzerland\nlocal name: Z\xC3\xBCrich\n341,730 people, 47.37\xC2\xB0N "
              "8.55\xC2\xB0"
              "E");
    EXPECT_EQ(places.Find("gross", 1).front()->name, "Gross Glattli") << "\xC3\x9F spelt out";
    EXPECT_TRUE(places.Find("Boulder", 1).front()->localName.empty());

    struct Case {
        const char* query;
        const char* text; // what the list says when nothing starts with the query
    };
    const Case cases[] = {
        {"Denvr", "no place called 'Denvr' (did you mean Denver?)"},   // a letter left out
        {"Dnever", "no place called 'Dnever' (did you mean Denver?)"}, // two swapped
        {"Zyrich", "no place called 'Zyrich' (did you mean Zurich?)"}, // one mistyped
        {" boulde r ", "no place called 'boulde r' (did you mean Boulder?)"},
        {"Genevee", "no place called 'Genevee' (did you mean Geneve?)"},
        {"Xq", "no place called 'Xq'"}, // nothing that close
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_TRUE(places.Find(c.query, 10).empty());
        EXPECT_EQ(platform::NoPlaceText(c.query, places.Closest(c.query)), c.text);
    }
}

// A country's name goes where its towns lie, kept whole across the antimeridian.
TEST(PlaceNamesTest, RegionNamesStandAmongTheirTowns) {
    const PlaceNames places(std::string(kPlaces) + "Suva\tFJ\t\t77366\t-18.141\t178.441\n"
                                                   "Labasa\tFJ\t\t27949\t-16.417\t179.383\n"
                                                   "Rabi\tFJ\t\t5000\t-16.5\t-179.97\n",
                            std::string(kRegions) + "FJ\tFiji\n");
    const auto find = [&](const std::string& name) -> const platform::RegionLabel* {
        for (const platform::RegionLabel& region : places.Regions())
            if (region.name == name)
                return &region;
        return nullptr;
    };
    const platform::RegionLabel* colorado = find("Colorado");
    ASSERT_NE(colorado, nullptr);
    EXPECT_TRUE(colorado->state);
    EXPECT_NEAR(colorado->lat, 40.015, 1e-9);
    const platform::RegionLabel* fiji = find("Fiji");
    ASSERT_NE(fiji, nullptr);
    EXPECT_FALSE(fiji->state);
    EXPECT_GT(std::abs(fiji->lon), 178) << fiji->lon;
    EXPECT_LT(fiji->width, 3);
    EXPECT_NE(find("United States"), nullptr);
    EXPECT_NE(find("Montana"), nullptr);
    EXPECT_EQ(places.Regions().front().name, "Switzerland") << "the most populous first";
}

TEST(PlaceNamesTest, AChosenPlaceLiesWellInsideTheBoxItProposes) {
    const PlaceNames places(kPlaces, kRegions);
    struct Case {
        platform::Place place;
        double radius;
        GeoBox box;
    };
    const Case cases[] = {
        // Boulder (40.015 N, 105.271 W) lies near its tile's south edge: the box takes the tile
        // to the south as well, and the ones to the west and east.
        {*places.Find("Boulder", 1).front(), 0.5, {41, -106, -104, 39}},
        {At("Middle", 40.5, -105.5), 0.5, {41, -106, -105, 40}}, // one tile suffices
        {At("Wide", 40.5, -105.5), 2, {43, -108, -103, 38}},
        // Kept between the poles; on the antimeridian, the box runs across it.
        {At("Pole", 90, 180), 0.5, {90, 179, 181, 89}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place.name);
        const GeoBox box = platform::BoxAroundPlace(c.place, c.radius);
        EXPECT_EQ(box, c.box);
        EXPECT_GE(c.place.lat - box.south, std::min(c.radius, c.place.lat + 90));
        EXPECT_GE(box.north - c.place.lat, std::min(c.radius, 90 - c.place.lat));
    }
}

} // namespace
