/*
 * Turns free space and system error numbers into sentences for the user. SpaceProblem compares an
 * estimate with the folder's free bytes before a write. After a failed one, WriteFailure asks
 * WriteCause for a reason and falls back to GDAL's last message when there is none.
 */
#include "mosaic/WriteFailure.h"

#include "mosaic/TemporaryOutput.h"
#include "platform/FreeSpace.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

// Free bytes in the folder of `output`, -1 when unknown.
std::int64_t Available(const fs::path& output) {
    const std::optional<std::uint64_t> free =
        platform::FreeBytes(platform::Utf8FromPath(OutputFolder(output)));
    return free ? static_cast<std::int64_t>(*free) : -1;
}

} // namespace

std::string SpaceProblem(const fs::path& output, std::int64_t cellBytes) {
    // Half for DEFLATE, a third more for the overviews.
    const std::int64_t needed = cellBytes / 2 + cellBytes / 6;
    const std::int64_t available = Available(output);
    // An unknown free space of -1 counts as enough, so a folder that cannot be measured does not
    // stop the build.
    if (available < 0 || available >= needed)
        return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  " has %.1f MB free, but the raster of the box needs about "
                  "%.1f MB.",
                  static_cast<double>(available) / 1e6, static_cast<double>(needed) / 1e6);
    return "The folder " + OutputFolder(output).string() + text;
}

std::string WriteCause(int error, const fs::path& output) {
    const std::int64_t available = Available(output);
    // Tested before the other causes: with less than 65536 bytes free the answer is "disk full"
    // even when `error` is EACCES or 0.
    if (error == ENOSPC || (available >= 0 && available < (1 << 16)))
        return "disk full";
    if (error == EACCES || error == EPERM || error == EROFS)
        return error == EROFS ? "read-only file system" : "permission denied";
#ifdef EDQUOT
    if (error == EDQUOT)
        return "disk quota exceeded";
#endif
    // Zero means no system error was recorded; the empty text makes WriteFailure use GDAL's
    // message instead.
    if (error == 0)
        return {};
    return std::strerror(error);
}

std::string WriteFailure(const GdalMessages& messages, const fs::path& output) {
    const std::string cause = WriteCause(messages.FirstErrorCause(), output);
    std::string sentence = "The raster of the box cannot be written to " + output.string();
    if (!cause.empty())
        return sentence + ": " + cause + ".";
    return messages.LastError().empty() ? sentence + "." : sentence + ": " + messages.LastError();
}

} // namespace mosaic_detail
