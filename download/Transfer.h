#pragma once
// One tile's transfer: its record, its set-up on the fetch's multi handle and the two callbacks
// libcurl calls while it runs. Everything here runs on the UI thread; the callbacks run inside
// curl_multi_perform.

#include "download/ByteTotals.h"
#include "download/CurlHandles.h"
#include "download/DiskWriter.h"
#include "download/ProxyChoice.h"
#include "download/ResumeProof.h"
#include "download/ServerDigest.h"
#include "planning/DataType.h"
#include "postprocess/GeoTiffStream.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

namespace download {

struct TileJob;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one attempt of a transfer finds out: its file's bytes, the answer's status, range and
// validator, its errors. The next attempt starts from a fresh value by assignment
// (AddTransfer), so nothing of the last answer survives into it.
struct TransferAttempt {
    // Bytes in the download file so far, and the most it may hold (the data type's limit).
    std::int64_t fileBytes = 0;
    std::int64_t sizeLimit = 0;
    // The body went past sizeLimit: the write callback stopped the transfer.
    bool overLimit = false;
    // The errno of the first write that failed, so a full disk is named as such.
    int writeError = 0;
    // libcurl's own words on a failure (CURLOPT_ERRORBUFFER).
    char errorText[CURL_ERROR_SIZE] = {};
    // The proxy its requests go through ("" none), as decided when it was set up: a failure
    // names it (TransferConventions.h).
    std::string proxy;

    // Resuming. The body goes to "<fileName>.part" (PartialDownload.h); resumeOffset is what
    // that file held when this transfer asked for the rest (0: from the start).
    std::string fileName;
    std::int64_t resumeOffset = 0;
    std::string resumeValidator;   // what the .part came with: a 206 must carry the same
    std::int64_t resumeTotal = -1; // the file's size as the .part's first answer said (-1: not)
    // The first byte asked for: a little before resumeOffset, so that the answer repeats the
    // .part's last bytes (`overlap`, `overlapSeen` of them matched so far) before its new ones.
    std::int64_t requestFrom = 0;
    std::string overlap;
    std::size_t overlapSeen = 0;
    std::unique_ptr<curl_slist, SlistDeleter> requestHeaders; // Range and If-Range
    // What the response being received says, from its header lines.
    long responseStatus = 0;
    std::int64_t rangeStart = -1; // first byte of its Content-Range, -1 when none
    std::int64_t rangeLast = -1;  // its last byte, -1 when none
    std::string etag;
    std::string lastModified;
    // The request named the cached version's validator (If-None-Match, If-Modified-Since): a
    // 304 then says the cached tile is current.
    bool conditional = false;
    // A 206 that does not continue the .part, or a 416 to a resume: the transfer was stopped
    // and the .part must go. resumeFault says why.
    bool rangeMismatch = false;
    ResumeFault resumeFault = ResumeFault::None;
    // What the answer says of the whole file's digest, and the digest the kept file must have
    // ("" none: ServerDigest.h).
    DigestHeaders digestHeaders;
    std::string digest;
    // The first bytes of an error reply's body, never written to the download: a coverage
    // service says there why it refused.
    std::string errorBody;

    // What the response says about asking for parts of the file (RangeSplit.h): whether it
    // takes byte ranges, the whole file's size (-1: not said) and the validator a range request
    // must name in If-Range (empty: none fit for it).
    bool acceptsRanges = false;
    std::int64_t contentLength = -1;
    std::int64_t rangeTotal = -1;
    std::int64_t totalSize = -1;
    std::string rangeValidator;
    // Once the rest of the file is shared with range pieces, this transfer ends where the
    // first piece begins (-1: it runs to the end). Reaching it is a planned stop, not a
    // failure: reachedStop tells the engine so.
    std::int64_t stopAt = -1;
    bool reachedStop = false;
    // This transfer's own share of bytesReceived, and what the pieces have received.
    std::int64_t ownReceived = 0;
    std::int64_t piecesReceived = 0;
    // Set for a range piece's own transfer: the bytes it asks for (first and last), the size
    // and validator the answer must name, and whether an answer did not fit (a 200, another
    // range, another version), so the split is abandoned without writing a byte of it.
    struct Piece {
        std::int64_t first = -1;
        std::int64_t last = -1;
        std::int64_t total = -1;
        std::string validator;
        bool refused = false;
    } piece;
};

// What the download engine writes about a job's transfer over all its attempts: the current
// attempt (its base), the file and handle it runs with, and the byte counts the front ends show.
// libcurl holds it by address (its progress data), so it is neither copied nor moved.
struct TileTransfer : TransferAttempt {
    TileTransfer() = default;
    TileTransfer(const TileTransfer&) = delete;
    TileTransfer& operator=(const TileTransfer&) = delete;

    // The current attempt alone, for a fresh start by assignment.
    TransferAttempt& Attempt() { return *this; }

