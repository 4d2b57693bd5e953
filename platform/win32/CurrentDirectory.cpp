/*
 * Moves the whole process, every thread of it, to the directory a UTF-8 path names; false leaves
 * the reason in errno.
 */
#include "platform/CurrentDirectory.h"

#include "platform/win32/Win32Support.h"

#include <cerrno>

namespace platform {

bool ChangeCurrentDirectory(const std::string& directory) {
    if (directory.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::SetCurrentDirectoryW(win32::WidePath(directory).c_str()))
        return true;
    win32::SetErrnoFromLastError();
    return false;
}

} // namespace platform
