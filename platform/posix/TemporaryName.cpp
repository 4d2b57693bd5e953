/*
 * Gives the current process id and tells whether a process has ended.
 */
#include "platform/TemporaryName.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

bool ProcessGone(long pid) {
    // Signal 0 only probes. Failing with EPERM means the process exists, so ESRCH alone counts as
    // gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace platform
