#include "postprocess/GeoTiffBlocks.h"

#include "postprocess/BlockInflater.h"

#include "platform/Utf8Path.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace postprocess_detail {

namespace {

constexpr std::size_t NoBlock = static_cast<std::size_t>(-1);

// Threads inflating blocks in this process: the checks and the helpers they took.
std::atomic<unsigned> g_inflating{0};

bool Inflates(BlockInflater& inflater, std::ifstream& file, std::uint64_t fileBytes,
              const StoredBlock& block) {
    if (block.offset == 0 || block.size == 0 || block.offset > fileBytes ||
        block.size > fileBytes - block.offset)
        return false;
    const std::optional<std::size_t> total =
        inflater.InflatedSizeAt(file, block.offset, block.size, block.whole);
    return total && *total >= block.least;
}

// Inflates the blocks handed out by `next` until none is left before the first damaged block
// found so far, which `damaged` keeps. Blocks are handed out in order, so once every thread is
// done it is the file's first damaged block, whichever thread met it: the reason never depends
// on timing.
void InflateBlocks(const std::string& path, std::uint64_t fileBytes,
                   const std::vector<const StoredBlock*>& blocks, std::atomic<std::size_t>& next,
                   std::atomic<std::size_t>& damaged) {
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    BlockInflater inflater;
    for (std::size_t index = next++; index < blocks.size() && index < damaged; index = next++) {
        if (file && Inflates(inflater, file, fileBytes, *blocks[index]))
            continue;
        std::size_t first = damaged;
        while (index < first && !damaged.compare_exchange_weak(first, index)) {
        }
    }
}

// A GLO-90 tile has 14 blocks in its three images: two a thread.
constexpr unsigned MostHelpers = 7;

// Helpers for a check of `blocks` blocks, counted in g_inflating with the check itself. Only a
// check that runs alone takes any: while others run, the cores are theirs and the network's.
unsigned TakeHelpers(std::size_t blocks) {
    constexpr std::size_t BlocksPerThread = 2;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto wanted = static_cast<unsigned>(
        std::min<std::size_t>({cores - 1, MostHelpers, blocks / BlocksPerThread}));
    unsigned none = 0;
    if (g_inflating.compare_exchange_strong(none, 1 + wanted))
        return wanted;
    ++g_inflating;
    return 0;
}

} // namespace

std::string DamagedRows(int image, int columns, int rows, int firstRow, int lastRow) {
    std::string where = "rows " + std::to_string(firstRow) + " to " + std::to_string(lastRow);
    if (image > 0)
        where += " of its overview of " + std::to_string(columns) + " x " + std::to_string(rows) +
                 " cells";
    return "cut short or damaged: " + where + " cannot be read";
}

// The blocks are independent: a tile checked alone (one tile fetched, the last of a fetch)
// shares them out to idle cores, so that its check takes a fraction of its time. The blocks of
// every image go in one share-out, so the helpers start once and none waits for a small overview.
std::optional<std::string> DeflateBlocksProblem(const std::string& path,
                                                const std::vector<DeflateImage>& images) {
    std::vector<const StoredBlock*> blocks;
    std::vector<const DeflateImage*> imageOf;
    for (const DeflateImage& image : images) {
        for (const StoredBlock& block : image.blocks) {
            blocks.push_back(&block);
            imageOf.push_back(&image);
        }
    }
    if (blocks.empty())
        return std::nullopt;
    std::error_code ec;
    const std::uintmax_t fileBytes = std::filesystem::file_size(platform::PathFromUtf8(path), ec);
    if (ec)
        return "cannot be read (" + ec.message() + ")";
    std::vector<std::thread> threads;
    threads.reserve(MostHelpers); // so that adding a helper cannot fail after others started
    const unsigned helpers = TakeHelpers(blocks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> damaged{NoBlock};
    // An exception may end no thread; a check that could not run says so rather than pass.
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            InflateBlocks(path, fileBytes, blocks, next, damaged);
        } catch (const std::exception&) {
            failed = true;
        }
    };
    for (unsigned helper = 0; helper < helpers; ++helper) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread: the others take its blocks
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    g_inflating -= 1 + helpers;
    if (failed)
        return "cannot be checked: out of memory";
    if (damaged == NoBlock)
        return std::nullopt;
    const StoredBlock& block = *blocks[damaged];
    const DeflateImage& image = *imageOf[damaged];
    return DamagedRows(image.index, image.columns, image.rows, block.firstRow, block.lastRow);
}

} // namespace postprocess_detail
