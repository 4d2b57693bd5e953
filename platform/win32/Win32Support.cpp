/*
 * Converts text and paths between the UTF-8 used by callers and the UTF-16 Windows takes, and
 * turns Win32 error codes into errno values. Each conversion calls the system twice, first for the
 * length and then to fill a string of that size. Only the path conversion rejects malformed input;
 * the plain text one lets it through.
 */
#include "platform/win32/Win32Support.h"

#include <cerrno>

namespace platform::win32 {

std::wstring WidePath(const std::string& utf8) {
    // An empty path leaves errno alone, so an empty result by itself does not mean bad UTF-8.
    if (utf8.empty())
        return {};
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
    if (wide.rfind(L"\\\\", 0) == 0)
        return wide; // a \\?\ path, or a share's, as it is
    // A path of MAX_PATH letters or more, once the working folder is put before a relative one,
    // goes as \\?\ and the whole path, which the system then takes as it is: so it is made
    // whole (the working folder before it, "." and ".." resolved) first.
    const DWORD folder = ::GetCurrentDirectoryW(0, nullptr);
    const bool absolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    // The folder's length includes its terminating null, which stands for the joining backslash: a
    // 7-letter folder returns 8, so a relative path of 252 letters reaches 260, MAX_PATH, and is
    // made whole.
    if (wide.size() + (absolute ? 0 : folder) >= MAX_PATH) {
        const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        std::wstring full(needed, L'\0');
        const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
        // On success the length leaves out the null and so is below the size asked for. Zero, or a
        // larger value because the working folder changed between the calls, falls through to the
        // unprefixed path.
        if (length > 0 && length < needed) {
            full.resize(length);
            if (full.size() > 2 && full[1] == L':')
                return L"\\\\?\\" + full;
            // With a working folder on a share, \\server\share\a becomes \\?\UNC\server\share\a.
            if (full.rfind(L"\\\\", 0) == 0)
                return L"\\\\?\\UNC\\" + full.substr(2);
        }
    }
    return wide;
}

std::wstring WideFromUtf8(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          length, nullptr, nullptr);
    return utf8;
}

int ErrnoFromWin32(DWORD error) {
    // Several codes share one errno, so the mapping cannot be reversed. A sharing violation reads
    // as EACCES, but a lock violation as EBUSY.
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

int SetErrnoFromLastError() {
    // Call this straight after the failure, since another Win32 call in between may replace the
    // last error.
    errno = ErrnoFromWin32(::GetLastError());
    return errno;
}

} // namespace platform::win32
