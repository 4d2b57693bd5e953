#pragma once
// libcurl for one fetch: the library initialised and the fetch's multi handle, released
// together when the fetch ends (or when planning rejects the area).

#include "download/CurlHandles.h"

namespace download {

class FetchSession {
public:
    FetchSession();
    ~FetchSession();
    FetchSession(const FetchSession&) = delete;
    FetchSession& operator=(const FetchSession&) = delete;

    // Null only when libcurl could not make a multi handle.
    CURLM* Multi() const { return m_multi.get(); }

private:
    MultiHandle m_multi;
};

} // namespace download
