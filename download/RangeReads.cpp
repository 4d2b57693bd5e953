/*
 * Sends HTTP requests for a byte range or a whole body through libcurl, into a file or a caller's
 * buffer, and sums each up as a RangeAnswer. ToFile and ToBuffer describe the destination in a
 * Target; Perform takes a pooled handle, runs Once for each try and gives the handle back. While
 * Once performs, libcurl calls ReadRangeHeader and WriteRangeBody with that Target, and the blank
 * line after the headers decides whether the body is taken. Once then looks for a cancel, a
 * refusal by the Target and the verdict of JudgeTransfer, in that order. Mutexes guard the idle
 * handles and the curl share between threads; the cancel flag and the byte total are atomic.
 */
#include "download/RangeReads.h"

#include "download/FinishedTransfer.h"
#include "download/HeaderValues.h"
#include "download/RetryPolicy.h"
#include "download/SizeLimit.h"
#include "download/TransferConventions.h"
#include "planning/Products.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace download {

namespace {

// What a range read says when the server answers it with the whole file of the same version.
constexpr const char* kRangesRefused = "the server answered a range with the whole file";
constexpr const char* kOtherBytes = "the server sent other bytes than those asked";
constexpr const char* kOtherVersion = "the file changed on the server while it was read";

} // namespace

// Where one request's body goes and what its answer said, for one try.
struct RangeReads::Target {
    const RangeRequest* request = nullptr;
    // The total of the whole RangeReads: bytes of a try that fails later stay counted.
    std::atomic<std::int64_t>* received = nullptr;
    const fs::path* path = nullptr; // ToFile: written anew by every try
    // Borrowed from Perform, which opens and closes a stream for each try, so it is valid only
    // while Once runs.
    std::FILE* file = nullptr;
    // Non-null also selects the strict rules: the exact range, and no whole file in its place.
    char* buffer = nullptr; // ToBuffer
    std::size_t size = 0;
    // This try's answer, as a fetch's transfer records it.
    TransferAttempt attempt;
    // Body bytes taken in this try, which is also the offset in the buffer where the next piece
    // goes.
    std::int64_t written = 0;
    // The answer is not what was asked for: nothing more of it is taken.
    bool refused = false;
    // This and the reason mean something only while `refused` is true; Perform does not reset them
    // between tries.
    RangeAnswer::Result refusal = RangeAnswer::Result::Failed;
    std::string refusalReason;

    // Returns false so that Accept can pass it straight on; ReadRangeHeader turns that into a
    // return of 0, which makes libcurl end the transfer.
    bool Refuse(RangeAnswer::Result result, const char* reason) {
        refused = true;
        refusal = result;
        refusalReason = reason;
        return false;
    }

    // The end of a final answer's headers: is its body what was asked for?
    bool Accept() {
        const RangeRequest& asked = *request;
        const long status = attempt.responseStatus;
        if (status < 200 || status > 299)
            return true; // interim, redirect or error page: judged when the request ends
        // An answer without a usable ETag or date gives an empty validator, which counts as
        // another version when the request named one.
        const std::string validator = RangeValidator(attempt.etag, attempt.lastModified);
        const bool otherVersion = !asked.validator.empty() && validator != asked.validator;
        if (status == 206) {
            if (asked.first < 0) {
                attempt.rangeMismatch = true; // judged as a part sent for the whole
                // `refused` stays false here, so Once leaves the verdict to JudgeTransfer.
                return false;
            }
            if (otherVersion)
                return Refuse(RangeAnswer::Result::VersionChanged, kOtherVersion);
            // A range may end at the file's end before the last byte asked for, except where
            // the caller's buffer wants every byte.
            const bool endsRight =
                attempt.rangeLast == asked.last ||
                (!buffer && attempt.rangeTotal > 0 && attempt.rangeLast == attempt.rangeTotal - 1 &&
                 attempt.rangeLast < asked.last);
            // Asked for 0-16383 of a 10000-byte file, "bytes 0-9999/10000" is right for a file, as
            // 9999 is the last byte and lies before 16383, but not for a buffer. A missing or
            // unreadable Content-Range leaves rangeStart at -1 and fails here, and so does an
            // unknown total when the request names a file size.
            if (attempt.rangeStart != asked.first || !endsRight ||
                (asked.fileSize >= 0 && attempt.rangeTotal != asked.fileSize))
                return Refuse(RangeAnswer::Result::Failed, kOtherBytes);
            return true;
        }
        // Holds for files too: a range of a named version is never replaced by the whole file.
        // Without a validator, a file takes the whole body, and the answer's `whole` tells the
        // caller.
        if (asked.first >= 0 && !asked.validator.empty()) {
            // The If-Range named another version than the server's: the whole new file comes.
            if (otherVersion)
                return Refuse(RangeAnswer::Result::VersionChanged, kOtherVersion);
            return Refuse(RangeAnswer::Result::Failed, kRangesRefused);
        }
        if (buffer)
            return Refuse(RangeAnswer::Result::Failed, kRangesRefused);
        return true; // the whole file into the file
    }
};

