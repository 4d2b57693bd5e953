#include "download/CachedRangeReads.h"

#include "download/TileCacheUse.h"

#include <optional>
#include <system_error>
#include <utility>

namespace download {

CachedRangeReads::CachedRangeReads(RangeReads& reads, std::unique_ptr<cache::TileCache> store)
    : m_reads(reads), m_store(std::move(store)) {
}

// A whole tile downloaded but never read as a raster (a failed or cancelled read) is not kept;
// its entries go with their claims.
CachedRangeReads::~CachedRangeReads() = default;

RangeAnswer CachedRangeReads::ToFile(const RangeRequest& request,
                                     const std::filesystem::path& file) {
    // Only a tile's own file, asked whole or from its first byte, can be the cache's: a coverage
    // service's part of a tile, or a range of a version already read, is not.
    if (!m_store || request.coverageService || !request.validator.empty() || request.first > 0)
        return m_reads.ToFile(request, file);
    cache::CacheClaim claim = m_store->Claim(CacheKeyOf(request.dataType, request.url));
    using State = cache::CacheClaim::State;
    const auto delivered = [&](RangeAnswer answer) -> std::optional<RangeAnswer> {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (auto problem = claim.Deliver(file.string(), cache::Use::ReadOnce)) {
            // A damaged tile was moved aside (the claim is Missing): it is downloaded anew and
            // kept. One that could not be read leaves the cache to others.
            if (claim.GetState() != State::Missing)
                Note(request.url, *problem);
            return std::nullopt;
        }
        answer.result = RangeAnswer::Result::Received;
        answer.reason.clear();
        answer.whole = true;
        answer.fromCache = true;
        answer.fileSize = claim.Record().size;
        return answer;
    };
    switch (claim.GetState()) {
    case State::Busy: // another fetch is on it: read around it rather than wait
        return m_reads.ToFile(request, file);
    case State::Failed:
        Note(request.url, claim.Problem());
        return m_reads.ToFile(request, file);
    case State::Fresh:
        if (auto answer = delivered(RangeAnswer{}))
            return *answer;
        break;
    case State::Stale: {
        RangeRequest asked = request;
        asked.ifNoneMatch = claim.Record().validator.etag;
        asked.ifModifiedSince = claim.Record().validator.lastModified;
        RangeAnswer answer = m_reads.ToFile(asked, file);
        if (answer.result != RangeAnswer::Result::NotModified)
            return Downloaded(std::move(claim), request, file, std::move(answer));
        if (auto problem = claim.Confirm())
            Note(request.url, *problem);
        if (auto confirmed = delivered(answer))
            return *confirmed;
        break;
    }
    case State::Missing:
        break;
    }
    return Downloaded(std::move(claim), request, file, m_reads.ToFile(request, file));
}

// A whole file that came (a 200) waits, its entry held, for Keep; a range answered with a 206 is
// no tile, and the entry is let go.
RangeAnswer CachedRangeReads::Downloaded(cache::CacheClaim claim, const RangeRequest& request,
                                         const std::filesystem::path& file, RangeAnswer answer) {
    if (answer.result != RangeAnswer::Result::Received || !answer.whole || !claim.Held())
        return answer;
    Download download{std::move(claim), file, {answer.etag, answer.lastModified}};
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_downloads[request.url] = std::move(download);
    return answer;
}

void CachedRangeReads::Keep(const std::string& url) {
    Download download;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_downloads.find(url);
        if (found == m_downloads.end())
            return;
        download = std::move(found->second);
        m_downloads.erase(found);
    }
    // Read once and removed with the box's hidden folder: the file may become the cache's own.
    auto problem =
        download.claim.Stage(download.file.string(), cache::Use::ReadOnce, download.validator);
    if (!problem)
        problem = download.claim.Publish();
    if (problem)
        Note(url, *problem);
}

void CachedRangeReads::Note(const std::string& url, const std::string& problem) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_problems.emplace(url, problem);
}

std::string CachedRangeReads::ProblemOf(const std::string& url) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_problems.find(url);
    return found == m_problems.end() ? std::string() : found->second;
}

} // namespace download
