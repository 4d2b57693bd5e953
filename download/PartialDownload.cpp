#include "download/PartialDownload.h"

#include "platform/AtomicReplace.h"
#include "platform/File.h"
#include "postprocess/TemporaryPaths.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace download {

namespace {

// A validator is one header value; anything longer or with a line break is no validator.
constexpr std::size_t MaxValidator = 1024;

// The first line of the regular file `path`, at most `limit` bytes of it; empty when it is no
// regular file (a link planted there, a FIFO that would block) or cannot be read.
std::string FirstLineOf(const std::string& path, std::size_t limit) {
    platform::File file = platform::File::OpenExisting(path, platform::File::Access::Read);
    const std::optional<platform::FileStatus> status = file.IsOpen() ? file.Status() : std::nullopt;
    if (!status || !status->regular)
        return {};
    std::string text(limit + 1, '\0');
    const std::int64_t got = file.Read(text.data(), text.size());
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
    std::error_code ec;
    const std::filesystem::path part = PartName(fileName);
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(part, ec)))
        return point;
    const std::uintmax_t size = std::filesystem::file_size(part, ec);
    if (ec || size == 0)
        return point;
    const std::string validator = FirstLineOf(ValidatorName(fileName), MaxValidator);
    if (validator.empty())
        return point;
    point.offset = static_cast<std::int64_t>(size);
    point.validator = validator;
    return point;
}

std::FILE* OpenPart(const std::string& fileName, bool append) {
    const std::string name = PartName(fileName);
    platform::File file;
    if (append) {
        file = platform::File::OpenExisting(name, platform::File::Access::Write);
        const std::optional<platform::FileStatus> status =
            file.IsOpen() ? file.Status() : std::nullopt;
        if (file.IsOpen() && (!status || !status->regular)) {
            errno = EINVAL;
            return nullptr;
        }
    } else {
        // Whatever lies under the name (a link planted there included) goes, and the file is
        // made anew: writing never goes through a name that points elsewhere.
        if (!platform::RemoveFile(name))
            return nullptr;
        file = platform::File::CreateNew(name);
    }
    if (!file.IsOpen())
        return nullptr;
    // The stream's "a" writes every byte at the end, as O_APPEND would.
    return file.ReleaseToStream(append ? "ab" : "wb");
}

bool KeepValidator(const std::string& fileName, const std::string& validator) {
    const std::string name = ValidatorName(fileName);
    if (validator.empty() || validator.size() > MaxValidator ||
        validator.find_first_of("\r\n") != std::string::npos) {
        platform::RemoveFile(name);
        return true;
    }
    // Written under a new hidden name and renamed over the validator's: a link planted at the
    // name is replaced, never followed, and a crash leaves the old validator or the new one.
    const std::size_t slash = name.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string temporary;
    platform::File file = postprocess_detail::CreateTemporaryFile(directory, temporary);
    if (!file.IsOpen())
        return false;
    const std::string line = validator + "\n";
    const bool written = file.WriteAll(line.data(), line.size());
    if (!file.Close() || !written || platform::ReplaceByRename(temporary, name) != 0) {
        platform::RemoveFile(temporary);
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
    platform::RemoveFile(PartName(fileName));
    platform::RemoveFile(ValidatorName(fileName));
}

int CompletePartial(const std::string& fileName) {
    if (const int error = platform::ReplaceByRename(PartName(fileName), fileName); error != 0)
        return error;
    platform::RemoveFile(ValidatorName(fileName));
    return 0;
}

} // namespace download
