/*
 * Judges a finished transfer in two stages. What the transfer recorded is asked first and settles
 * the matter when a total size is known; otherwise the .part file is opened and its first four
 * bytes pick the ZIP or the TIFF check. A body of another form, or one too short to tell, is not
 * reported as cut.
 */
#include "download/BodyCheck.h"

#include "download/PartialDownload.h"
#include "download/Transfer.h"
#include "planning/TiffLayout.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <fstream>

namespace download {

namespace {

constexpr std::string_view kZipLocalHeader("PK\x03\x04", 4);
constexpr std::string_view kZipEnd("PK\x05\x06", 4);
// The closing record of 22 bytes and a comment of at most 65535.
constexpr std::streamoff kZipEndRoom = 22 + 65535;

// Reads just the stretch where the closing record can begin: of 100,000 bytes, the last 65,557,
// from offset 34,443. A tail that cannot be read counts as cut.
bool ZipWithoutEnd(std::ifstream& in, std::streamoff size) {
    const std::streamoff room = std::min(size, kZipEndRoom);
    std::string tail(static_cast<std::size_t>(room), '\0');
    in.seekg(size - room);
    if (!in.read(tail.data(), room))
        return true;
    return tail.rfind(kZipEnd) == std::string::npos;
}

bool TiffCutShort(const std::string& path) {
    const std::string problem = planning::TiffLayoutProblem(platform::PathFromUtf8(path));
    // Both tests mean "starts with", so these texts must stay in step with the wording of
    // TiffLayoutProblem; its other problems do not count as a cut.
    return problem.rfind("cut short", 0) == 0 ||
           problem.rfind("a TIFF whose directory cannot be read", 0) == 0;
}

} // namespace

bool BodyCutShort(const TransferAttempt& transfer, const std::string& fileName) {
    const long status = transfer.responseStatus;
    if (status < 200 || status > 299 || transfer.stopAt >= 0 || transfer.piece.first >= 0)
        return false;
    if (transfer.totalSize >= 0)
        return transfer.fileBytes < transfer.totalSize;
    const std::string part = PartName(fileName);
    std::ifstream in(platform::PathFromUtf8(part), std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size < 4)
        return false;
    char head[4] = {};
    in.seekg(0);
    if (!in.read(head, 4))
        return false;
    const std::string_view magic(head, 4);
    if (magic == kZipLocalHeader)
        return ZipWithoutEnd(in, size);
    // The explicit length 4 matters: built from the bare literal, a view would end at the NUL and
    // "MM\0*" would shrink to "MM".
    if (magic == std::string_view("II*\0", 4) || magic == std::string_view("MM\0*", 4) ||
        magic == std::string_view("II+\0", 4) || magic == std::string_view("MM\0+", 4))
        return TiffCutShort(part);
    return false;
}

} // namespace download
