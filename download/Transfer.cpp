#include "download/Transfer.h"

#include "download/CurlHandles.h"
#include "download/HeaderValues.h"
#include "download/PartialDownload.h"
#include "download/SizeLimit.h"
#include "download/TileJob.h"
#include "download/TransferConventions.h"
#include "planning/Products.h"
#include "platform/Dialog.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

namespace download {

std::string ProxyText(const ProxyChoice& proxy) {
    return proxy.host + ":" + proxy.port;
}

void SetRequestOptions(CURL* handle, const std::string& url, DataType dataType,
                       const TransferSettings& settings) {
    // A proxy's own answer to CONNECT is not the server's and must not decide the body.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    SetConventionOptions(handle, url, settings);
    if (planning::ProductOf(dataType).signsInWithCookies) {
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, settings.cookiePath.c_str());
        curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 1L);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    }
    if (dataType == Nlcd2021)
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(settings.stallTimeout.count()));
}

void SetRequestOptions(CURL* handle, const TileJob& job, const TransferSettings& settings) {
    SetRequestOptions(handle, job.plan.url, job.plan.dataType, settings);
}

void SetTransferCallbacks(CURL* handle, TileJob& job, TileTransfer& transfer,
                          curl_xferinfo_callback progress, void* progressData) {
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, progressData);
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.errorText);
}

bool AddTransfer(CURLM* multi, TileJob& job, const TransferSettings& settings) {
    TileTransfer& transfer = job.transfer;
    transfer.finished = false;
    CountTransferBytes(transfer); // a retry counts again

    const std::string fileName = planning::DownloadOnDisk(job.plan);
    const ResumePoint resume = FindResumePoint(fileName);
    FileHandle file(OpenPart(fileName, resume.offset > 0));
    if (!file) {
        const int error = errno;
        platform::ShowLastError("Error opeing file stream");
        errno = error;
        return false;
    }
    // Without a transfer the file just made must not stay behind.
    const auto giveUp = [&] {
        file.reset();
        transfer.file.reset();
        RemovePartial(fileName);
        errno = 0;
        return false;
    };
    EasyHandle easy(curl_easy_init());
    if (!easy)
        return giveUp();
    CURL* handle = easy.get();

    transfer.file = std::move(file);
    transfer.streamCheck.reset();
    if (transfer.writer) {
        std::function<void(const char*, std::size_t)> watch;
        if (transfer.checkAsItArrives)
            watch = [&transfer](const char* data, std::size_t size) {
                if (transfer.streamCheck)
                    transfer.streamCheck->Feed(data, size);
            };
        transfer.writer->Open(transfer.stream, transfer.file.get(), std::move(watch));
    }
    transfer.Attempt() = TransferAttempt{};
    transfer.sizeLimit = TileSizeLimit(job.plan.dataType);
    transfer.fileName = fileName;
    transfer.resumeOffset = resume.offset;
    transfer.resumeValidator = resume.facts.validator;
    transfer.resumeTotal = resume.facts.totalSize;
    transfer.digest = resume.facts.digest;
    transfer.fileBytes = resume.offset;
    transfer.requestFrom = resume.offset;
    if (resume.offset > 0) {
        // The bytes asked for again are the proof that the answer continues this very .part;
        // a .part whose tail cannot be read is resumed without that proof only at the end.
        const std::int64_t overlap = ResumeOverlap(resume.offset);
        if (ReadPartTail(fileName, resume.offset, overlap, transfer.overlap))
            transfer.requestFrom = resume.offset - overlap;
        else
            transfer.overlap.clear();
        const std::string range = "Range: bytes=" + std::to_string(transfer.requestFrom) + "-";
        const std::string ifRange = "If-Range: " + resume.facts.validator;
        curl_slist* headers = curl_slist_append(nullptr, range.c_str());
        curl_slist* withIfRange = headers ? curl_slist_append(headers, ifRange.c_str()) : nullptr;
        if (!withIfRange) {
            curl_slist_free_all(headers);
            return giveUp();
        }
        transfer.requestHeaders.reset(withIfRange);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, withIfRange);
    } else if (!transfer.ifNoneMatch.empty() || !transfer.ifModifiedSince.empty()) {
        curl_slist* headers = nullptr;
        for (const auto& [name, value] :
             {std::pair{"If-None-Match: ", &transfer.ifNoneMatch},
              std::pair{"If-Modified-Since: ", &transfer.ifModifiedSince}}) {
            if (value->empty())
                continue;
            curl_slist* longer = curl_slist_append(headers, (name + *value).c_str());
            if (!longer) {
                curl_slist_free_all(headers);
                return giveUp();
            }
            headers = longer;
        }
        transfer.requestHeaders.reset(headers);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        transfer.conditional = true;
    }
    SetTransferCallbacks(handle, job, transfer, RecordProgress, &transfer);
    // An announced size over the limit ends the transfer before its body; a body without one is
    // stopped by WriteBody.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(transfer.sizeLimit));
    SetRequestOptions(handle, job, settings);
    transfer.proxy = EffectiveProxy(settings, job.plan.url);

    if (curl_multi_add_handle(multi, handle) != CURLM_OK)
        return giveUp();
    // From here the multi handle drives the transfer; the engine takes both back when it ends.
    transfer.easyHandle = std::move(easy);
    transfer.inTransfer = true;
    transfer.started = std::chrono::steady_clock::now();
    return true;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* destination) {
    auto* transfer = static_cast<TileTransfer*>(destination);
    if (transfer->responseStatus < 200 || transfer->responseStatus > 299) {
        // Never the download: an error reply would spoil a .part that can still be resumed.
        // Its head is kept, for a service that says there why it refused.
        constexpr std::size_t kErrorBodyHead = 16 * 1024;
        const std::size_t room =
            kErrorBodyHead - std::min(kErrorBodyHead, transfer->errorBody.size());
        transfer->errorBody.append(data, std::min(room, size * count));
        return count;
    }
    // A resume's answer first repeats the .part's last bytes: they must be those on disk, and
    // are not written again.
    std::size_t repeated = 0;
    if (transfer->overlapSeen < transfer->overlap.size()) {
        const std::int64_t matched =
            MatchOverlap(transfer->overlap, transfer->overlapSeen, data, count);
        if (matched < 0) {
            transfer->rangeMismatch = true;
            transfer->resumeFault = ResumeFault::Overlap;
            return 0;
        }
        repeated = static_cast<std::size_t>(matched);
        data += repeated;
        count -= repeated;
        if (count == 0)
            return repeated;
    }
    // Not a byte past the whole file the answers described: a tail of junk would be kept.
    const std::int64_t total = transfer->responseStatus == 206 ? transfer->rangeTotal : -1;
    if (total >= 0 && transfer->fileBytes + static_cast<std::int64_t>(count) > total) {
        transfer->rangeMismatch = true;
        transfer->resumeFault = ResumeFault::PastTotal;
        return 0;
    }
    if (transfer->sizeLimit > 0 &&
        transfer->fileBytes + static_cast<std::int64_t>(count) > transfer->sizeLimit) {
        transfer->overLimit = true;
        return 0; // CURLE_WRITE_ERROR ends the transfer
    }
    // Where the pieces take over, this transfer writes up to the split point and stops.
    const bool stops = transfer->stopAt >= 0 &&
                       transfer->fileBytes + static_cast<std::int64_t>(count) > transfer->stopAt;
    if (stops) {
        count = static_cast<std::size_t>(
            std::max<std::int64_t>(0, transfer->stopAt - transfer->fileBytes));
        transfer->reachedStop = true;
    }
    std::size_t written = count;
    if (transfer->writer) {
        // A write the thread found failing stops the transfer at its next block.
        if (!transfer->writer->Write(transfer->stream, data, count)) {
            written = 0;
            if (transfer->writeError == 0)
                transfer->writeError = transfer->writer->Error(transfer->stream);
        }
    } else {
        written = std::fwrite(data, size, count, transfer->file.get());
        if (written < count && transfer->writeError == 0)
            transfer->writeError = errno;
    }
    transfer->fileBytes += static_cast<std::int64_t>(written);
    return stops ? 0 : repeated + written;
}

