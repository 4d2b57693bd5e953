/*
 * Lets GDAL open a remote file by name and turns its reads into range requests. A RangedFile
 * enters itself in a table under a name of its own; GDAL's callbacks look that name up on opening
 * and pass reads on to Read or ReadRanges, which get what they lack through Fetch. Openings of one
 * name share its chunks, counters and last error, each with its own position. One mutex guards the
 * table and another the chunks and error, and neither is held during a request, so threads can
 * wait on the network side by side.
 */
#include "mosaic/OnlyBoxRanges.h"

#include <cpl_vsi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace mosaic_detail {

namespace {

constexpr const char* Prefix = "/vsikestrune_ranges/";
// Small reads (a header's, an offset table's) take whole chunks of this size, kept.
constexpr std::int64_t ChunkSize = 16384;
// Ranges this close together are asked for in one request, the bytes between thrown away.
constexpr unsigned long long MergeGap = 16384;

std::mutex g_filesMutex;
std::map<std::string, RangedFile*> g_files; // by name after the prefix, as GDAL passes it
// Counts up and is never set back, so that files alive at once have different names.
std::atomic<int> g_nextName{0};

RangedFile* Find(const char* name) {
    const std::lock_guard<std::mutex> lock(g_filesMutex);
    const auto it = g_files.find(name);
    return it == g_files.end() ? nullptr : it->second;
}

// One opening of a file. The pointer is not owned: the RangedFile must outlive its handles.
struct Handle {
    RangedFile* file;
    std::uint64_t offset = 0;
    bool eof = false;
};

int Stat(void*, const char* name, VSIStatBufL* stat, int) {
    const RangedFile* file = Find(name);
    if (!file)
        return -1;
    std::memset(stat, 0, sizeof *stat);
    stat->st_size = static_cast<decltype(stat->st_size)>(file->Size());
    stat->st_mode = S_IFREG;
    return 0;
}

void* Open(void*, const char* name, const char* access) {
    RangedFile* file = Find(name);
    // Reading modes pass, such as "rb"; "r+b" and "wb" get no handle.
    if (!file || !access || access[0] != 'r' || std::strchr(access, '+') ||
        std::strchr(access, 'w'))
        return nullptr;
    return new Handle{file};
}

vsi_l_offset Tell(void* handle) {
    return static_cast<Handle*>(handle)->offset;
}

int Seek(void* handle, vsi_l_offset offset, int whence) {
    auto* h = static_cast<Handle*>(handle);
    if (whence == SEEK_SET)
        h->offset = offset;
    else if (whence == SEEK_CUR)
        h->offset += offset;
    else if (whence == SEEK_END)
        h->offset = static_cast<std::uint64_t>(h->file->Size()) + offset;
    else
        return -1;
    h->eof = false;
    return 0;
}

size_t Read(void* handle, void* buffer, size_t size, size_t count) {
    auto* h = static_cast<Handle*>(handle);
    if (size == 0 || count == 0)
        return 0;
    const auto fileSize = static_cast<std::uint64_t>(h->file->Size());
    const std::uint64_t wanted = static_cast<std::uint64_t>(size) * count;
    // For 5 items of 4 bytes at offset 90 of a 100-byte file, 20 bytes are wanted and 10
    // available: eof is set, the offset moves to 100 and 2 whole items are returned.
    const std::uint64_t available = h->offset >= fileSize ? 0 : fileSize - h->offset;
    const std::uint64_t length = std::min(wanted, available);
    if (length < wanted)
        h->eof = true;
    if (length == 0)
        return 0;
    // On failure the offset stays where it was.
    if (!h->file->Read(static_cast<std::int64_t>(h->offset), static_cast<std::size_t>(length),
                       buffer))
        return 0;
    h->offset += length;
    return static_cast<size_t>(length / size);
}

int ReadMultiRange(void* handle, int count, void** buffers, const vsi_l_offset* offsets,
                   const size_t* sizes) {
    return static_cast<Handle*>(handle)->file->ReadRanges(count, buffers, offsets, sizes) ? 0 : -1;
}

int Eof(void* handle) {
    return static_cast<Handle*>(handle)->eof ? 1 : 0;
}

int Close(void* handle) {
    delete static_cast<Handle*>(handle);
    return 0;
}

// Installed once: GDAL keeps its handlers for the life of the process.
void InstallHandler() {
    // C++ runs a local static's initialiser once even when several threads arrive together, so
    // tiles begun side by side do not install the handler twice.
    static const bool installed = [] {
        VSIFilesystemPluginCallbacksStruct* callbacks = VSIAllocFilesystemPluginCallbacksStruct();
        callbacks->stat = Stat;
        callbacks->open = Open;
        callbacks->tell = Tell;
        callbacks->seek = Seek;
        callbacks->read = Read;
        callbacks->read_multi_range = ReadMultiRange;
        callbacks->eof = Eof;
        callbacks->close = Close;
        const bool done = VSIInstallPluginHandler(Prefix, callbacks) == 0;
        VSIFreeFilesystemPluginCallbacksStruct(callbacks);
        return done;
    }();
    (void)installed;
}

} // namespace

