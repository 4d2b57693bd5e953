/*
 * Buffers each stream's bytes on the calling side, queues them as blocks, and writes them to their
 * files on one thread in the order they were queued. Write fills a stream's pending buffer and
 * Hand moves it into the shared queue; Run writes it and keeps the emptied buffer for TakeBlock to
 * reuse. One mutex guards the queue and the streams' counts, and one condition variable serves
 * both a full queue and an empty one. A stream must be opened before its first Write, and must
 * outlive its queued blocks.
 */
#include "download/DiskWriter.h"

#include <cerrno>

namespace download {

DiskWriter::DiskWriter(std::size_t queueLimit, std::function<void()> drained)
    : m_queueLimit(queueLimit), m_drained(std::move(drained)), m_thread([this] { Run(); }) {
}

DiskWriter::~DiskWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Run returns only once the queue is empty, so blocks still queued are written before the join
    // ends; their streams and files must last until then.
    m_changed.notify_all();
    m_thread.join();
}

void DiskWriter::Open(WriterStream& stream, std::FILE* file,
                      std::function<void(const char*, std::size_t)> watch) {
    stream.m_file = file;
    stream.m_pending.clear();
    std::lock_guard lock(m_mutex);
    stream.m_watch = std::move(watch);
    stream.m_queued = 0;
    stream.m_error = 0;
    stream.m_flushed = false;
}

bool DiskWriter::Write(WriterStream& stream, const char* data, std::size_t size) {
    if (Error(stream) != 0)
        return false;
    if (stream.m_pending.capacity() == 0)
        TakeBlock(stream);
    // Input is never split, so a block can exceed BlockSize: 1,048,000 bytes pending plus 16,000
    // more go as one block of 1,064,000.
    stream.m_pending.insert(stream.m_pending.end(), data, data + size);
    if (stream.m_pending.size() >= BlockSize)
        Hand(stream, true);
    return true;
}

int DiskWriter::Finish(WriterStream& stream) {
    Flush(stream);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return stream.m_queued == 0; });
    return stream.m_error;
}

void DiskWriter::Flush(WriterStream& stream) {
    if (!stream.m_pending.empty()) {
        Hand(stream, false); // the block goes with its buffer
        return;
    }
    std::lock_guard lock(m_mutex);
    if (stream.m_pending.capacity() != 0) {
        m_spare.push_back(std::move(stream.m_pending));
        stream.m_pending = {};
    }
    // With nothing pending there is no last block to carry the flag. If earlier blocks are still
    // queued, the last of them reports the drain; if none are, no callback comes and only Drained
    // tells.
    stream.m_flushed = true;
}

bool DiskWriter::Drained(WriterStream& stream) {
    std::lock_guard lock(m_mutex);
    return stream.m_queued == 0;
}

int DiskWriter::Error(WriterStream& stream) {
    return stream.m_error.load(std::memory_order_acquire);
}

void DiskWriter::TakeBlock(WriterStream& stream) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            stream.m_pending = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    stream.m_pending.reserve(BlockSize);
}

void DiskWriter::Hand(WriterStream& stream, bool more) {
    std::vector<char> bytes;
    bytes.swap(stream.m_pending);
    const std::size_t size = bytes.size();
    std::unique_lock lock(m_mutex);
    // A block larger than the whole queue still goes, alone.
    m_changed.wait(lock,
                   [&] { return m_queuedBytes == 0 || m_queuedBytes + size <= m_queueLimit; });
    m_blocks.push_back(Block{&stream, std::move(bytes)});
    m_queuedBytes += size;
    ++stream.m_queued;
    // Said with the block, so that the thread, however soon it writes it, knows it is the last.
    stream.m_flushed = !more;
    lock.unlock();
    m_changed.notify_all();
    if (more)
        TakeBlock(stream);
}

void DiskWriter::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_blocks.empty(); });
        if (m_blocks.empty())
            return; // stopping, and nothing left to write
        Block block = std::move(m_blocks.front());
        m_blocks.pop_front();
        WriterStream& stream = *block.stream;
        const bool failed = stream.m_error != 0;
        // The pointer stays valid without the lock because this block still counts in m_queued,
        // and a stream in use is not reopened.
        const auto* watch = stream.m_watch ? &stream.m_watch : nullptr;
        lock.unlock();
        int error = 0;
        // After a failed write the rest of the stream is dropped: the download is no tile.
        if (!failed && std::fwrite(block.bytes.data(), 1, block.bytes.size(), stream.m_file) !=
                           block.bytes.size())
            error = errno != 0 ? errno : EIO;
        if (!failed && error == 0 && watch)
            (*watch)(block.bytes.data(), block.bytes.size());
        lock.lock();
        if (error != 0 && stream.m_error == 0)
            stream.m_error = error;
        // Subtracted only after the write, so the block being written still counts against the
        // limit, and before clear, which would make the size 0.
        m_queuedBytes -= block.bytes.size();
        --stream.m_queued;
        const bool drained = stream.m_queued == 0 && stream.m_flushed;
        block.bytes.clear();
        m_spare.push_back(std::move(block.bytes));
        m_changed.notify_all();
        if (drained && m_drained) {
            // The callback runs unlocked, so it may call back into the writer without deadlocking.
            lock.unlock();
            m_drained();
            lock.lock();
        }
    }
}

} // namespace download