namespace {

using Target = RangeReads::Target;

// libcurl calls this for each header line, which is not null-terminated; returning anything but
// the byte count ends the transfer.
std::size_t ReadRangeHeader(char* data, std::size_t size, std::size_t count, void* destination) {
    auto* target = static_cast<Target*>(destination);
    TransferAttempt& attempt = target->attempt;
    const std::size_t bytes = size * count;
    const std::string_view line = TrimmedHeaderValue(std::string_view(data, bytes));
    // A status line begins a new answer, so what an interim answer or a redirect said is dropped:
    // the ETag of a 302 must not pass for that of the 200 after it.
    if (StartsWithNoCase(line, "HTTP/")) {
        attempt.responseStatus = ParseStatusLine(line);
        attempt.rangeStart = attempt.rangeLast = attempt.rangeTotal = -1;
        attempt.contentLength = -1;
        attempt.etag.clear();
        attempt.lastModified.clear();
        return bytes;
    }
    // The trimmed line is empty at the end of the headers, so the answer is judged before any of
    // its body arrives.
    if (line.empty())
        return target->Accept() ? bytes : 0;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    // Names come in any case (HTTP/2 sends them in lower case), and a repeated header replaces the
    // earlier value.
    if (EqualsNoCase(name, "Content-Range")) {
        const ContentRange range = ParseContentRange(value);
        attempt.rangeStart = range.first;
        attempt.rangeLast = range.last;
        attempt.rangeTotal = range.total;
    } else if (EqualsNoCase(name, "Content-Length")) {
        attempt.contentLength = ParseContentLength(value);
    } else if (EqualsNoCase(name, "ETag")) {
        attempt.etag = ValidatorValue(value);
    } else if (EqualsNoCase(name, "Last-Modified")) {
        attempt.lastModified = ValidatorValue(value);
    }
    return bytes;
}

// libcurl passes a `size` of 1, so `count` equals `length`; returning anything else ends the
// transfer.
std::size_t WriteRangeBody(char* data, std::size_t size, std::size_t count, void* destination) {
    auto* target = static_cast<Target*>(destination);
    TransferAttempt& attempt = target->attempt;
    const std::size_t length = size * count;
    if (attempt.responseStatus < 200 || attempt.responseStatus > 299) {
        // An error page, kept only for a service that says there why it refused.
        constexpr std::size_t kErrorBodyHead = 16 * 1024;
        // With 16000 bytes kept, a piece of 1000 adds only 384. The rest is dropped but reported
        // as taken, so the request still runs to its end. These bytes count neither in `written`
        // nor in `received`.
        const std::size_t room =
            kErrorBodyHead - std::min(kErrorBodyHead, attempt.errorBody.size());
        attempt.errorBody.append(data, std::min(room, length));
        return count;
    }
    if (target->buffer) {
        // Checked before copying: with 90 of 100 bytes written, a piece of 20 is refused whole.
        // The 90 stay in the buffer, so its content counts only with a Received answer.
        if (target->written + static_cast<std::int64_t>(length) >
            static_cast<std::int64_t>(target->size)) {
            target->Refuse(RangeAnswer::Result::Failed, kOtherBytes);
            return 0;
        }
        std::memcpy(target->buffer + target->written, data, length);
    } else {
        // Catches a body whose size was not announced, which the limit set on the handle cannot
        // stop in advance. A limit of 0 means none.
        if (attempt.sizeLimit > 0 &&
            target->written + static_cast<std::int64_t>(length) > attempt.sizeLimit) {
            attempt.overLimit = true;
            return 0;
        }
        if (std::fwrite(data, 1, length, target->file) < length) {
            // EIO stands in when errno was not set, so that a failed write still leaves writeError
            // nonzero.
            if (attempt.writeError == 0)
                attempt.writeError = errno != 0 ? errno : EIO;
            return 0;
        }
    }
    target->written += static_cast<std::int64_t>(length);
    *target->received += static_cast<std::int64_t>(length);
    return count;
}

using Result = RangeAnswer::Result;

} // namespace

RangeReads::RangeReads(TransferSettings settings) : m_settings(std::move(settings)) {
    // Before any thread makes a handle: libcurl's global set-up is not thread-safe.
    curl_global_init(CURL_GLOBAL_ALL);
    m_share = curl_share_init();
    // Without a share the requests still work; each handle then keeps its own TLS sessions and
    // looked-up names.
    if (m_share) {
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, Unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        for (curl_lock_data data : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS})
            curl_share_setopt(m_share, CURLSHOPT_SHARE, data);
    }
}

