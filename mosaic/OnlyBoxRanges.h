#pragma once
// A remote GeoTIFF read by ranged GETs of Kestrune's own, as a file GDAL opens: its size and
// first bytes come from the first range asked for, so that GDAL's opening costs no request of
// its own and no HEAD is ever sent (some servers refuse HEAD and answer ranged GETs). Small
// reads are served from chunks kept for the file; a block's read, and GDAL's reads of several
// blocks at once, become one GET per run of adjacent bytes. Each thread reads on a connection
// of its own, kept open between its requests; the whole downloads of its tiles take it too, so
// that a thread holds one connection at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace mosaic_detail {

class RangedFile {
public:
    // `head` holds the file's first bytes; `size` is its whole size. `keepGoing` returning
    // false stops a read within a moment.
    RangedFile(std::string url, std::int64_t size, std::string head,
               const std::function<bool()>& keepGoing);
    ~RangedFile();
    RangedFile(const RangedFile&) = delete;
    RangedFile& operator=(const RangedFile&) = delete;

    // The name GDAL opens it by, while the object lives.
    const std::string& Name() const { return m_name; }
    std::int64_t Size() const { return m_size; }
    // Body bytes received and requests made for it so far, by every thread.
    std::int64_t Bytes() const { return m_bytes; }
    int Requests() const { return m_requests; }
    // Why the last read failed ("" when none did).
    std::string LastError() const;

    // `size` bytes from `offset` (within the file) into `buffer`; false when they could not be
    // read.
    bool Read(std::int64_t offset, std::size_t size, void* buffer);
    // Several ranges, each run of adjacent ones in one request.
    bool ReadRanges(int count, void** buffers, const unsigned long long* offsets,
                    const std::size_t* sizes);

    // The name of the calling thread's connection, kept open between its requests (for Get's
    // first request of a file, so that its reads follow on the same connection).
    static const std::string& ConnectionOfThisThread();
    // Closes the calling thread's connection.
    static void EndThread();

private:
    bool Fetch(std::int64_t offset, std::size_t size, void* buffer);

    std::string m_url;
    std::int64_t m_size;
    std::string m_name;
    const std::function<bool()>& m_keepGoing;
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::string> m_chunks; // by chunk index, for small reads
    std::string m_lastError;
    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<int> m_requests{0};
};

} // namespace mosaic_detail
