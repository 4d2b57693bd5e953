#include "platform/AtomicReplace.h"

#include "platform/win32/Win32Support.h"

#include <cerrno>

namespace platform {

using win32::WidePath;

int ReplaceByRename(const std::string& from, const std::string& to) {
    const std::wstring source = WidePath(from), target = WidePath(to);
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    DWORD error = ::GetLastError();
    // A target another program holds open without sharing its removal refuses the move;
    // ReplaceFileW swaps the contents in under the name instead.
    if (error == ERROR_ACCESS_DENIED &&
        !(::GetFileAttributesW(source.c_str()) & FILE_ATTRIBUTE_DIRECTORY)) {
        if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                           nullptr, nullptr))
            return 0;
        error = ::GetLastError();
    }
    // A folder in the way is reported as POSIX reports one that is not empty.
    const DWORD inTheWay = ::GetFileAttributesW(target.c_str());
    if (inTheWay != INVALID_FILE_ATTRIBUTES && (inTheWay & FILE_ATTRIBUTE_DIRECTORY))
        return EEXIST;
    return win32::ErrnoFromWin32(error);
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return win32::ErrnoFromWin32(::GetLastError());
}

// MOVEFILE_WRITE_THROUGH has already written each rename through.
void SyncDirectory(const std::string&) {
}

} // namespace platform
