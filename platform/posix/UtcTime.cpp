/*
 * Breaks a moment down with gmtime_r, which fills the caller's buffer, not shared storage.
 */
#include "platform/UtcTime.h"

namespace platform {

std::tm UtcTime(std::time_t moment) {
    std::tm utc{};
    ::gmtime_r(&moment, &utc);
    return utc;
}

} // namespace platform