// No request may still be running, since its handle would go on using the share and the locks.
// libcurl does not free a share while a handle is attached to it.
RangeReads::~RangeReads() {
    // The handles go before the share they use.
    m_idle.clear();
    if (m_share)
        curl_share_cleanup(m_share);
    curl_global_cleanup();
}

RangeReads::PooledHandle RangeReads::TakeHandle(DataType type) {
    const bool cookies = planning::ProductOf(type).signsInWithCookies;
    {
        const std::lock_guard<std::mutex> lock(m_idleMutex);
        const auto idle = std::find_if(m_idle.begin(), m_idle.end(),
                                       [&](const PooledHandle& h) { return h.cookies == cookies; });
        if (idle != m_idle.end()) {
            PooledHandle taken = std::move(*idle);
            m_idle.erase(idle);
            return taken;
        }
    }
    // Made outside the lock, so other threads need not wait. It is null when curl_easy_init fails,
    // which Perform reports.
    return {EasyHandle(curl_easy_init()), cookies};
}

void RangeReads::GiveBack(PooledHandle handle) {
    // A null handle in the pool would be handed out again and fail a later request.
    if (!handle.handle)
        return;
    const std::lock_guard<std::mutex> lock(m_idleMutex);
    m_idle.push_back(std::move(handle));
}

// One mutex for each kind of data, picked by its enum value; shared access is locked as
// exclusively as single access.
void RangeReads::Lock(CURL*, curl_lock_data data, curl_lock_access, void* reads) {
    static_cast<RangeReads*>(reads)->m_locks[data].lock();
}

void RangeReads::Unlock(CURL*, curl_lock_data data, void* reads) {
    static_cast<RangeReads*>(reads)->m_locks[data].unlock();
}

// A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int RangeReads::Progress(void* reads, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<RangeReads*>(reads)->m_cancelled ? 1 : 0;
}

// Makes one try. Only the judge can set `transient`, so a try that is cancelled, refused or out of
// memory is not repeated.
RangeAnswer RangeReads::Once(CURL* handle, const RangeRequest& request, Target& target,
                             std::optional<std::chrono::seconds>& retryAfter, bool& transient) {
    RangeAnswer answer;
    transient = false;
    // Every option a request may set is set again, so nothing of the thread's last request
    // stays: the handle is kept for its connection only.
    curl_easy_setopt(handle, CURLOPT_SHARE, m_share);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    // Clears the limit an earlier ToFile may have left on the handle; a buffer needs none, as
    // WriteRangeBody stops at its size.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReadRangeHeader);
    // The handle outlives the Target, so these pointers go stale after the request and must be set
    // before every perform.
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &target);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteRangeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &target);
    // Without this libcurl would not call Progress, and Cancel would be noticed only between
    // tries.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, target.attempt.errorText);
    SetRequestOptions(handle, request.url, request.dataType, m_settings);
    if (!target.buffer) {
        // An announced size over the limit ends the request before its body.
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(target.attempt.sizeLimit));
    }
    std::vector<std::string> lines;
    if (request.first >= 0) {
        // Both ends are included: 0 and 16383 ask for 16384 bytes.
        lines.push_back("Range: bytes=" + std::to_string(request.first) + "-" +
                        std::to_string(request.last));
        if (!request.validator.empty())
            lines.push_back("If-Range: " + request.validator);
    }
    // Asked with the cached copy's validator, a 304 is that copy's confirmation (the judge's
    // notModified), whether the request names a range or not.
    if (!request.ifNoneMatch.empty())
        lines.push_back("If-None-Match: " + request.ifNoneMatch);
    if (!request.ifModifiedSince.empty())
        lines.push_back("If-Modified-Since: " + request.ifModifiedSince);
    target.attempt.conditional = !request.ifNoneMatch.empty() || !request.ifModifiedSince.empty();
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const std::string& line : lines) {
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        // A failed append leaves the old list untouched, and `headers` still owns and frees it.
        if (!longer) {
            answer.reason = "out of memory";
            return answer;
        }
        (void)headers.release(); // the longer list holds the old one's items
        headers.reset(longer);
    }
    if (headers)
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    target.attempt.proxy = EffectiveProxy(m_settings, request.url);

    const CURLcode code = curl_easy_perform(handle);
    // The handle outlives this request's headers and error buffer.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    const HandleReport report = ReadHandleReport(handle, code);
    retryAfter = report.retryAfter;
    // Filled in before the result is chosen, so a refused or failed answer also tells what the
    // server said, such as the new version after VersionChanged.
    answer.status = target.attempt.responseStatus;
    answer.validator = RangeValidator(target.attempt.etag, target.attempt.lastModified);
    answer.etag = target.attempt.etag;
    answer.lastModified = target.attempt.lastModified;
    answer.whole = answer.status == 200;
    // The Content-Length of a 206 covers only the part: "bytes 100-199/200" has a length of 100
    // but a file size of 200.
    answer.fileSize = answer.status == 206   ? target.attempt.rangeTotal
                      : answer.status == 200 ? target.attempt.contentLength
                                             : -1;
    // A transfer that completed despite the cancel is still judged below.
    if (m_cancelled && (code == CURLE_ABORTED_BY_CALLBACK || code != CURLE_OK)) {
        answer.result = Result::Cancelled;
        return answer;
    }
    // Comes before the judge because libcurl reports a refusal as a mere write error, which would
    // hide the real reason.
    if (target.refused) {
        answer.result = target.refusal;
        answer.reason = target.refusalReason;
        return answer;
    }
    planning::PlannedTile tile;
    tile.url = request.url;
    tile.dataType = request.dataType;
    tile.fromCoverageService = request.coverageService;
    const TransferVerdict verdict =
        JudgeTransfer(FactsOf(report, target.attempt, tile, m_settings, 0));
    answer.reason = verdict.reason;
    transient = verdict.transient;
    if (verdict.notModified) {
        answer.result = Result::NotModified;
        return answer;
    }
    switch (verdict.outcome) {
    // The one outcome that can still become Received.
    case TileOutcome::Pending:
        break;
    case TileOutcome::NotOnServer:
        answer.result = Result::NotOnServer;
        return answer;
    default:
        answer.result = Result::Failed;
        return answer;
    }
    // The headers named the right range but the body fell short, say 60 bytes of 100; the result
    // keeps its default, Failed.
    if (target.buffer && target.written != static_cast<std::int64_t>(target.size)) {
        answer.reason = kOtherBytes;
        return answer;
    }
    answer.result = Result::Received;
    return answer;
}

