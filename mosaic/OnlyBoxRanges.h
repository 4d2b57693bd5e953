#pragma once
// A remote GeoTIFF read by byte ranges from a RangeSource, as a file GDAL opens: its size,
// version and first bytes come from the first range asked for, so that GDAL's opening costs no
// request of its own and no HEAD is ever sent (some servers refuse HEAD and answer ranged GETs).
// Small reads are served from chunks kept for the file; a block's read, and GDAL's reads of
// several blocks at once, become one request per run of adjacent bytes. Every range names the
// version the first bytes came of, so the cells of one file never mix two versions of it.

#include "mosaic/RangeSource.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace mosaic_detail {

class RangedFile {
public:
    // `file` names the file, its whole size and its version (validator); `head` holds its
    // first bytes.
    RangedFile(mosaic::RangeSource& source, mosaic::RemoteRequest file, std::string head);
    ~RangedFile();
    RangedFile(const RangedFile&) = delete;
    RangedFile& operator=(const RangedFile&) = delete;

    // The name GDAL opens it by, while the object lives.
    const std::string& Name() const { return m_name; }
    std::int64_t Size() const { return m_file.fileSize; }
    // Body bytes received and requests made for it so far, by every thread.
    std::int64_t Bytes() const { return m_bytes; }
    int Requests() const { return m_requests; }
    // Why the last read failed ("" when none did), and whether it found another version of the
    // file on the server.
    std::string LastError() const;
    bool VersionChanged() const { return m_versionChanged; }

    // `size` bytes from `offset` (within the file) into `buffer`; false when they could not be
    // read.
    bool Read(std::int64_t offset, std::size_t size, void* buffer);
    // Several ranges, each run of adjacent ones in one request.
    bool ReadRanges(int count, void** buffers, const unsigned long long* offsets,
                    const std::size_t* sizes);

private:
    bool Fetch(std::int64_t offset, std::size_t size, void* buffer);

    mosaic::RangeSource& m_source;
    const mosaic::RemoteRequest m_file;
    std::string m_name;
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::string> m_chunks; // by chunk index, for small reads
    std::string m_lastError;
    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_versionChanged{false};
};

} // namespace mosaic_detail
