#include "planning/AreaValidation.h"

#include <cmath>

#include "platform/CNumbers.h"

namespace planning {

namespace {

// How much of `text` ReadCoordinate takes: strtod's longest number at the front, but never a
// hexadecimal one ("0x23" is 35 to strtod and 0 to a person typing degrees): its "0x" stops it
// after the 0.
std::size_t NumberLength(const std::string& text) {
    char* end = nullptr;
    platform::StrtodClassic(text.c_str(), &end);
    const auto length = static_cast<std::size_t>(end - text.c_str());
    const std::size_t x = text.find_first_of("xX");
    return x < length ? x : length;
}

} // namespace

double ReadCoordinate(const std::string& text) {
    return platform::StrtodClassic(text.substr(0, NumberLength(text)).c_str(), nullptr);
}

bool IsDecimalNumber(const std::string& text) {
    const std::size_t length = NumberLength(text);
    return length > 0 && length == text.size();
}

Area AreaFromTexts(const std::string& north, const std::string& south, const std::string& west,
                   const std::string& east) {
    return Area{ReadCoordinate(north), ReadCoordinate(south), ReadCoordinate(west),
                ReadCoordinate(east)};
}

bool ReadCellSize(const std::string& text, double& x, double& y) {
    const std::size_t comma = text.find(',');
    const std::string across = text.substr(0, comma);
    const std::string down = comma == std::string::npos ? across : text.substr(comma + 1);
    if (!IsDecimalNumber(across) || !IsDecimalNumber(down))
        return false;
    x = ReadCoordinate(across);
    y = ReadCoordinate(down);
    return x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y);
}

std::optional<std::string> ValidateArea(const Area& a) {
    // Each bound is tested as "not inside", so that a pasted "nan" (which compares false with
    // everything) is rejected here instead of reaching the integer conversions of the extent.
    if (!(a.north <= 90) || !(a.south >= -90))
        return "Latitudes must be between -90 and 90 degrees.";
    if (a.south > a.north)
        return "The latitude north value must be larger than the south value.";
    // East may be 180 itself, so that the column from 179 E to the antimeridian can be fetched.
    if (!(a.east <= 180) || !(a.west >= -180))
        return "Longitude values must be between -180 and 180 degrees.";
    if (a.west > a.east)
        return "The longitude east value must be larger than the west value.";
    if (a.north == a.south || a.east == a.west)
        return "Latitude or longitude values must not be equal.";
    return std::nullopt;
}

std::optional<std::string> ValidateAreaAcross180(const Area& a) {
    if (!(a.east > 180))
        return ValidateArea(a);
    if (!(a.west <= 180))
        return "Longitude values must be between -180 and 180 degrees.";
    Area west = a;
    west.east = 180;
    if (auto problem = ValidateArea(west))
        return problem;
    if (!(a.east - 360 < a.west))
        return "The longitude east value must be larger than the west value.";
    return std::nullopt;
}

int WrappedLongitude(int lon) {
    return ((lon + 180) % 360 + 360) % 360 - 180;
}

} // namespace planning
