#pragma once
// The calendar time in UTC of a moment, as the C library's broken-down time.

#include <ctime>

namespace platform {

std::tm UtcTime(std::time_t moment);

} // namespace platform
