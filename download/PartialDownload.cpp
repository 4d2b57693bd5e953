#include "download/PartialDownload.h"

#include "postprocess/TemporaryPaths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace download {

namespace {

// A validator is one header value; anything longer or with a line break is no validator.
constexpr std::size_t MaxValidator = 1024;

// The first line of the regular file `path`, at most `limit` bytes of it; empty when it is no
// regular file (a link planted there, a FIFO that would block) or cannot be read.
std::string FirstLineOf(const std::string& path, std::size_t limit) {
    postprocess_detail::UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    std::string text(limit + 1, '\0');
    const ssize_t got = ::read(fd.Get(), text.data(), text.size());
    if (got <= 0)
        return {};
    text.resize(static_cast<std::size_t>(got));
    const std::size_t end = text.find('\n');
    if (end == std::string::npos)
        return {};
    text.resize(end);
    return text;
}

} // namespace

std::string PartName(const std::string& fileName) {
    return fileName + ".part";
}

std::string ValidatorName(const std::string& fileName) {
    return fileName + ".part.validator";
}

ResumePoint FindResumePoint(const std::string& fileName) {
    ResumePoint point;
    struct stat part {};
    if (::lstat(PartName(fileName).c_str(), &part) != 0 || !S_ISREG(part.st_mode) ||
        part.st_size <= 0)
        return point;
    const std::string validator = FirstLineOf(ValidatorName(fileName), MaxValidator);
    if (validator.empty())
        return point;
    point.offset = part.st_size;
    point.validator = validator;
    return point;
}

std::FILE* OpenPart(const std::string& fileName, bool append) {
    const std::string name = PartName(fileName);
    int fd = -1;
    if (append) {
        fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        struct stat status {};
        if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
            ::close(fd);
            errno = EINVAL;
            return nullptr;
        }
    } else {
        // Whatever lies under the name (a link planted there included) goes, and the file is
        // made anew: writing never goes through a name that points elsewhere.
        if (::unlink(name.c_str()) != 0 && errno != ENOENT)
            return nullptr;
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool KeepValidator(const std::string& fileName, const std::string& validator) {
    const std::string name = ValidatorName(fileName);
    if (validator.empty() || validator.size() > MaxValidator ||
        validator.find_first_of("\r\n") != std::string::npos) {
        std::remove(name.c_str());
        return true;
    }
    // Written under a new hidden name and renamed over the validator's: a link planted at the
    // name is replaced, never followed, and a crash leaves the old validator or the new one.
    const std::size_t slash = name.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string temporary;
    postprocess_detail::UniqueFd fd(postprocess_detail::CreateTemporaryFile(directory, temporary));
    if (fd.Get() < 0)
        return false;
    const std::string line = validator + "\n";
    const bool written =
        ::write(fd.Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!fd.Close() || !written || ::rename(temporary.c_str(), name.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool KeepPartialForResume(const std::string& fileName) {
    if (FindResumePoint(fileName).offset > 0)
        return true;
    RemovePartial(fileName);
    return false;
}

void RemovePartial(const std::string& fileName) {
    std::remove(PartName(fileName).c_str());
    std::remove(ValidatorName(fileName).c_str());
}

int CompletePartial(const std::string& fileName) {
    if (std::rename(PartName(fileName).c_str(), fileName.c_str()) != 0)
        return errno != 0 ? errno : EIO;
    std::remove(ValidatorName(fileName).c_str());
    return 0;
}

} // namespace download
