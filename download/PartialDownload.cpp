#include "download/PartialDownload.h"

#include "download/HeaderValues.h"
#include "platform/AtomicReplace.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"
#include "postprocess/PublishFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace download {

namespace {

// A validator is one header value; anything longer or with a line break is no validator.
constexpr std::size_t MaxValidator = 1024;
// The validator's file: the validator and two short lines of facts.
constexpr std::size_t MaxFactsFile = 3 * MaxValidator;

// The complete lines of the regular file `path`, within its first `limit` bytes; none when it is
// no regular file (a link planted there, a FIFO that would block) or cannot be read.
std::vector<std::string> LinesOf(const std::string& path, std::size_t limit) {
    platform::File file = platform::File::OpenExisting(path, platform::File::Access::Read);
    const std::optional<platform::FileStatus> status = file.IsOpen() ? file.Status() : std::nullopt;
    if (!status || !status->regular)
        return {};
    std::string text(limit, '\0');
    const std::int64_t got = file.Read(text.data(), text.size());
    if (got <= 0)
        return {};
    text.resize(static_cast<std::size_t>(got));
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The lines after the validator, "size N" and "digest D"; an unknown or unreadable one is
// left out, as a file written before them holds none.
void ReadFacts(const std::vector<std::string>& lines, FileFacts& facts) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("size ", 0) == 0)
            facts.totalSize = ParseContentLength(std::string_view(line).substr(5));
        else if (line.rfind("digest ", 0) == 0)
            facts.digest = line.substr(7);
    }
}

bool Storable(const std::string& value) {
    return value.size() <= MaxValidator && value.find_first_of("\r\n") == std::string::npos;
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
    const std::filesystem::path part = platform::PathFromUtf8(PartName(fileName));
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(part, ec)))
        return point;
    const std::uintmax_t size = std::filesystem::file_size(part, ec);
    if (ec || size == 0)
        return point;
    const std::vector<std::string> lines = LinesOf(ValidatorName(fileName), MaxFactsFile);
    if (lines.empty() || lines[0].empty())
        return point;
    point.offset = static_cast<std::int64_t>(size);
    point.facts.validator = lines[0];
    ReadFacts(lines, point.facts);
    // A .part longer than the whole file is not part of it.
    if (point.facts.totalSize >= 0 && point.offset > point.facts.totalSize)
        return ResumePoint{};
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

bool KeepValidator(const std::string& fileName, const FileFacts& facts) {
    const std::string name = ValidatorName(fileName);
    const std::string& validator = facts.validator;
    if (validator.empty() || !Storable(validator)) {
        platform::RemoveFile(name);
        return true;
    }
    std::string lines = validator + "\n";
    if (facts.totalSize >= 0)
        lines += "size " + std::to_string(facts.totalSize) + "\n";
    if (!facts.digest.empty() && Storable(facts.digest))
        lines += "digest " + facts.digest + "\n";
    // A crash leaves the old validator or the new one, never half of one.
    return !postprocess_detail::WriteFileReplacing(platform::PathFromUtf8(name), lines);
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
