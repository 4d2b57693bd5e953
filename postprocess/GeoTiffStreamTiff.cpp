// The check as the bytes arrive, in a build that reads TIFF directories with libtiff: the
// directories are read from the head of the file through libtiff's client interface, then each
// DEFLATE block, once its bytes are all in, goes to a few threads of the check's own that
// inflate it with BlockInflater: one thread alone inflates more slowly than a fast link brings
// the bytes. Only the blocks not inflated yet are kept meanwhile, never the file.

#include "postprocess/GeoTiffStream.h"

#include "postprocess/BlockInflater.h"
#include "postprocess/CopernicusTiff.h"
#include "postprocess/GeoTiffBlocks.h"
#include "postprocess/TiffFile.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace postprocess {

namespace {

using postprocess_detail::BlockInflater;
using postprocess_detail::DeflateImage;
using postprocess_detail::StoredBlock;

// How much of the file's head is read for its directories. A tile's directories and maps of
// blocks come first and take a few kilobytes; a file whose do not is left to the worker.
constexpr std::size_t HeadBytes = 256 << 10;

constexpr std::size_t NoBlock = static_cast<std::size_t>(-1);

// libtiff's view of the head of a file of `total` bytes: a read past what has come is noted.
struct Head {
    const std::vector<unsigned char>& bytes;
    std::uint64_t total;
    std::uint64_t at = 0;
    bool pastHead = false;
};

tmsize_t ReadHead(thandle_t handle, void* buffer, tmsize_t size) {
    Head& head = *static_cast<Head*>(handle);
    if (size < 0)
        return -1;
    const std::uint64_t have = head.bytes.size();
    const std::uint64_t wanted = static_cast<std::uint64_t>(size);
    const std::uint64_t given = head.at >= have ? 0 : std::min(wanted, have - head.at);
    if (given < wanted && have < head.total)
        head.pastHead = true;
    if (given > 0)
        std::memcpy(buffer, head.bytes.data() + head.at, static_cast<std::size_t>(given));
    head.at += given;
    return static_cast<tmsize_t>(given);
}

toff_t SeekHead(thandle_t handle, toff_t offset, int whence) {
    Head& head = *static_cast<Head*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? head.at : whence == SEEK_END ? head.total : 0;
    head.at = base + offset;
    return head.at;
}

toff_t SizeOfFile(thandle_t handle) {
    return static_cast<Head*>(handle)->total;
}

// The threads that inflate the blocks whose bytes are all in, as they come.
class InflatePool {
public:
    InflatePool() = default;
    InflatePool(const InflatePool&) = delete;
    InflatePool& operator=(const InflatePool&) = delete;
    ~InflatePool() {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.clear();
        }
        Finish();
    }

    // Inflates `packed`, the bytes of `block`, the verdict's block `index`.
    void Add(std::size_t index, const StoredBlock& block, std::vector<unsigned char> packed) {
        if (!m_started)
            Start();
        if (m_threads.empty()) { // no thread could be started: inflated here
            Inflate(m_inflater, {index, &block, std::move(packed)});
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back({index, &block, std::move(packed)});
        }
        m_changed.notify_one();
    }

    // Waits for every block added; false when one could not be inflated for want of memory.
    bool Finish() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        return !m_failed;
    }

    // The first damaged block, in the verdict's order; read after Finish.
    std::size_t Damaged() const { return m_damaged; }

