/*
 * Sends stdout to stderr for the lifetime of an object, and writes whole buffers to a descriptor.
 */
#include "platform/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace platform {

StdoutToStderr::StdoutToStderr(bool active) {
    if (!active)
        return;
    // Text buffered so far belongs to the old stdout and must leave before the descriptor changes.
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    if (m_saved >= 0)
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

StdoutToStderr::~StdoutToStderr() {
    if (m_saved < 0)
        return;
    // Flushed while the descriptor still leads to stderr, or text printed meanwhile would reach
    // the restored stdout.
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
}

// Gives 0 or an errno value. Short writes continue from `done`; a write of 0 bytes ends as EIO
// instead of looping forever.
int WriteToDescriptor(int descriptor, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(descriptor, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace platform