namespace {

std::string RangeValidatorOf(const TileTransfer& transfer) {
    return RangeValidator(transfer.etag, transfer.lastModified);
}

// A piece's answer must be exactly the range it asked for, of the same file.
bool StartPieceBody(TileTransfer& transfer) {
    const long status = transfer.responseStatus;
    if (status < 200 || status > 299)
        return true; // interim, redirect or error page: judged when the transfer ends
    const TileTransfer::Piece& piece = transfer.piece;
    if (status != 206 || transfer.rangeStart != piece.first || transfer.rangeLast != piece.last ||
        transfer.rangeTotal != piece.total || RangeValidatorOf(transfer) != piece.validator) {
        transfer.piece.refused = true;
        return false;
    }
    return true;
}

// A 206 to a resume is the rest of the very file the .part began: the version it came with,
// from the byte after the .part's last to the file's last. Anything else (another version,
// another start, a range that ends early or a total not said) would publish a patchwork.
// A total other than the one the .part's first answer gave is another file, or junk past it.
ResumeFault RestFault(const TileTransfer& transfer) {
    const bool continues =
        transfer.resumeOffset > 0 && transfer.rangeStart == transfer.requestFrom &&
        transfer.rangeTotal > 0 && transfer.rangeLast == transfer.rangeTotal - 1 &&
        !transfer.resumeValidator.empty() && RangeValidatorOf(transfer) == transfer.resumeValidator;
    if (!continues)
        return ResumeFault::Range;
    if (transfer.resumeTotal >= 0 && transfer.rangeTotal != transfer.resumeTotal)
        return transfer.rangeTotal > transfer.resumeTotal ? ResumeFault::PastTotal
                                                          : ResumeFault::Range;
    return ResumeFault::None;
}

// What the answer says about parts of the file, for a later split.
void NoteRanges(TileTransfer& transfer) {
    transfer.totalSize = transfer.responseStatus == 206 ? transfer.rangeTotal
                         : transfer.contentLength >= 0
                             ? transfer.resumeOffset + transfer.contentLength
                             : -1;
    transfer.rangeValidator = RangeValidatorOf(transfer);
}

// The end of a response's headers: where does its body go?
bool StartBody(TileTransfer& transfer) {
    if (transfer.piece.first >= 0)
        return StartPieceBody(transfer);
    const long status = transfer.responseStatus;
    if (status == 206) {
        transfer.resumeFault = RestFault(transfer);
        if (transfer.resumeFault != ResumeFault::None) {
            transfer.rangeMismatch = true;
            return false;
        }
        NoteRanges(transfer);
        if (transfer.digest.empty())
            transfer.digest = StatedDigest(transfer.digestHeaders, transfer.etag, false);
        return true;
    }
    if (status == 416 && transfer.resumeOffset > 0) {
        transfer.rangeMismatch = true;
        transfer.resumeFault = ResumeFault::Range;
        return false;
    }
    if (status < 200 || status > 299)
        return true; // interim, redirect or error page: no body for the .part
    // The whole file from its first byte: whatever the .part held goes.
    if (transfer.fileBytes > 0) {
        if (transfer.writer) {
            if (const int error = transfer.writer->Finish(transfer.stream)) {
                transfer.writeError = error;
                return false;
            }
        }
        if (!platform::TruncateStream(transfer.file.get())) {
            transfer.writeError = errno;
            return false;
        }
        transfer.fileBytes = 0;
    }
    transfer.resumeOffset = 0;
    transfer.requestFrom = 0;
    transfer.overlap.clear();
    NoteRanges(transfer);
    // The whole file comes from its first byte, its length said: its blocks can be checked as
    // the writer puts them in the file.
    if (transfer.checkAsItArrives && transfer.writer && transfer.contentLength > 0)
        transfer.streamCheck = std::make_unique<postprocess::GeoTiffStreamCheck>(
            static_cast<std::uint64_t>(transfer.contentLength));
    transfer.digest = StatedDigest(transfer.digestHeaders, transfer.etag, true);
    KeepValidator(transfer.fileName,
                  FileFacts{transfer.rangeValidator, transfer.totalSize, transfer.digest});
    return true;
}

} // namespace

