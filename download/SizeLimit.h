#pragma once
// The largest download each data type may have. A tile bigger than its type's limit is not a
// tile: the limit stops an endless body or an absurd Content-Length before it fills the disk.
// Each limit sits well above the largest real tile of its type (SRTM zip about 30 MB, NED 1"
// about 80 MB, NED 1/3" 430 to 500 MB, an NLCD 3x3 ZIP about 200 MB) so that no real tile is
// ever refused, and low enough that a runaway transfer ends in seconds, not at a full disk.

#include "planning/DataType.h"

#include <cstdint>
#include <string>

namespace download {

// In bytes (1 MB = 1,000,000 bytes, as the megabyte counter counts).
std::int64_t TileSizeLimit(DataType type);

// The failure's reason: "larger than any NED 1/3" tile (600 MB)".
std::string OverSizeLimitReason(DataType type);

} // namespace download
