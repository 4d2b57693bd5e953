#include "download/Transfer.h"

#include "download/CurlHandles.h"
#include "download/SizeLimit.h"
#include "download/TileJob.h"
#include "platform/Dialog.h"

#include <cerrno>

std::string ProxyText(const TransferSettings& settings) {
    return settings.proxyIp + ":" + settings.proxyPort;
}

bool AddTransfer(CURLM* multi, TileJob& job, const TransferSettings& settings) {
    TileTransfer& transfer = job.transfer;
    transfer.finished = false;

    const std::string& fileName = job.plan.fileName;
    FileHandle file(std::fopen(fileName.c_str(), "wb"));
    if (!file) {
        const int error = errno;
        platform::ShowLastError("Error opeing file stream");
        errno = error;
        return false;
    }
    // Without a transfer the file just made must not stay behind.
    const auto giveUp = [&] {
        file.reset();
        std::remove(fileName.c_str());
        errno = 0;
        return false;
    };
    EasyHandle easy(curl_easy_init());
    if (!easy)
        return giveUp();
    CURL* handle = easy.get();

    transfer.file = file.get();
    transfer.writeError = 0;
    transfer.fileBytes = 0;
    transfer.sizeLimit = TileSizeLimit(job.plan.dataType);
    transfer.overLimit = false;
    transfer.errorText[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, RecordProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_URL, job.plan.url.c_str());
    if (settings.useProxy) {
        // libcurl copies option texts, so the temporary may go.
        curl_easy_setopt(handle, CURLOPT_PROXY, ProxyText(settings).c_str());
    }
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    if (job.plan.dataType == Srtm1) {
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, settings.cookiePath.c_str());
        curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 1L);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    }
    if (job.plan.dataType == Nlcd2021)
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // An announced size over the limit ends the transfer before its body; a body without one is
    // stopped by WriteBody.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(transfer.sizeLimit));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(settings.stallTimeout.count()));
    if (!settings.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());

    if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
        transfer.file = nullptr;
        return giveUp();
    }
    // From here the multi handle drives the transfer; the engine takes both back when it ends.
    file.release();
    transfer.easyHandle = easy.release();
    transfer.inTransfer = true;
    transfer.started = std::chrono::steady_clock::now();
    return true;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* destination) {
    auto* transfer = static_cast<TileTransfer*>(destination);
    if (transfer->sizeLimit > 0 &&
        transfer->fileBytes + static_cast<std::int64_t>(count) > transfer->sizeLimit) {
        transfer->overLimit = true;
        return 0; // CURLE_WRITE_ERROR ends the transfer
    }
    const std::size_t written = std::fwrite(data, size, count, transfer->file);
    if (written < count && transfer->writeError == 0)
        transfer->writeError = errno;
    transfer->fileBytes += static_cast<std::int64_t>(written);
    return written;
}

int RecordProgress(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                   curl_off_t uploadTotal, curl_off_t uploadNow) {
    (void)uploadTotal, (void)uploadNow;
    auto* transfer = static_cast<TileTransfer*>(clientp);
    transfer->bytesReceived = downloadNow;
    transfer->bytesExpected = downloadTotal;
    return 0;
}