std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* destination) {
    auto* transfer = static_cast<TileTransfer*>(destination);
    const std::size_t bytes = size * count;
    const std::string_view line = TrimmedHeaderValue(std::string_view(data, bytes));
    if (StartsWithNoCase(line, "HTTP/")) {
        transfer->responseStatus = ParseStatusLine(line);
        transfer->rangeStart = transfer->rangeLast = transfer->rangeTotal = -1;
        transfer->contentLength = -1;
        transfer->acceptsRanges = false;
        transfer->etag.clear();
        transfer->lastModified.clear();
        transfer->digestHeaders = DigestHeaders{};
        return bytes;
    }
    if (line.empty())
        return StartBody(*transfer) ? bytes : 0;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    const auto is = [&](std::string_view header) { return EqualsNoCase(name, header); };
    if (is("Content-Range")) {
        const ContentRange range = ParseContentRange(value);
        transfer->rangeStart = range.first;
        transfer->rangeLast = range.last;
        transfer->rangeTotal = range.total;
    } else if (is("Content-Length")) {
        transfer->contentLength = ParseContentLength(value);
    } else if (is("Accept-Ranges")) {
        transfer->acceptsRanges = value.find("bytes") != std::string_view::npos;
    } else if (is("ETag"))
        transfer->etag = ValidatorValue(value);
    else if (is("Last-Modified"))
        transfer->lastModified = ValidatorValue(value);
    else
        NoteDigestHeader(transfer->digestHeaders, name, value);
    return bytes;
}

int RecordProgress(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                   curl_off_t uploadTotal, curl_off_t uploadNow) {
    (void)uploadTotal, (void)uploadNow;
    auto* transfer = static_cast<TileTransfer*>(clientp);
    // The repeated bytes of a resume were on disk already.
    transfer->ownReceived = std::max(transfer->resumeOffset, transfer->requestFrom + downloadNow);
    if (transfer->stopAt >= 0) {
        // The pieces bring the rest: the whole file is expected, and this transfer counts no
        // byte past the split point.
        transfer->ownReceived = std::min(transfer->ownReceived, transfer->stopAt);
        transfer->bytesExpected = transfer->totalSize;
    } else if (downloadTotal > 0) {
        transfer->bytesExpected = transfer->requestFrom + downloadTotal;
    }
    // Before a resume's answer names its length, the bytes on disk already count as received:
    // the expectation must not fall below them (a total of less than was received).
    transfer->bytesExpected = std::max(transfer->bytesExpected, transfer->ownReceived);
    transfer->bytesReceived = transfer->ownReceived + transfer->piecesReceived;
    CountTransferBytes(*transfer);
    return 0;
}

} // namespace download
