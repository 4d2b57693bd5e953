#include "platform/UsableDirectory.h"

#include "platform/win32/Win32Support.h"

#include <cerrno>

namespace platform {

bool IsUsableDirectory(const std::string& directory) {
    if (directory.empty()) {
        errno = ENOENT;
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(win32::WidePath(directory).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        win32::SetErrnoFromLastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::SetLastError(ERROR_DIRECTORY);
        win32::SetErrnoFromLastError();
        return false;
    }
    return true;
}

} // namespace platform
