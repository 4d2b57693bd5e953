#pragma once
// What the Win32 side of platform/ shares: UTF-8 paths as the wide paths the system takes, and
// its error numbers as the errno values the rest of Kestrune reads. Private to platform/win32.

#include <string>
#include <windows.h>

namespace platform::win32 {

// The path as UTF-16, with the \\?\ prefix for a long absolute one so that MAX_PATH does not
// cut it short (a relative one made whole first when the working folder makes it long). Empty
// (errno EINVAL) for text that is not UTF-8.
std::wstring WidePath(const std::string& utf8);

// UTF-8 text as UTF-16, and back; text that is not UTF-8 loses its faulty bytes.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

// The errno nearest to a Win32 error, EIO for those without one.
int ErrnoFromWin32(DWORD error);

// Sets errno from GetLastError() and returns it.
int SetErrnoFromLastError();

} // namespace platform::win32
