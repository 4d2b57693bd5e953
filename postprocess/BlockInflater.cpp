/*
 * Measures how many bytes a zlib-wrapped block unpacks to while discarding the bytes themselves. A
 * block is read from the stream into one reused buffer, then inflated into a fixed window that
 * each pass overwrites, so memory for the output stays constant. The decoder is ISA-L or zlib,
 * chosen at build time; both variants give a size only when the stream reached its proper end
 * within the limit. State, window and input buffer are shared between calls, so one object serves
 * one call at a time.
 */
#include "postprocess/BlockInflater.h"

#if KESTRUNE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>
#endif

#include <cstdint>
#include <limits>

namespace postprocess_detail {

namespace {

// Large enough that a block takes a few calls, small enough to stay in the cache.
constexpr std::size_t WindowBytes = 256 << 10;

} // namespace

#if KESTRUNE_HAVE_ISAL

// ISA-L: several times zlib's speed.
struct BlockInflater::State {
    inflate_state inflater;
};

std::optional<std::size_t> BlockInflater::InflatedSize(const unsigned char* packed,
                                                       std::size_t size, std::size_t limit) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    inflate_state& state = m_state->inflater;
    isal_inflate_init(&state);
    // Expects the zlib header and makes ISA-L compare the trailing checksum, so damaged content
    // ends in an error code below.
    state.crc_flag = ISAL_ZLIB;
    // ISA-L only reads through next_in.
    state.next_in = const_cast<unsigned char*>(packed);
    state.avail_in = static_cast<std::uint32_t>(size);
    for (;;) {
        state.next_out = m_window.data();
        state.avail_out = static_cast<std::uint32_t>(m_window.size());
        if (isal_inflate(&state) != ISAL_DECOMP_OK)
            return std::nullopt;
        // Checked after each window, so an oversized block stops at most one window past the
        // limit.
        if (state.total_out > limit)
            return std::nullopt;
        if (state.block_state == ISAL_BLOCK_FINISH)
            return state.total_out;
        if (state.avail_out != 0) // it stopped short of the window's end: the input ran out
            return std::nullopt;
    }
}

#else

struct BlockInflater::State {
    z_stream stream{};
};

std::optional<std::size_t> BlockInflater::InflatedSize(const unsigned char* packed,
                                                       std::size_t size, std::size_t limit) {
    if (size > std::numeric_limits<uInt>::max())
        return std::nullopt;
    z_stream& stream = m_state->stream;
    stream = z_stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    // zlib only reads through next_in.
    stream.next_in = const_cast<unsigned char*>(packed);
    stream.avail_in = static_cast<uInt>(size);
    std::optional<std::size_t> total;
    for (;;) {
        // Every pass starts at the window's beginning again: a 600 KiB block takes passes of 256,
        // 256 and 88 KiB.
        stream.next_out = m_window.data();
        stream.avail_out = static_cast<uInt>(m_window.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        if ((result != Z_OK && result != Z_STREAM_END) || stream.total_out > limit)
            break;
        if (result == Z_STREAM_END) {
            total = stream.total_out;
            break;
        }
        // A full window says nothing about the input, so the loop goes on; if nothing is left, the
        // next call returns Z_BUF_ERROR and ends it.
        if (stream.avail_out != 0) // the input ran out before the stream's end
            break;
    }
    // Every exit from the loop comes through here, because zlib's own allocations must be released
    // before the next call resets the stream.
    inflateEnd(&stream);
    return total;
}

#endif

BlockInflater::BlockInflater() : m_state(std::make_unique<State>()), m_window(WindowBytes) {
}

BlockInflater::~BlockInflater() = default;

std::optional<std::size_t> BlockInflater::InflatedSizeAt(std::istream& file, std::uint64_t offset,
                                                         std::uint64_t size, std::size_t limit) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()) ||
        size > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    m_packed.resize(static_cast<std::size_t>(size));
    const auto wanted = static_cast<std::streamsize>(size);
    // A failed read of an earlier block leaves the stream's error bits set, and seekg would then
    // fail for a good block too.
    file.clear();
    if (!file.seekg(static_cast<std::streamoff>(offset)) ||
        !file.read(reinterpret_cast<char*>(m_packed.data()), wanted) || file.gcount() != wanted)
        return std::nullopt;
    return InflatedSize(m_packed.data(), m_packed.size(), limit);
}

} // namespace postprocess_detail
