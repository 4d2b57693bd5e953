#pragma once
// Writes the bodies of a fetch's downloads on a thread of its own, so that the one network
// thread only receives and decrypts. The libcurl callbacks still run on the UI thread: they
// hand their bytes over in blocks of about a megabyte, behind a bounded queue, and the writer
// thread puts them into each download's stream in order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace download {

class DiskWriter;

// One download's stream as the writer sees it. Written to by one transfer at a time.
class WriterStream {
public:
    WriterStream() = default;
    WriterStream(const WriterStream&) = delete;
    WriterStream& operator=(const WriterStream&) = delete;

    // Bytes of buffer the stream holds; none between its Finish and its next Write, so a
    // finished download keeps no block however many tiles the fetch has.
    std::size_t HeldBytes() const { return m_pending.capacity(); }

private:
    friend class DiskWriter;
    std::FILE* m_file = nullptr;
    std::vector<char> m_pending; // bytes not yet handed to the thread (UI thread only)
    int m_queued = 0;            // blocks handed over and not yet written (under the mutex)
    // errno of the first failed write: set under the mutex, read by every Write without it
    std::atomic<int> m_error{0};
    bool m_flushed = false; // no more bytes come: its last block tells (under the mutex)
    // Shown each block on the writer thread right after it went into the file, in order.
    std::function<void(const char*, std::size_t)> m_watch;
};

class DiskWriter {
public:
    // Blocks of this size go to the thread; at most `queueLimit` bytes wait there at once, so
    // a disk slower than the network holds the transfers back instead of filling the memory.
    // Every block once queued is kept for reuse, so the limit is also what a fetch's bodies
    // cost at most: 8 MiB (about 9 ms of the fastest link) absorbs the writer's pauses on a
    // busy machine as well as 32 MiB did, for a quarter of the memory.
    static constexpr std::size_t BlockSize = 1 << 20;
    static constexpr std::size_t DefaultQueueLimit = 8 << 20;

    // `drained`, when given, is called on the writer thread when the last block of a flushed
    // stream is written, so that whoever waits for it can be woken.
    explicit DiskWriter(std::size_t queueLimit = DefaultQueueLimit,
                        std::function<void()> drained = {});
    ~DiskWriter();
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;

    // Starts writing into `file` through `stream` (which must not be in use). `watch`, when
    // given, is shown every block on the writer thread once it is in the file, in the file's
    // order (a check that reads the body as it is written).
    void Open(WriterStream& stream, std::FILE* file,
              std::function<void(const char*, std::size_t)> watch = {});
    // Takes `size` bytes for the stream; false, with nothing taken, once a write of the stream
    // has failed (`Error` says why). Waits while the queue is full.
    [[nodiscard]] bool Write(WriterStream& stream, const char* data, std::size_t size);
    // Hands over what is pending and waits until every block of the stream is in its file;
    // the stream's buffer goes back to the writer. Returns the errno of the first failed
    // write, 0 when all went in. The file stays open.
    [[nodiscard]] int Finish(WriterStream& stream);
    // The first half of Finish, without the wait: hands over what is pending and gives the
    // buffer back; `Drained` then tells when every block of the stream is in its file.
    void Flush(WriterStream& stream);
    [[nodiscard]] bool Drained(WriterStream& stream);
    // The errno of the stream's first failed write so far, 0 when none failed.
    int Error(WriterStream& stream);

private:
    struct Block {
        WriterStream* stream;
        std::vector<char> bytes;
    };
    // Queues the stream's pending bytes; with `more`, the stream takes a written block for
    // what follows, without, they are its last.
    void Hand(WriterStream& stream, bool more);
    // A block for the stream's next bytes: a written one when there is one.
    void TakeBlock(WriterStream& stream);
    void Run();

    const std::size_t m_queueLimit;
    const std::function<void()> m_drained;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_blocks;
    // Written blocks, kept for the next ones: a fresh megabyte would be faulted in and zeroed
    // page by page on the network thread. At most as many as were ever queued or pending at
    // once, so bounded by the queue and the transfers, not by the tiles.
    std::vector<std::vector<char>> m_spare;
    std::size_t m_queuedBytes = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace download
