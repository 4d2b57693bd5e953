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
        {"zurich", 10, {"Z\xC3\xBCrich, Switzerland"}}, // accents need not be typed
        {"Z\xC3\x9CR", 10, {"Z\xC3\xBCrich, Switzerland"}},
        {"", 10, {}},
        {"Denver", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Labels(places, c.query, c.limit), c.labels);
    }
}

TEST(PlaceNamesTest, AChosenPlaceProposesTheWholeDegreeTileItLiesIn) {
    const PlaceNames places(kPlaces, kRegions);
    const platform::Place* boulder = places.Find("Boulder", 1).front();
    EXPECT_EQ(platform::BoxAroundPlace(*boulder), (GeoBox{41, -106, -105, 40}));
    platform::Place pole{"Pole", "", "", 0, 90, 180};
    EXPECT_EQ(platform::BoxAroundPlace(pole), (GeoBox{90, 179, 180, 89})) << "kept on the globe";
}

} // namespace
