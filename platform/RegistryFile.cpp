#include "platform/RegistryFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::detail {
namespace {

namespace fs = std::filesystem;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

FileContent Refused(const fs::path& path, const std::string& why) {
    FileContent content;
    content.state = FileState::Refused;
    content.problem = path.string() + " " + why;
    return content;
}

std::string TooLarge(std::size_t maxBytes) {
    return "is larger than " + std::to_string(maxBytes) + " bytes, more than any settings file";
}

// "<path>.damaged-20260305T142233Z"; the time tells the user which copy is which.
std::string DamagedName(const fs::path& path) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = "unknown-time";
    if (::gmtime_r(&now, &utc))
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return path.string() + ".damaged-" + stamp;
}

// Renames without ever replacing `to`: 0, or the errno of the failure (EEXIST when taken).
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without RENAME_NOREPLACE: a hard link refuses to replace as well.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    // Nor hard links: check, then rename. Writers hold the store's lock, so no other Kestrune
    // takes the name in between.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

FileContent ReadStoreFile(const fs::path& path, std::size_t maxBytes) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return Refused(path, "is not a regular file");
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return Refused(path, TooLarge(maxBytes));

    // The size may change while we read: read one byte past the limit to know.
    FileContent content;
    content.state = FileState::Read;
    std::vector<char> buffer(maxBytes + 1);
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t got = ::read(fd.get(), buffer.data() + total, buffer.size() - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Refused(path, std::string("cannot be read: ") + std::strerror(errno));
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    if (total > maxBytes)
        return Refused(path, TooLarge(maxBytes));
    content.text.assign(buffer.data(), total);
    return content;
}

bool WriteFileAtomically(const fs::path& path, const std::string& content) {
    std::string temp = path.string() + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const char* data = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), path.c_str()) == 0) {
        const int dirFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        return true;
    }
    ::unlink(name.data());
    return false;
}

bool KeepDamagedCopy(const fs::path& path, fs::path& kept) {
    const std::string base = DamagedName(path);
    for (int n = 1; n <= 1000; ++n) {
        kept = n == 1 ? base : base + "-" + std::to_string(n);
        const int error = RenameNoReplace(path, kept);
        if (error == 0)
            return true;
        if (error != EEXIST)
            break;
    }
    kept.clear();
    return false;
}

} // namespace platform::detail
