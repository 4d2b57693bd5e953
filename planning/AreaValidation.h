#pragma once
// The bounding box a user typed, read as numbers and checked before any tile is planned.

#include <optional>
#include <string>

namespace planning {

struct Area {
    double north = 0.0;
    double south = 0.0;
    double west = 0.0;
    double east = 0.0;
};

// A coordinate text read as atof reads it in the "C" locale: leading blanks skipped, the longest
// number at the front taken, anything else (text that is no number at all) 0. The locale is
// fixed so that a window toolkit's locale cannot turn "37.2" into 37.
// Hexadecimal forms ("0x23") are no numbers here: they read as the 0 in front of their "x".
double ReadCoordinate(const std::string& text);

// Whether all of `text` is a number as ReadCoordinate reads it (never a hexadecimal form): what
// a command line takes as a coordinate.
bool IsDecimalNumber(const std::string& text);

// A cell size as typed, "30" or "30,20" (across, then down), positive numbers that
// IsDecimalNumber takes; false for anything else.
bool ReadCellSize(const std::string& text, double& x, double& y);

Area AreaFromTexts(const std::string& north, const std::string& south, const std::string& west,
                   const std::string& east);

// The message that rejects the box (shown in a "Kestrune Error" box), or nullopt when the box can
// be planned. The checks run in a fixed order; the first that fails names the problem.
std::optional<std::string> ValidateArea(const Area& area);

// As ValidateArea, for a box that may cross the antimeridian, held with its east edge past 180
// (178 to 182 for 178 E to 178 W): its west lies within -180 to 180 and its east less than a
// whole turn further; the texts are ValidateArea's.
std::optional<std::string> ValidateAreaAcross180(const Area& area);

// A longitude past 180 (or before -180) brought back into -180 to 180, whole degrees as they are.
int WrappedLongitude(int lon);

} // namespace planning