RangeAnswer RangeReads::Perform(const RangeRequest& request, Target& target) {
    RangeAnswer answer;
    std::int64_t bytes = 0;
    int requests = 0;
    PooledHandle pooled = TakeHandle(request.dataType);
    for (int retry = 0;; ++retry) {
        if (m_cancelled) {
            answer.result = Result::Cancelled;
            break;
        }
        CURL* handle = pooled.handle.get();
        if (!handle) {
            answer.reason = "out of memory";
            break;
        }
        // One Target serves all tries: a leftover `written` would put the next body at the wrong
        // offset in the buffer.
        target.attempt = TransferAttempt{};
        target.attempt.sizeLimit = TileSizeLimit(request.dataType);
        target.written = 0;
        target.refused = false;
        FileHandle file;
        if (target.path) {
            // "wb" empties the file before the server is asked, and nothing here removes it after
            // a failure. After NotModified it is empty, so the path must not be that of the cached
            // copy itself.
            file.reset(platform::OpenStream(*target.path, "wb"));
            if (!file) {
                answer.reason = "cannot write " + target.path->string();
                break;
            }
            target.file = file.get();
        }
        std::optional<std::chrono::seconds> retryAfter;
        bool transient = false;
        answer = Once(handle, request, target, retryAfter, transient);
        // Closing flushes the last bytes, so a full disk may show only here. An earlier failure
        // keeps its own reason, and release() prevents a second close.
        if (file && std::fclose(file.release()) != 0 && answer.result == Result::Received) {
            answer.result = Result::Failed;
            answer.reason = "cannot write " + target.path->string();
        }
        bytes += target.written;
        ++requests;
        // `retry` counts from 0, so `retries` = 3 allows four requests at most.
        if (!transient || retry >= m_settings.retries)
            break;
        // The fetch's back-off, cut short by Cancel.
        const auto until = std::chrono::steady_clock::now() +
                           RetryWait(retry + 1, m_settings, retryAfter, RetryJitter());
        while (!m_cancelled && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Every way out of the loop is a break to here, so the handle returns to the pool after a
    // failure or a cancel too.
    GiveBack(std::move(pooled));
    // Set last, because each call of Once returns a fresh answer with both at 0.
    answer.bytes = bytes;
    answer.requests = requests;
    return answer;
}

RangeAnswer RangeReads::ToFile(const RangeRequest& request, const fs::path& file) {
    Target target;
    target.request = &request;
    target.received = &m_received;
    target.path = &file;
    return Perform(request, target);
}

// Needs 0 <= first <= last and a non-null buffer, which is what tells this mode from a file. 100
// to 199 gives a size of 100; the whole-body request of -1 to -1 would give 1.
RangeAnswer RangeReads::ToBuffer(const RangeRequest& request, void* buffer) {
    Target target;
    target.request = &request;
    target.received = &m_received;
    target.buffer = static_cast<char*>(buffer);
    target.size = static_cast<std::size_t>(request.last - request.first + 1);
    return Perform(request, target);
}

} // namespace download
