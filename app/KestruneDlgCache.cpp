/*
 * Turns the user's cache choices into settings for the tile cache and opens, trims, empties or
 * describes that cache. A choice held in the dialog's members wins over the stored setting, and an
 * empty folder or a cap of 0 means none was made. A fetch's request is copied into those members
 * first, because the settings are built from them and not from the request.
 */
#include "app/KestruneDlg.h"

#include "platform/Utf8Path.h"
#include "settings/SettingsStore.h"

#include <charconv>
#include <filesystem>

cache::CacheSettings CKestruneDlg::CacheSettingsOf() const {
    cache::CacheSettings settings;
    settings.folder = m_cacheFolder.empty()
                          ? settings::ReadSetting(m_regKey, settings::kCacheFolderName, m_directory)
                          : m_cacheFolder;
    settings.maxBytes = m_cacheMaxBytes;
    if (settings.maxBytes == 0) {
        // An unreadable stored cap is no cap of the user's: the default holds.
        const std::string cap =
            settings::ReadSetting(m_regKey, settings::kCacheSizeName, m_directory);
        // A cap that does not parse stays 0, which CacheSummary shows as the default cap for the
        // folder.
        settings.maxBytes = cache::ParseSize(cap).value_or(0);
    }
    const std::string days = settings::ReadSetting(m_regKey, settings::kCacheDaysName, m_directory);
    int stored = cache::DefaultFreshDays;
    const auto [end, error] = std::from_chars(days.data(), days.data() + days.size(), stored);
    // The whole text must be a number: "30" and "0" are taken, while "30d", "-1" and an empty
    // value give the default.
    settings.freshDays = error == std::errc() && end == days.data() + days.size() && stored >= 0
                             ? stored
                             : cache::DefaultFreshDays;
    settings.link = m_cacheHardLinks ? cache::LinkMode::Hard : cache::LinkMode::Copy;
    return settings;
}

void CKestruneDlg::TakeCacheChoice(const FetchRequest& request) {
    m_noCache = request.noCache;
    m_cacheFolder = request.cacheFolder;
    m_cacheMaxBytes = request.cacheMaxBytes;
    m_cacheHardLinks = request.cacheHardLinks;
}

std::unique_ptr<cache::TileCache> CKestruneDlg::OpenCacheFor(const FetchRequest& request,
                                                             std::string& problem) {
    TakeCacheChoice(request);
    if (m_noCache) {
        problem = "turned off";
        return nullptr;
    }
    return cache::TileCache::Open(CacheSettingsOf(), problem);
}

// RunFetch calls this just before the transfers and drops the cache after them. With the cache
// turned off, both the pointer and the problem text stay empty, so the fetch host has no problem
// to report.
void CKestruneDlg::OpenTileCache() {
    m_tileCache.reset();
    m_cacheProblem.clear();
    if (m_noCache)
        return;
    m_tileCache = cache::TileCache::Open(CacheSettingsOf(), m_cacheProblem);
    // A cap lowered since the last fetch holds from this one on.
    if (m_tileCache)
        m_tileCache->Evict();
}

std::string CKestruneDlg::CacheSummary(const std::string& folder, bool empty) {
    cache::CacheSettings settings = CacheSettingsOf();
    settings.folder = folder;
    // Looking is no reason to make the folder.
    std::error_code ec;
    // An error while looking counts as no folder, so nothing is opened or emptied.
    if (!std::filesystem::is_directory(platform::PathFromUtf8(folder) / "tiles", ec)) {
        const std::uint64_t cap =
            settings.maxBytes != 0 ? settings.maxBytes : cache::DefaultCap(settings.folder);
        return "No tile yet, at most " + cache::SizeText(cap);
    }
    std::string problem;
    const auto store = cache::TileCache::Open(settings, problem);
    if (!store)
        return "Cannot be used: " + problem;
    int inUse = 0;
    if (empty)
        inUse = store->Empty();
    // Read after emptying, so the figures cover only what is left.
    const cache::CacheInfo info = store->Info();
    std::string line = std::to_string(info.tiles) + (info.tiles == 1 ? " tile, " : " tiles, ") +
                       cache::SizeText(info.bytes) + " of at most " + cache::SizeText(info.cap);
    if (inUse > 0)
        line += " (" + std::to_string(inUse) + " in use by a fetch)";
    return line;
}