private:
    struct Task {
        std::size_t index;
        const StoredBlock* block;
        std::vector<unsigned char> packed;
    };

    void Start() {
        m_started = true;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // The network and the writer keep a core each.
        const unsigned wanted = std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 4u);
        try {
            m_threads.reserve(wanted);
            for (unsigned i = 0; i < wanted; ++i)
                m_threads.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            // Fewer threads take the blocks; with none Add inflates them itself.
        }
    }

    void Inflate(BlockInflater& inflater, const Task& task) {
        const std::optional<std::size_t> unpacked =
            inflater.InflatedSize(task.packed.data(), task.packed.size(), task.block->whole);
        if (!unpacked || *unpacked < task.block->least) {
            std::lock_guard lock(m_mutex);
            m_damaged = std::min(m_damaged, task.index);
        }
    }

    void Run() {
        try {
            BlockInflater inflater;
            std::unique_lock lock(m_mutex);
            for (;;) {
                m_changed.wait(lock, [this] { return m_closing || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                Task task = std::move(m_tasks.front());
                m_tasks.pop_front();
                lock.unlock();
                Inflate(inflater, task);
                lock.lock();
            }
        } catch (const std::exception&) {
            std::lock_guard lock(m_mutex);
            m_failed = true;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    bool m_started = false;
    bool m_closing = false;
    bool m_failed = false;
    std::size_t m_damaged = NoBlock;
    std::vector<std::thread> m_threads;
    BlockInflater m_inflater; // for when no thread could be started
};

} // namespace

struct GeoTiffStreamCheck::State {
    enum class Phase { Head, Blocks, Undecided };

    std::uint64_t total = 0;
    std::uint64_t fed = 0;
    Phase phase = Phase::Head;
    // Head: the file from its first byte. Blocks: the bytes from `kept` on, where the next
    // block to inflate begins (or, before it, where the next byte fed goes).
    std::vector<unsigned char> bytes;
    std::uint64_t kept = 0;
    std::vector<DeflateImage> images;
    std::vector<const StoredBlock*> blocks;   // in the verdict's order: image by image
    std::vector<const DeflateImage*> imageOf; // the image of each
    std::vector<std::size_t> byOffset;        // indices into `blocks`, as they lie in the file
    std::size_t next = 0;                     // in byOffset: the first not inflated yet
    std::size_t damaged = NoBlock;            // the first damaged, in the verdict's order
    InflatePool pool;

    void NoteDamaged(std::size_t index) { damaged = std::min(damaged, index); }

    void ReadDirectories();
    void InflateWhatHasCome();
    void Take(const unsigned char* data, std::size_t size);
};

void GeoTiffStreamCheck::State::ReadDirectories() {
    // libtiff keeps one chain of tag declarations for the process; every open waits for ours.
    postprocess_detail::DeclareGeoTiffTags();
    Head head{bytes, total};
    int errors = 0;
    postprocess_detail::TiffPtr tiff = postprocess_detail::OpenTiffQuietly(
        "download", &head, ReadHead, SeekHead, SizeOfFile, &errors);
    if (!tiff) {
        phase = Phase::Undecided;
        return;
    }
    postprocess_detail::ImageWalk walk =
        postprocess_detail::WalkImages(tiff.get(), total, errors, false);
    tiff.reset();
    if (head.pastHead || errors != 0 || walk.problem || walk.othersSkipped) {
        phase = Phase::Undecided;
        return;
    }
    images = std::move(walk.deflated);
    for (const DeflateImage& image : images) {
        for (const StoredBlock& block : image.blocks) {
            blocks.push_back(&block);
            imageOf.push_back(&image);
        }
    }
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (blocks[index]->offset == 0 || blocks[index]->size == 0)
            NoteDamaged(index); // no bytes to inflate: the file's check finds it so
        else
            byOffset.push_back(index);
    }
    std::stable_sort(byOffset.begin(), byOffset.end(), [this](std::size_t a, std::size_t b) {
        return blocks[a]->offset < blocks[b]->offset;
    });
    // Blocks that share bytes would need bytes already let go.
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        const StoredBlock& before = *blocks[byOffset[i - 1]];
        if (before.size > blocks[byOffset[i]]->offset - before.offset) {
            phase = Phase::Undecided;
            return;
        }
    }
    phase = Phase::Blocks;
    kept = 0;
    InflateWhatHasCome();
}

void GeoTiffStreamCheck::State::InflateWhatHasCome() {
    for (; next < byOffset.size(); ++next) {
        const StoredBlock& block = *blocks[byOffset[next]];
        if (block.size > fed || block.offset > fed - block.size)
            break; // its last byte has not come yet
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(block.offset - kept);
        pool.Add(
            byOffset[next], block,
            std::vector<unsigned char>(first, first + static_cast<std::ptrdiff_t>(block.size)));
    }
    const std::uint64_t from =
        next < byOffset.size() ? std::min(blocks[byOffset[next]]->offset, fed) : fed;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from - kept));
    kept = from;
}

void GeoTiffStreamCheck::State::Take(const unsigned char* data, std::size_t size) {
    switch (phase) {
    case Phase::Undecided:
        fed += size;
        return;
    case Phase::Head:
        bytes.insert(bytes.end(), data, data + size);
        fed += size;
        if (bytes.size() >= HeadBytes || fed >= total)
            ReadDirectories();
        return;
    case Phase::Blocks: {
        if (next == byOffset.size()) {
            fed += size;
            return;
        }
        // The bytes before the next block are no block's.
        const std::uint64_t start = blocks[byOffset[next]]->offset;
        std::size_t skip = 0;
        if (start > fed) {
            skip = static_cast<std::size_t>(std::min<std::uint64_t>(size, start - fed));
            kept = fed + skip;
        }
        bytes.insert(bytes.end(), data + skip, data + size);
        fed += size;
        InflateWhatHasCome();
        return;
    }
    }
}

GeoTiffStreamCheck::GeoTiffStreamCheck(std::uint64_t totalBytes)
    : m_state(std::make_unique<State>()) {
    m_state->total = totalBytes;
}

GeoTiffStreamCheck::~GeoTiffStreamCheck() = default;

void GeoTiffStreamCheck::Feed(const char* data, std::size_t size) {
    m_state->Take(reinterpret_cast<const unsigned char*>(data), size);
}

std::optional<std::optional<std::string>> GeoTiffStreamCheck::Verdict() {
    State& s = *m_state;
    if (s.phase == State::Phase::Head && s.fed == s.total)
        s.ReadDirectories();
    if (s.phase != State::Phase::Blocks || s.fed != s.total || !s.pool.Finish())
        return std::nullopt;
    s.NoteDamaged(s.pool.Damaged());
    // A block whose bytes never all came lies past the file's end.
    for (std::size_t i = s.next; i < s.byOffset.size(); ++i)
        s.NoteDamaged(s.byOffset[i]);
    if (s.damaged == NoBlock)
        return std::optional<std::string>();
    const StoredBlock& block = *s.blocks[s.damaged];
    const DeflateImage& image = *s.imageOf[s.damaged];
    return postprocess_detail::DamagedRows(image.index, image.columns, image.rows, block.firstRow,
                                           block.lastRow);
}

bool CanCheckGeoTiffAsItArrives() {
    return true;
}

} // namespace postprocess
