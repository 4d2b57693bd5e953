#include "cache/TileCache.h"

#include "cache/BodyFiles.h"
#include "cache/EntryFile.h"
#include "platform/AtomicReplace.h"
#include "platform/ErrorText.h"
#include "platform/File.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace cache {

namespace {

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string CacheError(const char* what, int error) {
    return std::string("the cache could not ") + what + ": " + platform::ErrorReason(error);
}

} // namespace

CacheClaim::~CacheClaim() {
    Release();
}

CacheClaim::CacheClaim(CacheClaim&& other) noexcept {
    *this = std::move(other);
}

CacheClaim& CacheClaim::operator=(CacheClaim&& other) noexcept {
    if (this == &other)
        return *this;
    Release();
    m_cache = other.m_cache;
    m_state = other.m_state;
    m_key = std::move(other.m_key);
    m_name = std::move(other.m_name);
    m_record = std::move(other.m_record);
    m_problem = std::move(other.m_problem);
    m_lock = std::move(other.m_lock);
    m_staged = std::exchange(other.m_staged, std::string());
    m_stagedRecord = std::move(other.m_stagedRecord);
    other.m_state = State::Failed;
    return *this;
}

void CacheClaim::DropStaged() {
    if (!m_staged.empty())
        platform::RemoveFile(std::exchange(m_staged, std::string()));
}

void CacheClaim::Release() {
    DropStaged();
    if (m_lock)
        m_lock->Release();
}

// The damaged body goes where a user can look at it, out of the way of the next fetch.
void CacheClaim::MoveAside(const std::string& why) {
    const fs::path tiles = m_cache->TilesFolder();
    const std::string body = (tiles / m_record.data).string();
    const std::string aside =
        (m_cache->DamagedFolder() / (m_key + "-" + platform::UniqueSuffix() + ".tile")).string();
    platform::RemoveFile((tiles / (m_key + ".entry")).string());
    if (platform::RenameWithoutReplacing(body, aside) != 0)
        platform::RemoveFile(body);
    m_problem = "the cached tile was damaged (" + why + ") and was moved aside";
    m_record = EntryRecord{};
    m_state = State::Missing;
}

std::optional<std::string> CacheClaim::Deliver(const std::string& destination, Use use) {
    if (m_state != State::Fresh && m_state != State::Stale)
        return "nothing to deliver";
    const std::string body = (m_cache->TilesFolder() / m_record.data).string();
    const auto damaged =
        [this](const cache_detail::BodyFacts& facts) -> std::optional<std::string> {
        if (facts.size == m_record.size && facts.digest == m_record.digest)
            return std::nullopt;
        MoveAside(facts.size != m_record.size ? "its size is not the one recorded"
                                              : "its digest is not the one recorded");
        return m_problem;
    };
    bool placed = false;
    if (use == Use::ReadOnce || m_cache->Settings().link == LinkMode::Hard) {
        // Checked first, then linked: the store's bodies are only ever replaced by a rename,
        // never written in place, so the bytes checked are the bytes linked.
        cache_detail::BodyFacts facts;
        if (const int error = cache_detail::DigestOf(body, facts)) {
            // Gone, or no regular file (a link planted for it): damaged as well.
            if (error != ENOENT && error != EINVAL && error != ELOOP)
                return CacheError("read its tile", error);
            MoveAside("it cannot be read as a file");
            return m_problem;
        }
        if (auto problem = damaged(facts))
            return problem;
        if (use == Use::Kept) {
            platform::File file = platform::File::OpenExisting(body, platform::File::Access::Read);
            if (!file.IsOpen() || !file.MakeReadOnly())
                return CacheError("make its file read-only", errno);
        }
        placed = cache_detail::HardLink(body, destination) == 0;
    }
    if (!placed) {
        // Across file systems, or a copy asked for: the project gets a file of its own, checked
        // as it is copied.
        cache_detail::BodyFacts facts;
        if (const int error = cache_detail::CloneOrCopy(body, destination, false, facts))
            return CacheError("put its tile in the project", error);
        if (auto problem = damaged(facts)) {
            platform::RemoveFile(destination);
            return problem;
        }
    }
    m_record.used = NowMilliseconds();
    // The time of use only orders eviction: a record not rewritten costs nothing else.
    (void)cache_detail::WriteEntry((m_cache->TilesFolder() / (m_key + ".entry")).string(), m_record,
                                   m_cache->OwnerOnly());
    return std::nullopt;
}

