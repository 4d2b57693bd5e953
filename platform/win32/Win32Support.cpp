/*
 * Turns UTF-8 paths into the wide form Win32 calls take, and Win32 errors into errno values.
 */
#include "platform/win32/Win32Support.h"

#include <cerrno>

namespace platform::win32 {

std::wstring WidePath(const std::string& utf8) {
    if (utf8.empty())
        return {};
    // This first call only measures, and fails on malformed UTF-8; the second fills a string of
    // that length.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        errno = EINVAL;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), length);
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    const bool absolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    // MAX_PATH, 260, counts the terminating null: 259 characters still fit, 260 get the prefix.
    // Relative and \\server paths stay without it.
    if (absolute && wide.size() >= MAX_PATH)
        wide = L"\\\\?\\" + wide;
    return wide;
}

int ErrnoFromWin32(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

// Call it straight after the failing call, as another Win32 call in between may replace the error.
int SetErrnoFromLastError() {
    errno = ErrnoFromWin32(::GetLastError());
    return errno;
}

} // namespace platform::win32
