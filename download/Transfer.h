#pragma once
// One tile's transfer: its set-up on the fetch's multi handle and the two callbacks libcurl
// calls while it runs. Everything here runs on the UI thread; the callbacks run inside
// curl_multi_perform.

#include "planning/TileJob.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

// What a transfer takes from the dialog, read afresh for every transfer added, so a change of
// the proxy applies to the transfers added after it.
struct TransferSettings {
    bool useProxy = false;
    std::string proxyIp;
    std::string proxyPort;
    // Cookies an SRTM transfer starts with; read, never written.
    std::string cookiePath;
    // An extra certificate authority (a company proxy's, a test server's); empty: the system's.
    std::string caFile;
    // A transfer that receives nothing for this long ends as failed, so a silent server cannot
    // hold one of the five slots for ever; a slow but moving link is never cut.
    std::chrono::seconds stallTimeout{60};
};

// At most this many redirects are followed (libcurl 7.88 has no limit of its own), so a
// redirect loop ends as a failed transfer.
inline constexpr long MaxRedirects = 30;

// The proxy as libcurl takes it: address, ":", port, neither checked nor changed.
std::string ProxyText(const TransferSettings& settings);

// Opens the job's file, configures a transfer for the job's data type and adds it to `multi`.
// Returns false, with the job left as it was apart from `finished`, when the file could not be
// opened (reported as "Error opeing file stream") or libcurl refused the transfer; the caller
// then takes the failure path without a transfer and without deleting a file never made.
bool AddTransfer(CURLM* multi, TileJob& job, const TransferSettings& settings);

// libcurl's write callback: appends the body to the job's stream with one buffered write.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* stream);

// libcurl's transfer-information callback: keeps the job's byte counts current. Never aborts.
int RecordProgress(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                   curl_off_t uploadTotal, curl_off_t uploadNow);
