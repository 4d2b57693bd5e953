#pragma once
// The status texts of planning and of the megabyte counter, exactly as the window shows them.

#include <cstdint>
#include <string>

namespace planning {

// "Begining download of 3 maps"; the singular "Begining download of 1 map" for 1 and below.
std::string PlannedCountText(int mapsToFetch);

// "2.50  of  10.00": megabytes received and expected, two decimals each, a point as separator.
std::string MegabytesText(double mbDownloaded, double mbTotal);

// A download size as the plan's lines give it: "120 MB" below 1 GB, else "1.9 GB" (decimal
// units, as the question before a large fetch).
std::string ApproximateSize(std::int64_t bytes);

// What a box comes to before its fetch: "12 tiles, 3 on disk, about 280 MB to download";
// "1 tile, 1 on disk, nothing to download" when all of it is there; "4 tiles, 3 on disk, 1 not
// on the server, nothing to download" once a fetch found tiles missing on the server.
std::string PlanSummaryText(int tiles, int onDisk, int notOnServer, std::int64_t bytesToFetch);

} // namespace planning
