/*
 * Moves and closes a descriptor that has one owner at a time, -1 meaning none, and copies between
 * files in the kernel where it can, else through a 1 MiB buffer.
 */
#include "platform/File.h"

#include "platform/FileCopy.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace platform {

File::~File() {
    (void)Close();
}

File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {
}

File& File::operator=(File&& other) noexcept {
    // A self-move would otherwise close the very file being kept.
    if (this != &other) {
        (void)Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int CopyRest(File& from, File& to) {
    if (const std::optional<int> copied = detail::CopyInKernel(from, to))
        return *copied;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::int64_t got = from.Read(buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0 || !to.WriteAll(buffer.data(), static_cast<std::size_t>(got)))
            return errno;
    }
}

} // namespace platform
