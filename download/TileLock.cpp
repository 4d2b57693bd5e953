#include "download/TileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace download {

std::string TileLock::LockName(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return fileName.substr(0, start) + "." + fileName.substr(start) + ".lock";
}

TileLock::Result TileLock::TryTake(const std::string& fileName) {
    if (Held())
        return Result::Taken;
    const std::string path = LockName(fileName);
    // A holder removes the file before it lets go, so a lock taken on a file that is no longer
    // the one under the name is worth nothing: take it again on the new one.
    for (int round = 0; round < 16; ++round) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return Result::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Result::Busy;
            errno = error;
            return Result::Failed;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            return Result::Taken;
        }
        ::close(fd);
    }
    return Result::Busy;
}

void TileLock::Release() {
    if (m_fd < 0)
        return;
    ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace download
