/*
 * Turns a transfer that libcurl has ended into plain facts for the verdict, and lets go of its
 * handle and file on the way. The order matters: the report is read while the handle still exists,
 * then the handle is detached, then the file closed, and the facts are gathered last because they
 * include the close error. Nothing here decides whether the transfer succeeded.
 */
#include "download/FinishedTransfer.h"

#include "download/BodyCheck.h"

#include "download/RetryPolicy.h"
#include "download/SizeLimit.h"
#include "download/TransferConventions.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace download {

HandleReport ReadHandleReport(CURL* handle, CURLcode result) {
    HandleReport report;
    report.result = result;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &report.status);
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &report.connectStatus);
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &report.osError);
    // Stays null when the server sent no Content-Type. The text belongs to the handle, so it is
    // copied before the handle is freed.
    const char* contentType = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType)
        report.contentType = contentType;
    curl_header* header = nullptr;
    // Request -1 means the last one, so after redirects the final answer's header counts. The
    // value may be a date, which needs the current time to become a wait.
    if (curl_easy_header(handle, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
        header && header->value)
        report.retryAfter = ParseRetryAfter(header->value, std::time(nullptr));
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        const char* effective = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            report.effectiveUrl = effective;
    }
    return report;
}

void DetachTransfer(CURLM* multi, TileTransfer& transfer) {
    if (!transfer.easyHandle)
        return;
    // libcurl wants an easy handle off the multi handle before it is cleaned up, so the reset
    // comes second.
    curl_multi_remove_handle(multi, transfer.easyHandle.get());
    transfer.easyHandle.reset();
}

// A second call finds no file and returns 0, so the error has to be kept from the first call.
int CloseFile(TileTransfer& transfer) {
    if (!transfer.file)
        return 0;
    // The writer thread's blocks of this download go in first; a failed one is the answer.
    const int pending = transfer.writer ? transfer.writer->Finish(transfer.stream) : 0;
    // Closed here rather than by the owner, whose close cannot say that it failed.
    const int result = std::fclose(transfer.file.release());
    // The file is closed even when the writer failed, but the writer's error is reported, being
    // the earlier one.
    if (pending != 0)
        return pending;
    // EIO stands in when errno is 0, so a failed close never reads as success.
    return result == 0 ? 0 : (errno != 0 ? errno : EIO);
}

TransferFacts FactsOf(const HandleReport& report, const TransferAttempt& transfer,
                      const planning::PlannedTile& tile, const TransferSettings& settings,
                      int closeError) {
    TransferFacts facts;
    facts.result = report.result;
    facts.status = report.status;
    facts.connectStatus = report.connectStatus;
    facts.osError = report.osError;
    facts.effectiveUrl = report.effectiveUrl;
    facts.writeError = transfer.writeError;
    facts.closeError = closeError;
    facts.url = tile.url;
    DescribeConventions(facts, transfer, settings);
    facts.stallSeconds = static_cast<long>(settings.stallTimeout.count());
    facts.errorText = transfer.errorText;
    facts.coverageService = tile.fromCoverageService;
    facts.errorBody = transfer.errorBody;
    facts.overLimit = transfer.overLimit;
    facts.rangeMismatch = transfer.rangeMismatch;
    facts.resumeFault = transfer.resumeFault;
    // The length check is asked only when libcurl and the close both succeeded; otherwise the
    // transfer already has an error to be judged by.
    facts.bodyCutShort = report.result == CURLE_OK && closeError == 0 &&
                         BodyCutShort(transfer, planning::DownloadOnDisk(tile));
    facts.resumed = transfer.resumeOffset > 0;
    facts.overLimitReason = OverSizeLimitReason(tile.dataType);
    return facts;
}

} // namespace download
