#include "planning/AreaValidation.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace planning;

namespace {

constexpr const char* kLatitudeRange = "Latitudes must be between -90 and 90 degrees.";
constexpr const char* kLatitudeOrder =
    "The latitude north value must be larger than the south value.";
constexpr const char* kLongitudeRange = "Longitude values must be between -180 and 180 degrees.";
constexpr const char* kLongitudeOrder =
    "The longitude east value must be larger than the west value.";
constexpr const char* kEqual = "Latitude or longitude values must not be equal.";

struct ValidationCase {
    const char *north, *south, *west, *east;
    const char* message; // nullptr: accepted
};

template <std::size_t N>
void ExpectMessages(const ValidationCase (&cases)[N],
                    std::optional<std::string> (*validate)(const Area&)) {
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(std::string(c.north) + " " + c.south + " " + c.west + " " + c.east);
        const auto message = validate(AreaFromTexts(c.north, c.south, c.west, c.east));
        if (c.message)
            EXPECT_EQ(message.value_or("accepted"), c.message);
        else
            EXPECT_FALSE(message.has_value()) << *message;
    }
}

TEST(AreaValidation, EachCheckInOrderWithItsBoundaries) {
    const ValidationCase cases[] = {
        {"40", "38", "-106", "-104", nullptr},
        {"90", "-90", "-180", "180", nullptr}, // the largest box
        {"90.01", "0", "0", "1", kLatitudeRange},
        {"1", "-90.5", "0", "1", kLatitudeRange},
        // North above 90 is reported before anything else that is wrong.
        {"91", "95", "-200", "-300", kLatitudeRange},
        {"10", "11", "0", "1", kLatitudeOrder},
        {"1", "0", "0", "180.001", kLongitudeRange},
        {"1", "0", "-180.5", "0", kLongitudeRange},
        {"1", "0", "178.5", "180", nullptr}, // east exactly 180 is allowed
        {"1", "0", "5", "4", kLongitudeOrder},
        {"5", "5.0", "0", "1", kEqual}, // equal however written
        {"1", "0", "-7", "-7.00", kEqual},
        {"", "", "", "", kEqual},         // empty texts read as 0
        {"abc", "-1", "x", "1", nullptr}, // non-numeric reads as 0
        {"-", ".", "-.", "1", kEqual},    // lone sign or point read as 0 too
        {"nan", "0", "0", "1", kLatitudeRange},
        {"1", "0", "0", "nan", kLongitudeRange},
        {"1e999", "0", "0", "1", kLatitudeRange},
        {"1", "-inf", "0", "1", kLatitudeRange},
    };
    ExpectMessages(cases, ValidateArea);
}

// A box held past 180 (a --bbox or an area across the antimeridian) is checked with the same
// texts; a box within -180 to 180 exactly as ValidateArea checks it.
TEST(AreaValidation, AcrossTheAntimeridian) {
    const ValidationCase cases[] = {
        {"-16", "-18", "178", "182", nullptr}, // 178 E to 178 W
        {"1", "0", "-180", "180", nullptr},
        {"1", "0", "5", "4", kLongitudeOrder},     // within -180 to 180: as ever
        {"1", "0", "179", "540", kLongitudeOrder}, // more than a whole turn
        {"1", "0", "181", "182", kLongitudeRange},
        {"91", "0", "178", "182", kLatitudeRange},
        {"1", "2", "178", "182", kLatitudeOrder},
        {"1", "1", "178", "182", kEqual},
        {"1", "0", "178", "nan", kLongitudeRange},
    };
    ExpectMessages(cases, ValidateAreaAcross180);
    for (const auto& [lon, wrapped] :
         {std::pair{178, 178}, std::pair{180, -180}, std::pair{181, -179}, std::pair{-180, -180},
          std::pair{359, -1}, std::pair{-181, 179}})
        EXPECT_EQ(WrappedLongitude(lon), wrapped) << lon;
}

TEST(AreaValidation, CoordinatesReadLikeAtofWhateverTheProcessLocale) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"37.2", 37.2},
                 {"-105.5", -105.5},
                 {" 12", 12.0},
                 {"12abc", 12.0},
                 {"abc", 0.0},
                 {"", 0.0},
                 {"-", 0.0},
                 {"1.5.3", 1.5},
                 // Hexadecimal forms read as the 0 before their "x", as atof's decimal reading.
                 {"0x23", 0.0},
                 {"-0x1p3", 0.0},
                 {"1e1", 10.0}};
    // A toolkit may switch the process to the user's locale, where the separator is a comma.
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ReadCoordinate(c.text), c.value) << c.text;
    std::setlocale(LC_NUMERIC, "C");
    if (!german)
        GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; checked in the C locale only";
}

} // namespace
