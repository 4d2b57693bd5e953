#pragma once
// The requests of a raster of the box read where its tiles lie: the first bytes of a file, its
// byte ranges and whole files (archives, coverage answers, a server that ignores ranges). Each is
// set up as a fetch's transfers are (https only, redirects too, the proxy and authority chosen
// alike, the User-Agent, cookies for the products that sign in, the stall limit), stopped at the
// product's size limit, tried again after the fetch's back-off (or the server's Retry-After) when
// it failed for a moment, and judged by the fetch's judge, so that its reason reads the same.
//
// Several threads call at once. A request takes a handle, with its open connection, that no
// request is using, or a new one, and gives it back when it ends: there are never more handles,
// nor connections, than requests at once, and a thread's next request reuses a connection
// already open (libcurl's own shared connection pool is not safe between threads). The handles
// share the TLS sessions and the names already looked up. Cancel ends every request within a
// second, the waits before a retry included.

#include "download/Transfer.h"
#include "planning/DataType.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace download {

struct RangeRequest {
    std::string url;
    DataType dataType = Srtm1;
    bool coverageService = false; // asked of a coverage service: its refusals say why
    // The bytes asked for, first to last; -1: the whole body.
    std::int64_t first = -1;
    std::int64_t last = -1;
    // The version they must be of ("" any) and the file size they must name (-1 any).
    std::string validator;
    std::int64_t fileSize = -1;
    // The validator of a copy the tile cache holds (either may be empty): a 304 then says that
    // copy is current, and no body comes.
    std::string ifNoneMatch;
    std::string ifModifiedSince;
};

struct RangeAnswer {
    enum class Result {
        Received,       // the body asked for, whole (or a range's 200: the whole file)
        NotOnServer,    // the server has no such file
        Failed,         // see reason
        VersionChanged, // the server's file is no longer the version asked for
        NotModified,    // a conditional request's 304: the cached copy is current; no body
        Cancelled,
    };
    Result result = Result::Failed;
    std::string reason;         // why not Received, in the fetch's words
    long status = 0;            // the final answer's HTTP status
    bool whole = false;         // the body is the whole file (a 200)
    std::int64_t fileSize = -1; // the whole file's size as the answer names it; -1 not said
    std::string validator;      // the version the answer is of ("" none fit for If-Range)
    std::string etag;           // the answer's own ETag and Last-Modified, as the tile cache
    std::string lastModified;   // keeps them to ask with later
    std::int64_t bytes = 0;     // body bytes received, over every try
    int requests = 0;           // requests made, retries included
    bool fromCache = false;     // the whole file came from the tile cache (CachedRangeReads.h)
};

class RangeReads {
public:
    // `settings` as for a fetch's transfers.
    explicit RangeReads(TransferSettings settings);
    ~RangeReads();
    RangeReads(const RangeReads&) = delete;
    RangeReads& operator=(const RangeReads&) = delete;

    // The request's body into `file`: a range asked for may come as the whole file (whole).
    RangeAnswer ToFile(const RangeRequest& request, const std::filesystem::path& file);
    // Exactly the range asked for into `buffer` (last - first + 1 bytes), of the version and
    // size asked for; anything else is not written there.
    RangeAnswer ToBuffer(const RangeRequest& request, void* buffer);

    // Body bytes received so far by every request, on any thread.
    std::int64_t Received() const { return m_received; }
    // Ends the requests running and every later one as cancelled.
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }

    // Where one request's body goes and what its answer said (RangeReads.cpp).
    struct Target;

private:
    RangeAnswer Perform(const RangeRequest& request, Target& target);
    RangeAnswer Once(CURL* handle, const RangeRequest& request, Target& target,
                     std::optional<std::chrono::seconds>& retryAfter, bool& transient);
    // A handle no request is using, for a request of `type` (a handle that sent a product's
    // cookies never serves a product that sends none), and its giving back.
    struct PooledHandle {
        EasyHandle handle;
        bool cookies = false;
    };
    PooledHandle TakeHandle(DataType type);
    void GiveBack(PooledHandle handle);
    static int Progress(void* reads, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* reads);
    static void Unlock(CURL*, curl_lock_data data, void* reads);

    TransferSettings m_settings;
    std::atomic<bool> m_cancelled{false};
    std::atomic<std::int64_t> m_received{0};
    // What the requests share, guarded by one lock per kind of data.
    std::mutex m_locks[CURL_LOCK_DATA_LAST];
    CURLSH* m_share = nullptr;
    std::mutex m_idleMutex;
    std::vector<PooledHandle> m_idle;
};

} // namespace download
