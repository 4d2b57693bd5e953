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

} // namespace platform
