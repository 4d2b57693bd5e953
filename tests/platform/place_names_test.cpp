#include "platform/PlaceNames.h"

#include "platform/MapGeography.h"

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

// A place is listed by its English name where it has one, found by that or by its own, and
// a region by its kind; the row of either is whole or skipped.
TEST(PlaceNamesTest, EnglishNamesLocalNamesAndRegionsAreFoundAlike) {
    const PlaceNames places(
        std::string(kPlaces) +
            "K\xC3\xB6ln\tDE\t\t963395\t50.933\t6.950\tCologne\n"
            "Halle (Saale)\tDE\t\t234107\t51.482\t11.970\tHalle\n"
            "Vienna\tAT\t\t1691468\t48.208\t16.372\t\t48.135\t16.188\t48.330\t16.571\n"
            "Colorado\tBR\t\t20000\t-22.837\t-51.973\n"
            "Skewed\tAT\t\t1000\t48\t16\t\t48.3\t16.1\t48.1\t16.5\n",
        std::string(kRegions) +
            "DE\tGermany\tcountry\t\t3426354\t51.088\t10.372\t47.279\t5.859\t55.058\t15.018\n"
            "DE-BY\tBavaria\tstate\tBayern\t1260391\t49.006\t11.397\t47.271\t8.977\t50.563\t"
            "13.817\n"
            "US-CO\tColorado\tstate\t\t682545\t38.998\t-105.548\t36.993\t-109.059\t41.002\t"
            "-102.042\n"
            "AT-9\tVienna\tstate\tWien\t1691468\t48.225\t16.380\t48.135\t16.188\t48.330\t"
            "16.571\n"
            "BR\tBrazil\nAT\tAustria\n"
            "XX-1\tNowhere\tstate\t\t1\t0\t0\t10\t0\t5\t1\n");
    struct Case {
        const char* query;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"cologne", {"Cologne, Germany"}},
        {"K\xC3\xB6ln", {"Cologne, Germany"}}, // by its own name, as typed
        {"koln", {"Cologne, Germany"}},
        {"halle", {"Halle, Germany"}}, // found by both its names, listed once
        {"Bayern", {"Bavaria (state), Germany"}},
        {"germ", {"Germany (country)"}},
        // A state ranks as its largest town: before a smaller town of its name; a city before
        // the region of its name.
        {"colorado", {"Colorado (state), United States", "Colorado, Brazil"}},
        {"vienna", {"Vienna, Austria", "Vienna (state), Austria"}},
        {"nowhere", {}}, // a region whose box is upside down is skipped
        {"skewed", {}},  // and so is such a town
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Labels(places, c.query, 10), c.labels);
    }
    const platform::Place* cologne = places.Find("cologne", 1).front();
    EXPECT_EQ(cologne->name, "Cologne");
    EXPECT_EQ(cologne->localName, "K\xC3\xB6ln");
    EXPECT_EQ(places.Closest("Colgne"), cologne);
    EXPECT_EQ(platform::NoPlaceText("Bavria", places.Closest("Bavria")),
              "no place called 'Bavria' (did you mean Bavaria?)");
    EXPECT_EQ(places.Details(*places.Find("Bayern", 1).front()),
              "Bavaria (state), Germany\nlocal name: Bayern\n47.27\xC2\xB0N to 50.56\xC2\xB0N, "
              "8.98\xC2\xB0"
              "E to 13.82\xC2\xB0"
              "E");
    // Regions are for the search, not towns the map labels.
    for (const platform::Place& town : places.All())
        EXPECT_TRUE(town.kind.empty()) << town.name;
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

// A place with bounds proposes the tiles that cover them, whatever the radius.
TEST(PlaceNamesTest, APlaceWithBoundsProposesTheTilesThatCoverThem) {
    platform::Place colorado = At("Colorado", 38.998, -105.548);
    colorado.extent = GeoBox{41.002, -109.059, -102.042, 36.993};
    EXPECT_EQ(platform::BoxAroundPlace(colorado), (GeoBox{42, -110, -102, 36}));
    EXPECT_EQ(platform::BoxAroundPlace(colorado, 5), (GeoBox{42, -110, -102, 36}));
    platform::Place berlin = At("Berlin", 52.524, 13.411);
    berlin.extent = GeoBox{52.664, 13.092, 13.751, 52.342};
    EXPECT_EQ(platform::BoxAroundPlace(berlin), (GeoBox{53, 13, 14, 52})) << "one tile, not four";
}

// The compiled-in data as a user meets it: English names with the local ones beside them, and
// the bounds of countries, states and city regions drawn from their outlines.
TEST(PlaceNamesTest, TheCompiledInPlacesReadInEnglishAndRegionsProposeTheirBounds) {
    const PlaceNames& places = platform::MapPlaceNames();
    struct Case {
        const char* query;
        const char* label; // of the first match
        const char* localName;
        GeoBox box; // that it proposes
    };
    const Case cases[] = {
        {"Geneva", "Geneva, Switzerland", "Gen\xC3\xA8ve", {47, 5, 7, 46}},
        {"Gen\xC3\xA8ve", "Geneva, Switzerland", "Gen\xC3\xA8ve", {47, 5, 7, 46}},
        {"Cologne", "Cologne, Germany", "K\xC3\xB6ln", {52, 6, 8, 50}},
        {"Munich", "Munich, Germany", "", {49, 11, 13, 47}},
        {"Turin", "Turin, Italy", "", {46, 7, 9, 44}},
        {"Berlin", "Berlin, Germany", "", {53, 13, 14, 52}},
        {"Colorado", "Colorado (state), United States", "", {42, -110, -102, 36}},
        {"Bavaria", "Bavaria (state), Germany", "Bayern", {51, 8, 14, 47}},
        {"Germany", "Germany (country)", "", {56, 5, 16, 47}},
        {"Scotland", "Scotland (region), United Kingdom", "", {61, -9, 0, 54}}, // of its councils
        // Alaska and Russia reach across 180: their boxes run on past it.
        {"Alaska", "Alaska (state), United States", "", {72, 172, 231, 51}},
        {"Russia", "Russia (country)", "", {82, 27, 191, 41}},
        // Without its far-off parts: the contiguous states, mainland France with Corsica.
        {"United States", "United States (country)", "", {50, -125, -66, 24}},
        {"France", "France (country)", "", {52, -5, 10, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::vector<const platform::Place*> found = places.Find(c.query, 1);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(places.Label(*found.front()), c.label);
        EXPECT_EQ(found.front()->localName, c.localName);
        EXPECT_EQ(platform::BoxAroundPlace(*found.front()), c.box);
    }
}

} // namespace
