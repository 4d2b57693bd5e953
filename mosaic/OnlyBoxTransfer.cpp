/*
 * Downloads raster tiles through GDAL's HTTP client, either into a file or as an exact byte range
 * into a caller's buffer. Get and GetRange each hand CPLHTTPFetchEx a write callback and its
 * target, and Conclude then turns GDAL's result into a Download. Checks that GDAL can't make, such
 * as the size limit, the closing of the file or the exact range, follow Conclude and overrule it.
 * The rest sorts failures by status or text, and inspects what was downloaded. The received-byte
 * counter and the certificate folder are shared by the whole process.
 */
#include "mosaic/OnlyBoxTransfer.h"

#include "platform/File.h"

#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

// Never reset, and bytes of transfers that fail later stay counted, so it measures traffic rather
// than usable data.
std::atomic<std::int64_t> g_received{0};
std::string g_certificateFolder;

// GDAL's requests take a certificate folder from their own options only.
void NameCertificateFolder(CPLStringList& options) {
    if (!g_certificateFolder.empty())
        options.AddNameValue("CAPATH", g_certificateFolder.c_str());
}

// GDAL gives the HTTP status only inside its error text: "HTTP error code : 404" yields 404.
// Without that phrase, or without a digit after it, the result is 0.
long HttpStatusIn(const std::string& message) {
    const std::size_t at = message.find("HTTP error code");
    if (at == std::string::npos)
        return 0;
    const std::size_t digit = message.find_first_of("0123456789", at);
    return digit == std::string::npos ? 0 : std::atol(message.c_str() + digit);
}

struct WriteTarget {
    std::FILE* file = nullptr;
    std::int64_t limit = 0; // 0: none
    std::int64_t bytes = 0;
    bool overLimit = false;
    static size_t Write(void* data, size_t size, size_t count, void* self) {
        auto* target = static_cast<WriteTarget*>(self);
        // Tested before writing, so the file never exceeds the limit: with a limit of 1000 and 900
        // bytes written, a chunk of 200 is refused whole, while one of 100 still fits.
        if (target->limit > 0 &&
            target->bytes + static_cast<std::int64_t>(size * count) > target->limit) {
            target->overLimit = true;
            return 0; // ends the transfer
        }
        // A short write returns less than was offered, which libcurl takes as an error, so a full
        // disk ends the transfer.
        const size_t written = std::fwrite(data, size, count, target->file);
        target->bytes += static_cast<std::int64_t>(written * size);
        g_received += static_cast<std::int64_t>(written * size);
        return written;
    }
};

// Fills a caller's buffer with a range's bytes, and no more.
struct BufferTarget {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t filled = 0;
    bool tooLong = false;
    static size_t Write(void* bytes, size_t size, size_t count, void* self) {
        auto* target = static_cast<BufferTarget*>(self);
        const std::size_t length = size * count;
        // A chunk that doesn't fit is dropped whole, so `filled` counts just the bytes really
        // copied.
        if (target->filled + length > target->size) {
            target->tooLong = true;
            return 0; // a server that sends more than asked is answering something else
        }
        std::memcpy(target->data + target->filled, bytes, length);
        target->filled += length;
        g_received += static_cast<std::int64_t>(length);
        return count;
    }
};

// "bytes FIRST-LAST/SIZE": FIRST and SIZE (-1 for "*" or none).
void ReadContentRange(const char* value, Download& download) {
    if (!value)
        return;
    long long first = -1, last = -1;
    char size[32] = {};
    if (std::sscanf(value, "bytes %lld-%lld/%31s", &first, &last, size) == 3) {
        download.rangeStart = first;
        char* end = nullptr;
        const long long total = std::strtoll(size, &end, 10);
        download.fileSize = end != size && *end == '\0' ? total : -1;
    }
}

// What an ended request tells: status, range, completeness; frees `result`.
void Conclude(CPLHTTPResult* result, Download& download) {
    if (!result) {
        download.error = "no answer";
        return;
    }
    // Copied because the text belongs to `result`, which is freed below, before the caller reads
    // the error.
    const std::string error = result->pszErrBuf ? result->pszErrBuf : "";
    download.status = HttpStatusIn(error);
    const char* contentRange = CSLFetchNameValue(result->papszHeaders, "Content-Range");
    ReadContentRange(contentRange, download);
    // GDAL reports no code for a success, so it is inferred: a Content-Range header means 206, its
    // absence 200. A code found in the error text is kept and leaves the download incomplete.
    if (result->nStatus == 0 && download.status == 0)
        download.status = contentRange ? 206 : 200;
    download.complete = result->nStatus == 0 && (download.status == 200 || download.status == 206);
    if (!download.complete)
        download.error = error.empty() ? "the transfer failed" : error;
    CPLHTTPDestroyResult(result);
}

} // namespace

bool IsTransientStatus(long status) {
    for (long s : {408L, 429L, 500L, 502L, 503L, 504L})
        if (status == s)
            return true;
    return status == 0; // no answer at all: reset, cut, timed out
}

void UseCertificateFolder(const fs::path& folder) {
    g_certificateFolder = folder.string();
}

