/*
 * Reads a file system's free space and size through statvfs; an empty optional means the call
 * failed.
 */
#include "platform/FreeSpace.h"

#include <sys/statvfs.h>

namespace platform {

std::optional<std::uint64_t> FreeBytes(const std::string& directory) {
    struct statvfs space {};
    if (::statvfs(directory.c_str(), &space) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for root. Widening before multiplying keeps the
    // product in 64 bits.
    return static_cast<std::uint64_t>(space.f_bavail) * static_cast<std::uint64_t>(space.f_frsize);
}

std::optional<std::uint64_t> DiskBytes(const std::string& directory) {
    struct statvfs space {};
    if (::statvfs(directory.c_str(), &space) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(space.f_blocks) * static_cast<std::uint64_t>(space.f_frsize);
}

} // namespace platform
