#pragma once
// The tile cache every project of a machine shares: each tile's body as it came from its
// source, keyed by product and source URL and stamped with the server's validator, so a tile
// crosses the network once whatever the project. One folder (the user's cache folder's
// "kestrune", or one named), many processes: every entry is used under a lock the kernel holds
// and ends with its holder, entries appear in one rename (nothing half-written is ever taken for
// a tile), each records its size and digest and is checked against them on every use, and
// nothing in the folder is ever written through a link.

#include "platform/FileLock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cache {

// What names a tile in the cache: its product ("ned1") and the URL it came from.
struct CacheKey {
    std::string product;
    std::string url;
};

// What the server said names this version of the file; either may be empty.
struct Validator {
    std::string etag;
    std::string lastModified;
    bool Empty() const { return etag.empty() && lastModified.empty(); }
};

// How a tile kept as it came reaches a project: a copy (sharing the cache's blocks where the
// file system can), or a hard link (--cache-link hard), which makes the cached file read-only so
// that editing the project's file in place can never change it under another project.
enum class LinkMode { Copy, Hard };

// What the project does with what the cache puts there: keeps it as its tile (Copernicus, a
// coverage answer), or only reads it once and removes it (an archive unpacked, a GeoTIFF
// converted): such a file may share the cache's file itself wherever a hard link can.
enum class Use { Kept, ReadOnce };

struct CacheSettings {
    std::filesystem::path folder; // empty: DefaultCacheFolder()
    std::uint64_t maxBytes = 0;   // 0: DefaultCap(folder)
    int freshDays = 30;           // used as is for this long, then confirmed by the server
    LinkMode link = LinkMode::Copy;
};

inline constexpr int DefaultFreshDays = 30;

// $XDG_CACHE_HOME/kestrune (~/.cache/kestrune), %LOCALAPPDATA%\kestrune on Windows.
std::filesystem::path DefaultCacheFolder();
// 20 GB or a tenth of the disk `folder` lies on (or would), whichever is smaller.
std::uint64_t DefaultCap(const std::filesystem::path& folder);
// "20G", "500 MB", "1.5T", "4096" (bytes); powers of 1000, as disks are sold. nullopt when it
// is none of these.
std::optional<std::uint64_t> ParseSize(std::string_view text);
// "1.2 GB", "850 MB", "12 kB", "3 bytes".
std::string SizeText(std::uint64_t bytes);

struct CacheInfo {
    std::filesystem::path folder;
    std::uint64_t bytes = 0; // of the tiles held
    int tiles = 0;
    std::uint64_t cap = 0;
};

// One entry as its record says.
struct EntryRecord {
    std::string product;
    std::string url;
    Validator validator;
    std::int64_t size = 0;
    std::string digest;       // of the body: 32 lower-case hex digits (XXH3, 128 bits)
    std::int64_t checked = 0; // seconds since 1970: fetched, or last confirmed by the server
    std::int64_t used = 0;    // milliseconds since 1970: last put into a project, or kept
    std::string data;         // the body's file name in the store
};

class TileCache;

// One tile's entry, held under the kernel's lock from the look-up until the fetch is done with
// it: no other process reads, fills or evicts it meanwhile. A fetch that finds it Busy waits and
// asks again; it then finds what the holder left (usually the tile, fetched once).
class CacheClaim {
public:
    enum class State {
        Busy,    // another fetch holds it: nothing is held
        Fresh,   // a tile to use as is
        Stale,   // a tile older than the freshness period: ask the server first (Record())
        Missing, // no tile (or a damaged one, moved aside): fetch it, then Stage and Publish
        Failed,  // the store cannot be used for it (Problem() says why): fetch around it
    };

    CacheClaim() = default;
    ~CacheClaim();
    CacheClaim(CacheClaim&&) noexcept;
    CacheClaim& operator=(CacheClaim&&) noexcept;

    State GetState() const { return m_state; }
    bool Held() const { return m_lock && m_lock->Held(); }
    const EntryRecord& Record() const { return m_record; }
    const std::string& Problem() const { return m_problem; }

    // Puts the cached tile at `destination`, which must not exist, after checking its size and
    // digest. A damaged entry is moved aside and the claim becomes Missing. Returns why the tile
    // is not there, nullopt when it is.
    [[nodiscard]] std::optional<std::string> Deliver(const std::string& destination, Use use);
    // The server confirmed the stale entry (304): it is fresh from now on.
    [[nodiscard]] std::optional<std::string> Confirm();
    // Brings the finished download `download` (with the validator it came with) into the store
    // under a temporary name, with its digest; Publish makes it the entry once the tile has
    // been prepared from it. A tile larger than the cap, or with no validator to confirm it
    // by, is not kept (nullopt all the same: nothing went wrong).
    [[nodiscard]] std::optional<std::string> Stage(const std::string& download, Use use,
                                                   const Validator& validator);
    // Makes the staged body the entry, in one rename, then evicts the least recently used
    // entries over the cap (none in use).
    [[nodiscard]] std::optional<std::string> Publish();
    // Drops what was staged and lets the entry go.
    void Release();

private:
    friend class TileCache;
    void MoveAside(const std::string& why);
    void DropStaged();

    TileCache* m_cache = nullptr;
    State m_state = State::Failed;
    std::string m_key;
    CacheKey m_name;
    EntryRecord m_record;
    std::string m_problem;
    std::unique_ptr<platform::FileLock> m_lock = std::make_unique<platform::FileLock>();
    std::string m_staged; // the staged body's path, empty when none
    EntryRecord m_stagedRecord;
};

class TileCache {
public:
    // Opens the store in settings.folder, making it (readable by the user alone) when missing,
    // and removes what a killed fetch left half-written. Null, with `problem` saying why, when
    // it cannot be used.
    static std::unique_ptr<TileCache> Open(const CacheSettings& settings, std::string& problem);
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Takes the entry of `key` (without waiting) and says what it holds.
    CacheClaim Claim(const CacheKey& key);

    CacheInfo Info() const;
    // Removes every entry no fetch is using; returns how many are left (in use).
    int Empty();
    // Removes the least recently used entries no fetch is using until the store is within its
    // cap (or nothing more can go).
    void Evict();

    const CacheSettings& Settings() const { return m_settings; }
    // Whether what the cache writes is readable by the user alone: so in a folder of the user's
    // own (the default one, made readable by the user alone); in a folder made for others too (a
    // team's, which lets its group in), as the umask lets.
    bool OwnerOnly() const { return m_ownerOnly; }
    std::filesystem::path TilesFolder() const { return m_settings.folder / "tiles"; }
    std::filesystem::path DamagedFolder() const { return m_settings.folder / "damaged"; }

    // The store's name of a key: the 32 hex digits of the digest of product and URL.
    static std::string KeyName(const CacheKey& key);

private:
    explicit TileCache(CacheSettings settings) : m_settings(std::move(settings)) {}
    void CleanUp();

    CacheSettings m_settings;
    bool m_ownerOnly = true;
};

} // namespace cache
