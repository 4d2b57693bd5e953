#pragma once
// The status texts of planning and of the megabyte counter, exactly as the window shows them.

#include <string>

namespace planning {

// "Begining download of 3 maps"; the singular "Begining download of 1 map" for 1 and below.
std::string PlannedCountText(int mapsToFetch);

// "2.50  of  10.00": megabytes received and expected, two decimals each, a point as separator.
std::string MegabytesText(double mbDownloaded, double mbTotal);

} // namespace planning
