/*
 * Implements File over one POSIX descriptor: the openers wrap whatever open returned, and reads,
 * writes, locks and status calls then work on that descriptor until Close or ReleaseToStream gives
 * it up. Read, WriteAll and Lock start again when a signal interrupts them. CopyInKernel and
 * CloneFile have three outcomes: 0 for done, an errno value for a real failure, and an empty
 * optional when this way of copying is not available. The functions at the end work on streams and
 * paths without a File.
 */
#include "platform/File.h"

#include "platform/FileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

int OpenFlags(File::Access access) {
    switch (access) {
    case File::Access::Read:
        return O_RDONLY;
    case File::Access::Write:
        return O_WRONLY;
    case File::Access::ReadWrite:
        return O_RDWR;
    }
    return O_RDONLY;
}

// Keeps the descriptor out of programs started by exec, and keeps an opened terminal from becoming
// the controlling one.
constexpr int Always = O_CLOEXEC | O_NOCTTY;

timespec ToTimespec(FileTime time) {
    // A time of 0 leaves the file's own timestamp as it is.
    if (time == 0)
        return timespec{0, UTIME_OMIT};
    // 100-ns units since 1970, rounded towards the past for times before it.
    const std::int64_t units = static_cast<std::int64_t>(time) - 116'444'736'000'000'000;
    std::int64_t seconds = units / 10'000'000;
    std::int64_t rest = units % 10'000'000;
    // Division truncates towards zero, but the nanoseconds must not be negative: -1 unit gives 0 s
    // and rest -1, which becomes -1 s and 999,999,900 ns.
    if (rest < 0) {
        rest += 10'000'000;
        --seconds;
    }
    return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

} // namespace

File File::CreateNew(const std::string& path, Access access, Readers readers) {
    // The process's umask may still take bits away from 0666.
    const mode_t mode = readers == Readers::OwnerOnly ? 0600 : 0666;
    return File(
        ::open(path.c_str(), OpenFlags(access) | O_CREAT | O_EXCL | O_NOFOLLOW | Always, mode));
}

File File::OpenExisting(const std::string& path, Access access, Links links) {
    const int noFollow = links == Links::Refused ? O_NOFOLLOW : 0;
    // Without O_NONBLOCK, opening a FIFO could wait for its other end.
    File file(::open(path.c_str(), OpenFlags(access) | O_NONBLOCK | noFollow | Always));
    // Non-blocking only for the open: reads and writes of a regular file wait as usual.
    if (file.IsOpen()) {
        const int flags = ::fcntl(file.m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(file.m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return file;
}

File File::OpenLockFile(const std::string& path) {
    // Opened without O_TRUNC, so what an existing lock file holds survives.
    return File(::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | Always, 0644));
}

bool File::WriteAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO stands in for a stale value.
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        // A write may take only part: 4096 of 10000 bytes leaves 5904 for the next round.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::int64_t File::Read(void* data, std::size_t size) {
    for (;;) {
        // May give fewer bytes than asked for; 0 is the end of the file.
        const ssize_t got = ::read(m_fd, data, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool File::SeekToEnd() {
    return ::lseek(m_fd, 0, SEEK_END) >= 0;
}

std::optional<FileStatus> File::Status() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return FileStatus{S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size)};
}

bool File::Sync() {
    return ::fsync(m_fd) == 0;
}

bool File::SetTimes(FileTime access, FileTime modified, FileTime) {
    // The third time is ignored, as futimens sets only these two.
    const timespec times[2] = {ToTimespec(access), ToTimespec(modified)};
    return ::futimens(m_fd, times) == 0;
}

bool File::MakeReadOnly() {
    struct stat st {};
    // Mode 0644 becomes 0444; descriptors already open for writing can still write.
    return ::fstat(m_fd, &st) == 0 &&
           ::fchmod(m_fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool File::IsNamedBy(const std::string& path) const {
    struct stat held {
    }, named{};
    // Device and inode together identify a file. lstat looks at the name itself, so a symbolic
    // link to the held file does not count.
    return ::fstat(m_fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// flock, not fcntl's process locks: a lock belongs to the open file, so two openings in one
// process exclude each other as two processes do, and closing another descriptor of the same
// file does not drop it.
LockResult File::TryLock(LockKind kind) {
    if (::flock(m_fd, (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
        return LockResult::Taken;
    return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
}

bool File::Lock(LockKind kind) {
    for (;;) {
        if (::flock(m_fd, kind == LockKind::Shared ? LOCK_SH : LOCK_EX) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool File::Unlock() {
    return ::flock(m_fd, LOCK_UN) == 0;
}

bool File::Close() {
    if (m_fd < 0)
        return true;
    // The member is cleared before the result is known: Linux frees the descriptor even when close
    // reports an error, and its number may be reused at once.
    return ::close(std::exchange(m_fd, -1)) == 0;
}

std::FILE* File::ReleaseToStream(const char* mode) {
    // On success the stream owns the descriptor; on failure this File keeps it.
    std::FILE* stream = ::fdopen(m_fd, mode);
    if (stream)
        m_fd = -1;
    return stream;
}

// Not for a file opened O_APPEND, which copy_file_range refuses.
std::optional<int> detail::CopyInKernel(File& from, File& to) {
    for (;;) {
        // Null offsets move both files' own positions, so each round of up to 1 GiB goes on where
        // the last one stopped.
        const ssize_t copied =
            ::copy_file_range(from.Descriptor(), nullptr, to.Descriptor(), nullptr, 1 << 30, 0);
        if (copied == 0)
            return 0;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return errno;
        return std::nullopt;
    }
}

std::optional<int> CloneFile(File& from, File& to) {
    if (::ioctl(to.Descriptor(), FICLONE, from.Descriptor()) == 0)
        return 0;
    // These errors say that the file systems or files cannot share blocks, so the caller may copy
    // in another way.
    if (errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOTTY ||
        errno == ENOSYS || errno == EPERM)
        return std::nullopt;
    return errno;
}

std::FILE* OpenStream(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool TruncateStream(std::FILE* stream) {
    // Flushing first keeps buffered bytes from landing after the cut. The file position does not
    // move.
    return std::fflush(stream) == 0 && ::ftruncate(::fileno(stream), 0) == 0;
}

bool RemoveFile(const std::string& path) {
    // A file that is already gone counts as removed.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool MayCreateFilesIn(const std::string& directory) {
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

} // namespace platform
