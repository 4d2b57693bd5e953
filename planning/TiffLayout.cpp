/*
 * Finds out whether a TIFF is complete by comparing the furthest block end its directories name
 * with the file's size, without decoding a cell. TiffLayoutProblem drives a TiffReader: Header
 * settles byte order and format and yields the first directory, then Directory is called along the
 * chain until a next offset of 0. Header has to succeed first, because every later number is read
 * with the two flags it sets. Sizes and counts taken from the file are bounded before memory is
 * allocated for them, so a damaged file ends in a message rather than a huge allocation.
 */
#include "planning/TiffLayout.h"

#include <cstdint>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

namespace planning {

namespace {

// A tile of the product holds a few thousand blocks; anything far beyond is no directory.
constexpr std::uint64_t MaxValues = 1u << 22;
// Bounds the walk along the chain even when every directory lies at a new offset.
constexpr int MaxDirectories = 64;

constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279;
constexpr std::uint16_t kTileOffsets = 324, kTileByteCounts = 325;

class TiffReader {
public:
    explicit TiffReader(const std::filesystem::path& path) : m_in(path, std::ios::binary) {}

    bool Header(std::uint64_t& firstDirectory) {
        unsigned char head[16] = {};
        if (!Read(0, head, 8))
            return false;
        if (head[0] == 'I' && head[1] == 'I')
            m_big = false;
        else if (head[0] == 'M' && head[1] == 'M')
            m_bigEndian = true;
        else
            return false;
        const std::uint64_t version = Number(head + 2, 2);
        if (version == 42) {
            firstDirectory = Number(head + 4, 4);
            return true;
        }
        // A BigTIFF header is 16 bytes: version 43, then the size of its offsets, which must be 8,
        // and the first directory's offset in the second half. That half is read only here, as a
        // classic file needs just the first 8 bytes.
        if (version != 43 || Number(head + 4, 2) != 8 || !Read(8, head + 8, 8))
            return false;
        m_big = true;
        firstDirectory = Number(head + 8, 8);
        return true;
    }

    // The block offsets and sizes of the directory at `offset` and where the next begins;
    // false when it cannot be read.
    bool Directory(std::uint64_t offset, std::vector<std::uint64_t>& offsets,
                   std::vector<std::uint64_t>& sizes, std::uint64_t& next) {
        // A classic entry is 2 bytes of tag, 2 of type, 4 of count and 4 of value, 12 in all;
        // BigTIFF widens count and value to 8 each, which makes 20.
        const unsigned countSize = m_big ? 8 : 2, entrySize = m_big ? 20 : 12;
        unsigned char number[8];
        if (!Read(offset, number, countSize))
            return false;
        const std::uint64_t entries = Number(number, countSize);
        if (entries == 0 || entries > 4096)
            return false;
        // The room behind the entries is for the offset of the next directory, so one read fetches
        // both. With at most 4096 entries the table stays within 81,928 bytes.
        std::vector<unsigned char> table(entries * entrySize + (m_big ? 8 : 4));
        if (!Read(offset + countSize, table.data(), table.size()))
            return false;
        offsets.clear();
        sizes.clear();
        for (std::uint64_t i = 0; i < entries; ++i) {
            const unsigned char* entry = table.data() + i * entrySize;
            const auto tag = static_cast<std::uint16_t>(Number(entry, 2));
            // Strips and tiles fill the same lists, since only where a block begins and how long
            // it is matters for the check.
            if (tag == kStripOffsets || tag == kTileOffsets) {
                if (!Values(entry, offsets))
                    return false;
            } else if (tag == kStripByteCounts || tag == kTileByteCounts) {
                if (!Values(entry, sizes))
                    return false;
            }
        }
        next = Number(table.data() + entries * entrySize, m_big ? 8 : 4);
        return true;
    }

private:
    bool Read(std::uint64_t offset, void* data, std::size_t size) {
        // A read past the end leaves the stream in a failed state, and without clearing it every
        // later read would fail too.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(m_in);
    }

    // Puts the bytes together by significance, so the result does not depend on the machine's own
    // byte order: 2A 00 in an "II" file and 00 2A in an "MM" file both give 42. `size` must not
    // exceed 8.
    std::uint64_t Number(const unsigned char* bytes, unsigned size) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value |= static_cast<std::uint64_t>(m_bigEndian ? bytes[size - 1 - i] : bytes[i])
                     << (8 * i);
        return value;
    }

    // The SHORT, LONG or LONG8 values of a directory entry, inline or where it points.
    bool Values(const unsigned char* entry, std::vector<std::uint64_t>& values) {
        const std::uint64_t type = Number(entry + 2, 2);
        // Types 3, 4 and 16 are SHORT, LONG and LONG8; any other gets size 0 and is refused below.
        const unsigned size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        const std::uint64_t count = Number(entry + 4, m_big ? 8 : 4);
        if (size == 0 || count == 0 || count > MaxValues)
            return false;
        const unsigned char* field = entry + (m_big ? 12 : 8);
        // Values that fit the entry's value field are stored in it; otherwise the field holds
        // their offset. In a classic file two SHORTs (4 bytes) are inline, while two LONGs (8
        // bytes) lie elsewhere.
        const unsigned inlineRoom = m_big ? 8 : 4;
        std::vector<unsigned char> bytes(count * size);
        if (bytes.size() <= inlineRoom)
            std::copy(field, field + bytes.size(), bytes.begin());
        else if (!Read(Number(field, inlineRoom), bytes.data(), bytes.size()))
            return false;
        values.resize(count);
        for (std::uint64_t i = 0; i < count; ++i)
            values[i] = Number(bytes.data() + i * size, size);
        return true;
    }

    std::ifstream m_in;
    bool m_big = false;
    bool m_bigEndian = false;
};

} // namespace

std::string TiffLayoutProblem(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec)
        return "unreadable (" + ec.message() + ")";
    TiffReader reader(path);
    std::uint64_t directory = 0;
    if (!reader.Header(directory))
        return "not a TIFF";
    // The furthest end counts, not the sum, because blocks may lie in any order with gaps between
    // them. A block of 1000 bytes at offset 5000 needs a file of at least 6000 bytes.
    std::uint64_t needed = 0;
    std::set<std::uint64_t> seen;
    for (int count = 0; directory != 0; ++count) {
        // A directory met twice means the chain runs in a circle and would never reach 0.
        if (count == MaxDirectories || !seen.insert(directory).second)
            return "a TIFF whose directories loop";
        std::vector<std::uint64_t> offsets, sizes;
        std::uint64_t next = 0;
        if (directory >= fileSize || !reader.Directory(directory, offsets, sizes, next))
            return fileSize <= directory
                       ? "cut short (" + std::to_string(fileSize) + " bytes, its directory " +
                             std::to_string(directory) + " lies past them)"
                       : "a TIFF whose directory cannot be read";
        if (offsets.empty() || offsets.size() != sizes.size())
            return "a TIFF whose blocks are not listed";
        for (std::size_t i = 0; i < offsets.size(); ++i)
            if (sizes[i] > 0) // an empty block is one GDAL left out as nodata
                needed = std::max(needed, offsets[i] + sizes[i]);
        directory = next;
    }
    if (needed > fileSize)
        return "cut short (" + std::to_string(fileSize) + " of " + std::to_string(needed) +
               " bytes)";
    return {};
}

} // namespace planning