Download Get(const std::string& url, const fs::path& file, const std::string& range,
             const mosaic::RemoteSettings& settings, const std::function<bool()>& keepGoing,
             const std::string& connection) {
    Download download;
    WriteTarget target{platform::OpenStream(file, "wb"), settings.sizeLimit};
    if (!target.file) {
        download.error = "cannot write " + file.string();
        return download;
    }
    CPLStringList options;
    // `range` comes without its unit: "0-99" is sent as "Range: bytes=0-99".
    if (!range.empty())
        options.AddNameValue("HEADERS", ("Range: bytes=" + range).c_str());
    if (!connection.empty())
        options.AddNameValue("PERSISTENT", connection.c_str());
    NameCertificateFolder(options);
    CancelRelay relay{&keepGoing};
    CPLHTTPResult* result = CPLHTTPFetchEx(url.c_str(), options.List(), CancelRelay::Call, &relay,
                                           WriteTarget::Write, &target);
    // Closing flushes the buffered bytes and can itself fail, so a transfer that ended well may
    // still leave a truncated file.
    const bool closed = std::fclose(target.file) == 0;
    download.bytes = target.bytes;
    Conclude(result, download);
    if (!closed) {
        download.complete = false;
        download.error = "cannot write " + file.string();
    }
    // Comes after Conclude, which would otherwise leave the refused write reported as a plain
    // transfer failure.
    if (target.overLimit) {
        download.complete = false;
        download.overLimit = true;
        download.error = settings.sizeLimitReason;
    }
    return download;
}

Download GetRange(const std::string& url, std::int64_t offset, std::size_t size, void* buffer,
                  const std::function<bool()>& keepGoing, const std::string& connection) {
    Download download;
    BufferTarget target{static_cast<char*>(buffer), size};
    CPLStringList options;
    // The last byte of an HTTP range is inclusive: offset 100 and size 50 ask for 100-149.
    const std::string range = "Range: bytes=" + std::to_string(offset) + "-" +
                              std::to_string(offset + static_cast<std::int64_t>(size) - 1);
    options.AddNameValue("HEADERS", range.c_str());
    options.AddNameValue("PERSISTENT", connection.c_str());
    NameCertificateFolder(options);
    CancelRelay relay{&keepGoing};
    CPLHTTPResult* result = CPLHTTPFetchEx(url.c_str(), options.List(), CancelRelay::Call, &relay,
                                           BufferTarget::Write, &target);
    download.bytes = static_cast<std::int64_t>(target.filled);
    Conclude(result, download);
    // More than asked and no Content-Range: the whole file, cut off here.
    const bool whole = download.rangeStart < 0 && (target.tooLong || download.status == 200);
    // A 206 isn't enough: a range starting elsewhere, or fewer bytes than asked, would leave wrong
    // data in the buffer.
    if (whole || target.tooLong ||
        (download.complete && (download.rangeStart != offset || target.filled != size))) {
        download.complete = false;
        download.error = whole ? kRangesRefused : "the server sent other bytes than those asked";
    }
    return download;
}

std::int64_t BytesReceivedSoFar() {
    return g_received;
}

void CloseConnection(const std::string& name) {
    CPLStringList options;
    options.AddNameValue("CLOSE_PERSISTENT", name.c_str());
    // CLOSE_PERSISTENT makes this call end the named session instead of fetching;
    // CPLHTTPDestroyResult accepts null, so the result needs no check.
    CPLHTTPDestroyResult(CPLHTTPFetch("", options.List()));
}

std::string Lowercase(std::string text) {
    // Goes through unsigned char because std::tolower is undefined for negative values, which
    // non-ASCII bytes can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string RasterInArchive(const fs::path& archive) {
    const std::string root = "/vsizip/" + archive.string();
    char** entries = VSIReadDirRecursive(root.c_str());
    std::string name;
    // The first match ends the search, and an unreadable archive gives a null list and so "". Only
    // the comparison uses lowercase; the returned path keeps the entry's own spelling, as
    // "A/B.TIF".
    for (int i = 0; entries && entries[i] && name.empty(); ++i) {
        const std::string entry = Lowercase(entries[i]);
        for (const char* extension : {".hgt", ".tif"})
            if (entry.size() > 4 && entry.compare(entry.size() - 4, 4, extension) == 0)
                name = root + "/" + entries[i];
    }
    CSLDestroy(entries);
    return name;
}

bool IsNotOnServer(long status) {
    return status == 301 || status == 403 || status == 404 || status == 410;
}

std::string StatusReason(const Download& download) {
    // An HTTP status explains more than the transfer's text; below 300, as for a size limit or a
    // cut connection (0), the text is the reason.
    if (download.status >= 300)
        return "HTTP " + std::to_string(download.status) + " from the server";
    return download.error;
}

bool RefusesRanges(const std::string& message) {
    // Searches within the message, so the reason is still recognised when a caller has wrapped it
    // in more text.
    return message.find(kRangesRefused) != std::string::npos;
}

bool IsTiled(GDALDatasetH dataset) {
    int blockWidth = 0, blockHeight = 0;
    GDALGetBlockSize(GDALGetRasterBand(dataset, 1), &blockWidth, &blockHeight);
    // On a raster 3601 wide, 256x256 blocks count as tiled, 3601x1 strips don't. Needs a dataset
    // with at least one band.
    return blockWidth < GDALGetRasterXSize(dataset) && blockHeight > 1;
}

} // namespace mosaic_detail
