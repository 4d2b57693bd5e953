/*
 * Both ways of publishing prepare the content under a temporary name in the destination's own
 * folder, because a rename cannot cross file systems, and rename it as the last step.
 * PublishFileCopy gets that content from an existing file, by hard link or else by copying;
 * WriteFileReplacing writes it from memory, and WriteFileOnce adds an existence test in front of
 * that. On failure the temporary name is removed and the reason is returned as text.
 */
#include "postprocess/PublishFile.h"

#include "postprocess/TemporaryPaths.h"

#include "platform/AtomicReplace.h"
#include "platform/ErrorText.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace postprocess_detail {

namespace {

// Copies `source` into `target`, which must not exist yet. Returns 0 or the errno.
int CopyIntoNewFile(const std::string& source, const std::string& target) {
    platform::File from = platform::File::OpenExisting(source, platform::File::Access::Read,
                                                       platform::File::Links::Followed);
    if (!from.IsOpen())
        return errno;
    platform::File to = platform::File::CreateNew(target);
    if (!to.IsOpen())
        return errno;
    if (const int error = platform::CopyRest(from, to))
        return error;
    // A delayed write error may show only at closing, so the copy counts as done only once that
    // succeeds.
    return to.Close() ? 0 : errno;
}

} // namespace

std::optional<std::string> PublishFileCopy(const std::string& source, const fs::path& destination) {
    std::error_code ec;
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec)
            return "could not make the folder " + folder.string() + ": " +
                   platform::ErrorReason(ec.value());
    }
    std::string temporary;
    // The prefix carries its own slash: "tiles/a.tif" gives "tiles/", while a bare "a.tif" gives
    // an empty prefix.
    platform::File placeholder =
        CreateTemporaryFile(folder.empty() ? std::string() : folder.string() + "/", temporary);
    if (!placeholder.IsOpen())
        return platform::ErrorReason(errno);
    (void)placeholder.Close(); // an empty file: only its name is used
    // A hard link costs nothing where the download and the result share a file system; a copy
    // into a file made anew does the same elsewhere (never through a link planted at the name).
    const fs::path temporaryPath = platform::PathFromUtf8(temporary);
    // A hard link cannot be made over an existing name, so the placeholder has to go first.
    fs::remove(temporaryPath, ec);
    fs::create_hard_link(platform::PathFromUtf8(source), temporaryPath, ec);
    if (ec) {
        // Whatever stopped the link, the copy is tried, and from here only its error counts.
        ec.clear();
        if (const int error = CopyIntoNewFile(source, temporary))
            ec.assign(error, std::generic_category());
    }
    if (!ec)
        fs::rename(temporaryPath, destination, ec);
    if (ec) {
        // A separate code keeps the clean-up from overwriting the error to be reported.
        std::error_code ignored;
        fs::remove(temporaryPath, ignored);
        return platform::ErrorReason(ec.value());
    }
    return std::nullopt;
}

std::optional<std::string> WriteFileOnce(const fs::path& path, const std::string& text) {
    std::error_code ec;
    if (fs::exists(path, ec))
        return std::nullopt;
    // A failure here is not tested: it surfaces when the temporary file cannot be created in the
    // folder.
    fs::create_directories(path.parent_path(), ec);
    return WriteFileReplacing(path, text);
}

std::optional<std::string> WriteFileReplacing(const fs::path& path, const std::string& text) {
    const std::string folder = path.parent_path().string();
    std::string temporary;
    platform::File file = CreateTemporaryFile(folder.empty() ? folder : folder + "/", temporary);
    if (!file.IsOpen())
        return "could not write " + path.string() + ": " + platform::ErrorReason(errno);
    const bool written = file.WriteAll(text.data(), text.size());
    // Taken before Close, which may change errno; the first error is the one reported.
    int error = written ? 0 : errno;
    const bool closed = file.Close();
    if (error == 0 && !closed)
        error = errno;
    if (error == 0)
        error = platform::ReplaceByRename(temporary, path.string());
    if (error != 0) {
        platform::RemoveFile(temporary);
        return "could not write " + path.string() + ": " + platform::ErrorReason(error);
    }
    return std::nullopt;
}

} // namespace postprocess_detail
