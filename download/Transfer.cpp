#include "download/Transfer.h"

#include "download/CurlHandles.h"
#include "platform/Dialog.h"

std::string ProxyText(const TransferSettings& settings) {
    return settings.proxyIp + ":" + settings.proxyPort;
}

bool AddTransfer(CURLM* multi, TileJob& job, const TransferSettings& settings) {
    job.finished = false;

    FileHandle file(std::fopen(job.fileName.c_str(), "wb"));
    if (!file) {
        platform::ShowLastError("Error opeing file stream");
        return false;
    }
    // Without a transfer the file just made must not stay behind.
    const auto giveUp = [&] {
        file.reset();
        std::remove(job.fileName.c_str());
        return false;
    };
    EasyHandle easy(curl_easy_init());
    if (!easy)
        return giveUp();
    CURL* handle = easy.get();

    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, file.get());
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, RecordProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_URL, job.url.c_str());
    if (settings.useProxy) {
        // libcurl copies option texts, so the temporary may go.
        curl_easy_setopt(handle, CURLOPT_PROXY, ProxyText(settings).c_str());
    }
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    if (job.dataType == Srtm1) {
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, settings.cookiePath.c_str());
        curl_easy_setopt(handle, CURLOPT_UNRESTRICTED_AUTH, 1L);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    }
    if (job.dataType == Nlcd2021)
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(settings.stallTimeout.count()));
    if (!settings.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());

    if (curl_multi_add_handle(multi, handle) != CURLM_OK)
        return giveUp();
    // From here the multi handle drives the transfer; the engine takes both back when it ends.
    job.file = file.release();
    job.easyHandle = easy.release();
    job.inTransfer = true;
    return true;
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* stream) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(stream));
}

int RecordProgress(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                   curl_off_t uploadTotal, curl_off_t uploadNow) {
    (void)uploadTotal, (void)uploadNow;
    auto* job = static_cast<TileJob*>(clientp);
    job->bytesReceived = downloadNow;
    job->bytesExpected = downloadTotal;
    return 0;
}