std::optional<std::string> CacheClaim::Confirm() {
    if (m_state != State::Stale && m_state != State::Fresh)
        return "nothing to confirm";
    m_record.checked = Now();
    if (const int error = cache_detail::WriteEntry(
            (m_cache->TilesFolder() / (m_key + ".entry")).string(), m_record, m_cache->OwnerOnly()))
        return CacheError("record the tile as current", error);
    m_state = State::Fresh;
    return std::nullopt;
}

std::optional<std::string> CacheClaim::Stage(const std::string& download, Use use,
                                             const Validator& validator) {
    if (!Held())
        return "the cache's entry is not held";
    DropStaged();
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(platform::PathFromUtf8(download), ec);
    if (ec)
        return CacheError("read the download", ec.value());
    if (size > m_cache->Settings().maxBytes)
        return std::nullopt; // it would push every other tile out and still not fit
    const std::string staged =
        cache_detail::TemporaryBeside((m_cache->TilesFolder() / (m_key + ".tile")).string());
    cache_detail::BodyFacts facts;
    int error = 0;
    // A download that is only read and then removed may become the cached file itself: it is
    // never written again. One the project keeps gets a copy of its own.
    if (use == Use::ReadOnce && cache_detail::HardLink(download, staged) == 0) {
        error = cache_detail::DigestOf(staged, facts);
        if (m_cache->OwnerOnly())
            fs::permissions(platform::PathFromUtf8(staged),
                            fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, ec);
    } else {
        error = cache_detail::CloneOrCopy(download, staged, m_cache->OwnerOnly(), facts);
    }
    if (error != 0) {
        platform::RemoveFile(staged);
        return CacheError("keep the tile", error);
    }
    m_staged = staged;
    m_stagedRecord = EntryRecord{};
    m_stagedRecord.product = m_name.product;
    m_stagedRecord.url = m_name.url;
    m_stagedRecord.validator = validator;
    m_stagedRecord.size = facts.size;
    m_stagedRecord.digest = facts.digest;
    m_stagedRecord.checked = Now();
    m_stagedRecord.used = NowMilliseconds();
    m_stagedRecord.data = m_key + "-" + facts.digest.substr(0, 16) + ".tile";
    return std::nullopt;
}

std::optional<std::string> CacheClaim::Publish() {
    if (m_staged.empty())
        return std::nullopt;
    const fs::path tiles = m_cache->TilesFolder();
    if (const int error =
            platform::ReplaceByRename(m_staged, (tiles / m_stagedRecord.data).string())) {
        DropStaged();
        return CacheError("keep the tile", error);
    }
    m_staged.clear();
    // The record is the entry: until it is renamed in place, the new body is a leftover.
    if (const int error = cache_detail::WriteEntry((tiles / (m_key + ".entry")).string(),
                                                   m_stagedRecord, m_cache->OwnerOnly())) {
        platform::RemoveFile((tiles / m_stagedRecord.data).string());
        return CacheError("record the tile", error);
    }
    if (!m_record.data.empty() && m_record.data != m_stagedRecord.data)
        platform::RemoveFile((tiles / m_record.data).string());
    m_record = std::move(m_stagedRecord);
    m_stagedRecord = EntryRecord{};
    m_state = State::Fresh;
    m_cache->Evict();
    return std::nullopt;
}

} // namespace cache
