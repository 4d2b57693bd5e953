#pragma once
// The raster of the box's reads of whole tiles through the shared tile cache: a whole tile the
// cache holds is taken from there (after one conditional request through the judge when it is
// old: a 304 keeps it), and a whole tile that had to be downloaded anyway becomes the cache's
// once it proved to be a raster. Byte ranges are never kept: they are no tile. Several threads
// call at once.

#include "cache/TileCache.h"
#include "download/RangeReads.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace download {

class CachedRangeReads {
public:
    // Reads through `reads` what the cache `store` cannot give.
    CachedRangeReads(RangeReads& reads, std::unique_ptr<cache::TileCache> store);
    ~CachedRangeReads();
    CachedRangeReads(const CachedRangeReads&) = delete;
    CachedRangeReads& operator=(const CachedRangeReads&) = delete;

    // As RangeReads::ToFile; a whole tile asked for (whole, or its first bytes) may come from the
    // cache (fromCache). The entry of a whole tile downloaded stays held until Keep or the end.
    RangeAnswer ToFile(const RangeRequest& request, const std::filesystem::path& file);
    // The whole file ToFile last brought for `url` made the tile's cells: the cache keeps it.
    void Keep(const std::string& url);
    // What kept the cache from giving or keeping the tile of `url`; empty when nothing did.
    std::string ProblemOf(const std::string& url) const;

private:
    RangeAnswer Downloaded(cache::CacheClaim claim, const RangeRequest& request,
                           const std::filesystem::path& file, RangeAnswer answer);
    void Note(const std::string& url, const std::string& problem);

    struct Download {
        cache::CacheClaim claim;
        std::filesystem::path file;
        cache::Validator validator;
    };

    RangeReads& m_reads;
    std::unique_ptr<cache::TileCache> m_store;
    mutable std::mutex m_mutex;
    std::map<std::string, Download> m_downloads;   // by URL, waiting for Keep
    std::map<std::string, std::string> m_problems; // by URL, the first
};

} // namespace download
