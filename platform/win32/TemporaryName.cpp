/*
 * Gives this process's id and tells whether another process has ended.
 */
#include "platform/TemporaryName.h"

#include <windows.h>

namespace platform {

long CurrentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

bool ProcessGone(long pid) {
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    // An ended process can still be opened while someone holds a handle to it, so its exit code
    // decides.
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

} // namespace platform
