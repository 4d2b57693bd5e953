#include "platform/StandardOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <io.h>

namespace platform {

// The C run-time's descriptors 1 and 2 are what stdout and stderr write through, so moving
// them is enough for everything printed with the C library.
StdoutToStderr::StdoutToStderr(bool active) {
    if (!active)
        return;
    std::fflush(stdout);
    m_saved = ::_dup(1);
    if (m_saved >= 0)
        ::_dup2(2, 1);
}

StdoutToStderr::~StdoutToStderr() {
    if (m_saved < 0)
        return;
    std::fflush(stdout);
    ::_dup2(m_saved, 1);
    ::_close(m_saved);
}

int WriteToDescriptor(int descriptor, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size - done, INT_MAX));
        const int written = ::_write(descriptor, bytes + done, chunk);
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace platform
