/*
 * Brackets one multi handle with libcurl's global init and cleanup; the handle is freed first,
 * since cleanup must come last.
 */
#include "download/FetchSession.h"

#include "download/FetchEngine.h"

namespace download {

FetchSession::FetchSession() {
    curl_global_init(CURL_GLOBAL_ALL);
    m_multi.reset(curl_multi_init());
    if (m_multi)
        curl_multi_setopt(m_multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(MaxTransfers));
}

FetchSession::~FetchSession() {
    m_multi.reset();
    curl_global_cleanup();
}

} // namespace download
