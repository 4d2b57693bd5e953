#include "cache/TileCache.h"

#include "cache/Digest.h"
#include "cache/EntryFile.h"
#include "platform/ErrorText.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace cache {

namespace {

constexpr std::size_t kKeyLength = 32;

constexpr const char* kCacheTag = "Signature: 8a477f597d28d172789f06886806bc55\n"
                                  "# This folder is Kestrune's tile cache: everything in it can\n"
                                  "# be fetched again. Backup programs may leave it out.\n";

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Makes `folder` when missing, readable by the user alone when `ownerOnly` (as far as the umask
// lets anyone); a folder that is a symbolic link is refused, so nothing is written through one.
std::optional<std::string> MakeOwnFolder(const fs::path& folder, bool linkAllowed, bool ownerOnly) {
    std::error_code ec;
    if (fs::create_directories(folder, ec) && ownerOnly) {
        const fs::perms own = fs::status(folder, ec).permissions() & fs::perms::owner_all;
        fs::permissions(folder, own, fs::perm_options::replace, ec);
    }
    if (ec)
        return "cannot make the cache folder " + folder.string() + ": " +
               platform::ErrorReason(ec.value());
    const fs::file_status status =
        linkAllowed ? fs::status(folder, ec) : fs::symlink_status(folder, ec);
    if (fs::is_symlink(status))
        return folder.string() + " is a symbolic link, which is not followed";
    if (!fs::is_directory(status))
        return folder.string() + " is not a folder";
    return std::nullopt;
}

struct StoredEntry {
    std::string key;
    EntryRecord record;
};

std::vector<StoredEntry> ReadEntries(const fs::path& tiles) {
    std::vector<StoredEntry> entries;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(tiles, ec)) {
        const std::string name = item.path().filename().string();
        if (name.size() != kKeyLength + 6 || !name.ends_with(".entry"))
            continue;
        if (auto record = cache_detail::ReadEntry(item.path().string()))
            entries.push_back({name.substr(0, kKeyLength), std::move(*record)});
    }
    return entries;
}

} // namespace

std::string TileCache::KeyName(const CacheKey& key) {
    return cache_detail::DigestOf(key.product + '\n' + key.url);
}

std::unique_ptr<TileCache> TileCache::Open(const CacheSettings& settings, std::string& problem) {
    CacheSettings resolved = settings;
    if (resolved.folder.empty())
        resolved.folder = DefaultCacheFolder();
    std::error_code ec;
    resolved.folder = fs::absolute(resolved.folder, ec);
    if (resolved.maxBytes == 0)
        resolved.maxBytes = DefaultCap(resolved.folder);
    std::unique_ptr<TileCache> cache(new TileCache(std::move(resolved)));
    // The folder itself is the user's choice (a link to a larger disk is theirs to make); what
    // Kestrune makes inside it is never a link.
    if (auto failed = MakeOwnFolder(cache->m_settings.folder, true, true)) {
        problem = *failed;
        return nullptr;
    }
    const fs::perms rights = fs::status(cache->m_settings.folder, ec).permissions();
    cache->m_ownerOnly =
        (rights & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    for (const fs::path& folder : {cache->TilesFolder(), cache->DamagedFolder()})
        if (auto failed = MakeOwnFolder(folder, false, cache->m_ownerOnly)) {
            problem = *failed;
            return nullptr;
        }
    platform::File tag =
        platform::File::CreateNew((cache->m_settings.folder / "CACHEDIR.TAG").string());
    if (tag.IsOpen() && tag.WriteAll(kCacheTag, std::char_traits<char>::length(kCacheTag)))
        (void)tag.Close(); // a tag not written costs only a backup's time
    cache->CleanUp();
    return cache;
}

// What a killed fetch left: temporaries, bodies no record names (a body renamed in place just
// before the kill, or the one a new record replaced) and locks of keys that hold nothing. A key
// with one body and its record is looked at no further. Each key's leftovers are only touched
// under its lock, so another fetch's work in progress stays.
void TileCache::CleanUp() {
    struct Found {
        std::vector<fs::path> leftovers; // temporaries and bodies
        int bodies = 0;
        bool temporary = false, entry = false, lock = false;
    };
    std::map<std::string, Found> keys;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(TilesFolder(), ec)) {
        const std::string name = item.path().filename().string();
        if (name.size() > kKeyLength + 1 && name[0] == '.' && name.ends_with(".tmp")) {
            Found& found = keys[name.substr(1, kKeyLength)];
            found.leftovers.push_back(item.path());
            found.temporary = true;
        } else if (name.size() > kKeyLength && name.ends_with(".tile")) {
            Found& found = keys[name.substr(0, kKeyLength)];
            found.leftovers.push_back(item.path());
            ++found.bodies;
        } else if (name.size() == kKeyLength + 6 && name.ends_with(".entry")) {
            keys[name.substr(0, kKeyLength)].entry = true;
        } else if (name.size() == kKeyLength + 5 && name.ends_with(".lock")) {
            keys[name.substr(0, kKeyLength)].lock = true;
        }
    }
    for (auto& [key, found] : keys) {
        if (!found.temporary && found.entry && found.bodies == 1)
            continue;
        platform::FileLock lock;
        if (lock.TryTake((TilesFolder() / (key + ".lock")).string()) != platform::LockResult::Taken)
            continue;
        const auto record = cache_detail::ReadEntry((TilesFolder() / (key + ".entry")).string());
        for (const fs::path& path : found.leftovers)
            if (!record || path.filename() != record->data)
                platform::RemoveFile(path.string());
        if (!record && !found.entry)
            lock.RemoveAndRelease();
    }
}

