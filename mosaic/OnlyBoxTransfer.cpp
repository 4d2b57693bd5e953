#include "mosaic/OnlyBoxTransfer.h"

#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace mosaic_detail {

namespace {

// GDAL's plain requests say "HTTP error code : N", its /vsicurl/ "HTTP response code: N".
long HttpStatusIn(const std::string& message) {
    std::size_t at = message.find("HTTP error code");
    if (at == std::string::npos)
        at = message.find("HTTP response code");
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
        if (target->limit > 0 &&
            target->bytes + static_cast<std::int64_t>(size * count) > target->limit) {
            target->overLimit = true;
            return 0; // ends the transfer
        }
        const size_t written = std::fwrite(data, size, count, target->file);
        target->bytes += static_cast<std::int64_t>(written * size);
        return written;
    }
};

} // namespace

bool IsTransientStatus(long status) {
    for (long s : {408L, 429L, 500L, 502L, 503L, 504L})
        if (status == s)
            return true;
    return status == 0; // no answer at all: reset, cut, timed out
}

Download Get(const std::string& url, const fs::path& file, const std::string& range,
             const mosaic::RemoteSettings& settings, const std::function<bool()>& keepGoing) {
    Download download;
    WriteTarget target{std::fopen(file.c_str(), "wb"), settings.sizeLimit};
    if (!target.file) {
        download.error = "cannot write " + file.string();
        return download;
    }
    CPLStringList options;
    if (!range.empty())
        options.AddNameValue("HEADERS", ("Range: bytes=" + range).c_str());
    CancelRelay relay{&keepGoing};
    CPLHTTPResult* result = CPLHTTPFetchEx(url.c_str(), options.List(), CancelRelay::Call, &relay,
                                           WriteTarget::Write, &target);
    const bool closed = std::fclose(target.file) == 0;
    download.bytes = target.bytes;
    if (!result) {
        download.error = "no answer";
        return download;
    }
    const std::string error = result->pszErrBuf ? result->pszErrBuf : "";
    download.status = HttpStatusIn(error);
    const bool ranged = CSLFetchNameValue(result->papszHeaders, "Content-Range") != nullptr;
    if (result->nStatus == 0 && download.status == 0)
        download.status = ranged ? 206 : 200;
    download.complete = result->nStatus == 0 && (download.status == 200 || download.status == 206);
    if (!download.complete)
        download.error = error.empty() ? "the transfer failed" : error;
    if (!closed) {
        download.complete = false;
        download.error = "cannot write " + file.string();
    }
    if (target.overLimit) {
        download.complete = false;
        download.overLimit = true;
        download.error = settings.sizeLimitReason;
    }
    CPLHTTPDestroyResult(result);
    return download;
}

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string RasterInArchive(const fs::path& archive) {
    const std::string root = "/vsizip/" + archive.string();
    char** entries = VSIReadDirRecursive(root.c_str());
    std::string name;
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
    if (download.status >= 300)
        return "HTTP " + std::to_string(download.status) + " from the server";
    return download.error;
}

long StatusInGdalError(const std::string& message) {
    return HttpStatusIn(message);
}

bool RefusesRanges(const std::string& message) {
    return message.find("Range downloading not supported") != std::string::npos;
}

bool IsTransferError(const std::string& message) {
    return message.find("CURL error") != std::string::npos;
}

bool IsTiled(GDALDatasetH dataset) {
    int blockWidth = 0, blockHeight = 0;
    GDALGetBlockSize(GDALGetRasterBand(dataset, 1), &blockWidth, &blockHeight);
    return blockWidth < GDALGetRasterXSize(dataset) && blockHeight > 1;
}

} // namespace mosaic_detail
