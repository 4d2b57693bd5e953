#include "platform/FreeSpace.h"

#include "platform/win32/Win32Support.h"

namespace platform {

std::optional<std::uint64_t> FreeBytes(const std::string& directory) {
    ULARGE_INTEGER available{};
    const std::wstring wide = win32::WidePath(directory.empty() ? "." : directory);
    // The bytes this user may use, quotas included: not the disk's total free space.
    if (!::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

std::optional<std::uint64_t> DiskBytes(const std::string& directory) {
    ULARGE_INTEGER total{};
    const std::wstring wide = win32::WidePath(directory.empty() ? "." : directory);
    if (!::GetDiskFreeSpaceExW(wide.c_str(), nullptr, &total, nullptr))
        return std::nullopt;
    return total.QuadPart;
}

} // namespace platform