CacheClaim TileCache::Claim(const CacheKey& key) {
    CacheClaim claim;
    claim.m_cache = this;
    claim.m_key = KeyName(key);
    claim.m_name = key;
    const fs::path tiles = TilesFolder();
    switch (claim.m_lock->TryTake((tiles / (claim.m_key + ".lock")).string())) {
    case platform::LockResult::Busy:
        claim.m_state = CacheClaim::State::Busy;
        return claim;
    case platform::LockResult::Failed:
        claim.m_state = CacheClaim::State::Failed;
        claim.m_problem = "cannot lock the cache's entry: " + platform::ErrorReason(errno);
        return claim;
    case platform::LockResult::Taken:
        break;
    }
    claim.m_state = CacheClaim::State::Missing;
    auto record = cache_detail::ReadEntry((tiles / (claim.m_key + ".entry")).string());
    // Another product and URL with the same short key is another tile: this entry is not it.
    if (!record || record->product != key.product || record->url != key.url)
        return claim;
    claim.m_record = std::move(*record);
    std::error_code ec;
    const fs::file_status body = fs::symlink_status(tiles / claim.m_record.data, ec);
    if (!fs::is_regular_file(body) || fs::file_size(tiles / claim.m_record.data, ec) !=
                                          static_cast<std::uintmax_t>(claim.m_record.size)) {
        claim.MoveAside("its size is not the one recorded");
        return claim;
    }
    const std::int64_t age = Now() - claim.m_record.checked;
    claim.m_state = age < static_cast<std::int64_t>(m_settings.freshDays) * 86400
                        ? CacheClaim::State::Fresh
                        : CacheClaim::State::Stale;
    return claim;
}

CacheInfo TileCache::Info() const {
    CacheInfo info;
    info.folder = m_settings.folder;
    info.cap = m_settings.maxBytes;
    for (const StoredEntry& entry : ReadEntries(TilesFolder())) {
        info.bytes += static_cast<std::uint64_t>(entry.record.size);
        ++info.tiles;
    }
    return info;
}

namespace {

// Removes one entry when no fetch holds it: true when it went.
bool RemoveEntry(const fs::path& tiles, const StoredEntry& entry) {
    platform::FileLock lock;
    if (lock.TryTake((tiles / (entry.key + ".lock")).string()) != platform::LockResult::Taken)
        return false;
    // The record first: a body without one is a leftover, never a tile.
    platform::RemoveFile((tiles / (entry.key + ".entry")).string());
    platform::RemoveFile((tiles / entry.record.data).string());
    lock.RemoveAndRelease();
    return true;
}

} // namespace

void TileCache::Evict() {
    std::vector<StoredEntry> entries = ReadEntries(TilesFolder());
    std::uint64_t total = 0;
    for (const StoredEntry& entry : entries)
        total += static_cast<std::uint64_t>(entry.record.size);
    std::sort(entries.begin(), entries.end(), [](const StoredEntry& a, const StoredEntry& b) {
        return a.record.used < b.record.used;
    });
    for (const StoredEntry& entry : entries) {
        if (total <= m_settings.maxBytes)
            return;
        if (RemoveEntry(TilesFolder(), entry))
            total -= static_cast<std::uint64_t>(entry.record.size);
    }
}

int TileCache::Empty() {
    int left = 0;
    for (const StoredEntry& entry : ReadEntries(TilesFolder()))
        if (!RemoveEntry(TilesFolder(), entry))
            ++left;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(DamagedFolder(), ec))
        platform::RemoveFile(item.path().string());
    CleanUp();
    return left;
}

} // namespace cache