    // The download's file and the transfer's handle, owned here for as long as the transfer
    // runs; the engine closes the file (checking that close) and frees the handle when it ends.
    FileHandle file;
    std::int64_t bytesReceived = 0;
    std::int64_t bytesExpected = 0;
    bool finished = false;
    bool downloaded = false;
    bool inTransfer = false;
    // The validator of the tile the cache holds but has not confirmed for a while: each attempt
    // from the first byte asks with it, so an unchanged tile costs no body.
    std::string ifNoneMatch;
    std::string ifModifiedSince;
    EasyHandle easyHandle;
    std::chrono::steady_clock::time_point started;
    // The fetch's sums this transfer counts in (none outside a fetch) and its share in them, as
    // CountTransferBytes last brought them up to date.
    ByteTotals* totals = nullptr;
    ByteTotals counted;
    // The fetch's writer thread, which puts the body into `file` through `stream` (none: the
    // callback writes it itself).
    DiskWriter* writer = nullptr;
    WriterStream stream;
    // Set by the engine for a tile that downloads alone: its GeoTIFF blocks are checked as the
    // writer puts them in the file (streamCheck, made when a whole body starts, fed on the
    // writer thread only while the stream has blocks; read on the UI thread once drained).
    bool checkAsItArrives = false;
    std::unique_ptr<postprocess::GeoTiffStreamCheck> streamCheck;
};
static_assert(!std::is_copy_constructible_v<TileTransfer> &&
                  !std::is_move_constructible_v<TileTransfer>,
              "libcurl holds a transfer by address");

// What a transfer takes from the dialog, read afresh for every transfer added, so a change of
// the proxy applies to the transfers added after it.
struct TransferSettings {
    ProxyChoice proxy;
    // Cookies an SRTM transfer starts with; read, never written.
    std::string cookiePath;
    // An extra certificate authority (a company proxy's, a test server's); empty: the system's.
    std::string caFile;
    // Sent as the User-Agent of every request; the application names its version.
    std::string userAgent = "Kestrune";
    // Every request, status, redirect and proxy logged on standard error (-v).
    bool verbose = false;
    // A transfer that receives nothing for this long ends as failed, so a silent server cannot
    // hold one of the five slots for ever; a slow but moving link is never cut.
    std::chrono::seconds stallTimeout{60};
    // A transfer that failed for a moment is tried this many more times, the first after about
    // retryDelay and each later one after twice the wait before it (about 1, 2, 4, 8 s), or
    // after what the server's Retry-After asks, at most retryAfterCap. Tests shorten them.
    int retries = 4;
    std::chrono::milliseconds retryDelay{1000};
    std::chrono::seconds retryAfterCap{60};
    // A running transfer's rest is shared by range pieces only when its own connection would
    // take longer than this to bring it; 0 shares any rest (the tests' short tiles).
    std::chrono::milliseconds splitMinRest{2000};
};

// At most this many redirects are followed (libcurl 7.88 has no limit of its own), so a
// redirect loop ends as a failed transfer. Every redirect, of every type, is followed to https
// only: a clear-text hop would hand the cookies over and let anyone on the way replace the
// tile.
inline constexpr long MaxRedirects = 30;

// A set proxy as libcurl takes it: address, ":", port, neither checked nor changed.
std::string ProxyText(const ProxyChoice& proxy);

// Opens the job's file, configures a transfer for the job's data type and adds it to `multi`.
// Returns false, with the job left as it was apart from `finished`, when the file could not be
// opened (reported as "Error opeing file stream"; errno tells why) or libcurl refused the
// transfer; the caller then takes the failure path without a transfer and without deleting a
// file never made.
[[nodiscard]] bool AddTransfer(CURLM* multi, TileJob& job, const TransferSettings& settings);

// The callbacks every transfer of the tile's file takes, whole or a range piece: its headers
// and body go to `transfer`, its progress to `progress` with `progressData`, libcurl's error
// text into the record, and the job is the handle's private pointer.
void SetTransferCallbacks(CURL* handle, TileJob& job, TileTransfer& transfer,
                          curl_xferinfo_callback progress, void* progressData);

// The options every request for a tile's file takes, whole or in part, for a fetch or for the
// raster of the box: its URL, the proxy, cookies, redirects, protocols, the stall limit and the
// authority.
void SetRequestOptions(CURL* handle, const std::string& url, DataType dataType,
                       const TransferSettings& settings);
void SetRequestOptions(CURL* handle, const TileJob& job, const TransferSettings& settings);

// libcurl's write callback: appends the body to the transfer's stream with one buffered write;
// stops the transfer (overLimit) before the file would grow past the size limit, and
// (reachedStop) at stopAt once that is set. The body of an
// answer that is no tile (an error page) is not written, so a .part survives it.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* transfer);

// libcurl's header callback: notes the status, Content-Range and validator of each response,
// and at the end of a final response's headers decides where its body goes: a 206 must start
// where the .part ends (else rangeMismatch and the transfer stops), a 200 starts the .part
// again from zero and keeps its validator.
std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* transfer);

// libcurl's transfer-information callback: keeps the transfer's byte counts current, the
// resumed bytes included. Never aborts.
int RecordProgress(void* clientp, curl_off_t downloadTotal, curl_off_t downloadNow,
                   curl_off_t uploadTotal, curl_off_t uploadNow);

} // namespace download
