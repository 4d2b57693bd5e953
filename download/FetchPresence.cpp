#include "download/FetchPresence.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace download {

namespace {

// Whether `fd` is still the file under `path`: a leaving fetch removes the name before it lets
// go, so a lock taken on a file no longer named is worth nothing.
bool StillNamed(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

FetchPresence::FetchPresence(const std::string& directory) : m_path(directory + "/" + kLockName) {
    for (int round = 0; round < 16; ++round) {
        const int fd =
            ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0)
            return;
        // Alone when nobody holds it at all; then shared like everybody else's. Another fetch
        // that holds it exclusively is only looking, for a moment: wait for it.
        const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (::flock(fd, LOCK_SH) != 0) {
            ::close(fd);
            return;
        }
        if (StillNamed(fd, m_path)) {
            m_fd = fd;
            m_alone = alone;
            return;
        }
        ::close(fd);
    }
}

FetchPresence::~FetchPresence() {
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(m_path.c_str());
    ::close(m_fd);
}

} // namespace download