RangedFile::RangedFile(mosaic::RangeSource& source, mosaic::RemoteRequest file, std::string head)
    : m_source(source), m_file(std::move(file)),
      m_name(Prefix + std::to_string(g_nextName++) + "/tile.tif") {
    InstallHandler();
    // The head in whole chunks only, unless it is the whole file: a part chunk would be taken
    // for all of one.
    const bool wholeFile = static_cast<std::int64_t>(head.size()) >= m_file.fileSize;
    // Of a 20000-byte head of a longer file, chunk 0 is kept and the remaining 3616 bytes are
    // dropped. No lock is needed, as no other thread can find the object yet.
    for (std::size_t at = 0; at < head.size(); at += ChunkSize)
        if (wholeFile || at + ChunkSize <= head.size())
            m_chunks[static_cast<std::int64_t>(at) / ChunkSize] = head.substr(at, ChunkSize);
    const std::lock_guard<std::mutex> lock(g_filesMutex);
    // Entered last, so that whoever finds the file by name finds its chunks in place.
    g_files[m_name.substr(std::strlen(Prefix))] = this;
}

// From here on the name opens nothing, but handles still open would point to a dead object, so
// datasets on it must be closed first.
RangedFile::~RangedFile() {
    const std::lock_guard<std::mutex> lock(g_filesMutex);
    g_files.erase(m_name.substr(std::strlen(Prefix)));
}

std::string RangedFile::LastError() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

bool RangedFile::Fetch(std::int64_t offset, std::size_t size, void* buffer) {
    mosaic::RemoteRequest range = m_file;
    range.first = offset;
    // The last byte is inclusive: 100 bytes from 16384 end at 16483.
    range.last = offset + static_cast<std::int64_t>(size) - 1;
    const mosaic::RemoteAnswer got = m_source.ToBuffer(range, buffer);
    // Counted before the result is looked at, so that failed requests show in the totals too.
    m_bytes += got.bytes;
    m_requests += got.requests;
    if (got.result == mosaic::RemoteAnswer::Result::Received)
        return true;
    // Never cleared: one such answer marks the object for the rest of its life.
    if (got.result == mosaic::RemoteAnswer::Result::VersionChanged)
        m_versionChanged = true;
    // Taken here, so a caller must not hold m_mutex when it calls Fetch.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lastError = got.reason;
    return false;
}

bool RangedFile::Read(std::int64_t offset, std::size_t size, void* buffer) {
    // Large reads go straight to the source and are not kept.
    if (static_cast<std::int64_t>(size) >= ChunkSize)
        return Fetch(offset, size, buffer);
    const std::int64_t first = offset / ChunkSize;
    // 1000 bytes from 16000 end at byte 16999 and so need chunks 0 and 1.
    const std::int64_t last = (offset + static_cast<std::int64_t>(size) - 1) / ChunkSize;
    std::vector<std::string> chunks;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (std::int64_t c = first; c <= last; ++c) {
            const auto it = m_chunks.find(c);
            // Stops at the first gap, so that `chunks` stays contiguous; a later chunk already
            // kept is fetched again with the missing ones.
            if (it == m_chunks.end())
                break;
            chunks.push_back(it->second);
        }
    }
    if (static_cast<std::int64_t>(chunks.size()) < last - first + 1) {
        // The chunks missing, in one request.
        const std::int64_t from = (first + static_cast<std::int64_t>(chunks.size())) * ChunkSize;
        // The file's last chunk may be short: in a file of 40000 bytes, chunk 2 ends after 7232.
        const std::int64_t to = std::min(m_file.fileSize, (last + 1) * ChunkSize);
        std::string fetched(static_cast<std::size_t>(to - from), '\0');
        if (!Fetch(from, fetched.size(), fetched.data()))
            return false;
        // Two threads missing the same chunk may both fetch it; the later one replaces the entry.
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(fetched.size()); at += ChunkSize) {
            std::string chunk = fetched.substr(static_cast<std::size_t>(at), ChunkSize);
            chunks.push_back(chunk);
            m_chunks[(from + at) / ChunkSize] = std::move(chunk);
        }
    }
    std::string joined;
    for (const std::string& chunk : chunks)
        joined += chunk;
    // For offset 20000 the first chunk is 1, so 3616 bytes are skipped.
    const auto skip = static_cast<std::size_t>(offset - first * ChunkSize);
    if (joined.size() < skip + size)
        return false;
    std::memcpy(buffer, joined.data() + skip, size);
    return true;
}

bool RangedFile::ReadRanges(int count, void** buffers, const unsigned long long* offsets,
                            const std::size_t* sizes) {
    std::vector<int> order(static_cast<std::size_t>(std::max(0, count)));
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted, not the ranges, so each range still finds its own buffer and size.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return offsets[a] < offsets[b]; });
    for (std::size_t i = 0; i < order.size();) {
        // A run of ranges close enough to share a request.
        const unsigned long long start = offsets[order[i]];
        unsigned long long end = start + sizes[order[i]];
        std::size_t j = i + 1;
        // With ranges at 0, 5000 and 40000 of 1000 bytes each, the second joins the first (5000 is
        // within 1000 + 16384) and the third starts a new run.
        while (j < order.size() && offsets[order[j]] <= end + MergeGap) {
            // The maximum matters when a range lies inside an earlier, longer one.
            end = std::max(end, offsets[order[j]] + sizes[order[j]]);
            ++j;
        }
        // A range on its own goes through Read, so a small one can be served from the chunks.
        if (j == i + 1) {
            if (!Read(static_cast<std::int64_t>(start), sizes[order[i]], buffers[order[i]]))
                return false;
        } else {
            // Holds the gaps as well, so each range is found at its distance from `start`.
            std::vector<char> run(static_cast<std::size_t>(end - start));
            if (!Fetch(static_cast<std::int64_t>(start), run.size(), run.data()))
                return false;
            for (std::size_t k = i; k < j; ++k)
                std::memcpy(buffers[order[k]], run.data() + (offsets[order[k]] - start),
                            sizes[order[k]]);
        }
        i = j;
    }
    return true;
}

} // namespace mosaic_detail
