/*
 * Builds ZIP archives byte by byte and checks what the archive reader makes of them. Zip lays out
 * local headers, bodies, directory and end record from Entry values, with RawDeflate supplying the
 * compressed bodies. Each test writes such bytes into a sandbox, opens the file and extracts items
 * by index. One expects whole contents, folders and permissions, the other a failure status and no
 * file left behind.
 */
#include "postprocess/ArchiveReader.h"

#include "platform/Utf8Path.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The archive reader on its own, with archives written here by zlib alone, so that the same
// table runs wherever the reader is built (Linux with ISA-L or zlib, Windows under Wine), with
// no fixture maker of another language.

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    std::string data;
    bool deflate = true;
    std::uint32_t dosAttributes = 0x20;
    bool corruptCrc = false;
};

// Little-endian, as ZIP stores its numbers, whatever the host's byte order; 20 becomes the bytes
// 14 00.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x04034b50 comes out as 50 4B 03 04, "PK" and two more bytes.
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits leave out zlib's own header and checksum, which a ZIP body must not
    // have.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case, so the single Z_FINISH call has room to end the stream;
    // total_out then trims the string.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A ZIP archive as a Windows writer makes it: MS-DOS attributes, 2021-07-04 12:00:00.
std::string Zip(const std::vector<Entry>& entries) {
    // Hours start at bit 11, years since 1980 at bit 9 and months at bit 5: noon is 0x6000, and
    // 41, 7, 4 give 0x52E4.
    constexpr std::uint32_t DosTime = (12u << 11),
                            DosDate = ((2021u - 1980u) << 9) | (7u << 5) | 4u;
    std::string archive, directory;
    for (const Entry& e : entries) {
        const std::string body = e.deflate ? RawDeflate(e.data) : e.data;
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        if (e.corruptCrc)
            crc ^= 0x5A5A5A5A;
        // Taken before the local header is appended, because the directory must point at that
        // header's signature.
        const auto offset = static_cast<std::uint32_t>(archive.size());
        // These fields stand in the same order in the local header and in the directory record.
        auto common = [&](std::string& out) {
            Put16(out, 20);                // version needed
            Put16(out, 0);                 // flags
            Put16(out, e.deflate ? 8 : 0); // method
            Put16(out, DosTime);
            Put16(out, DosDate);
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(body.size()));
            Put32(out, static_cast<std::uint32_t>(e.data.size()));
            Put16(out, static_cast<std::uint32_t>(e.name.size()));
            Put16(out, 0); // extra field
        };
        Put32(archive, 0x04034b50);
        common(archive);
        archive += e.name + body;
        Put32(directory, 0x02014b50);
        Put16(directory, 20); // made by MS-DOS
        common(directory);
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, e.dosAttributes);
        Put32(directory, offset);
        directory += e.name;
    }
    // The directory's offset is the archive's size before the directory is appended to it.
    const auto start = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, start);
    Put16(archive, 0);
    return archive;
}

// The temporary stream closes at the end of the statement, so the file is complete before an
// archive is opened from it.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that is missing or cannot be opened reads as "", just like an empty one.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// unique_ptr skips its deleter for null, so a failed OpenArchive does not lead to a CloseArchive
// call.
struct Closer {
    void operator()(ArchiveReader* reader) const { CloseArchive(reader); }
};
using Reader = std::unique_ptr<ArchiveReader, Closer>;

// Stretches of 7201 bytes, every fifth all zero: 0 to 7200 are zeros, 7201 to 36004 vary, then
// zeros again. The same size gives the same bytes.
std::string Cells(std::size_t size) {
    std::string cells(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        cells[i] = static_cast<char>((i / 7201) % 5 == 0 ? 0 : (i * 2654435761u) >> 24);
    return cells;
}

TEST(ArchiveEntriesTest, EntriesComeOutWholeUnderTheirFoldersWithTheirAttributes) {
    testing_support::Sandbox sandbox;
    const std::string tile = Cells(3601 * 2 * 40);
    Write("tile.zip", Zip({{"N38W105.hgt", tile},
                           {"readme.txt", "stored as is", /*deflate=*/false},
                           {"locked.txt", "read-only", true, 0x21}}));
    Reader reader(OpenArchive("tile.zip"));
    ASSERT_TRUE(reader);
    ArchiveItem count;
    // Index -1 asks about the archive as a whole; the item count comes back in index.
    ASSERT_EQ(GetArchiveItem(reader.get(), -1, count), ArchiveStatus::Success);
    EXPECT_EQ(count.index, 3);

    // A target with Windows separators and a folder with letters outside ASCII.
    const std::string folder = "Höhen Kärnten";
    ASSERT_EQ(ExtractArchiveItem(reader.get(), 0, folder + "\\SRTM\\N38W105.hgt"),
              ArchiveStatus::Success);
    ASSERT_EQ(ExtractArchiveItem(reader.get(), 1, folder + "/readme.txt"), ArchiveStatus::Success);
    ASSERT_EQ(ExtractArchiveItem(reader.get(), 2, folder + "/locked.txt"), ArchiveStatus::Success);
    const fs::path out = platform::PathFromUtf8(folder);
    EXPECT_TRUE(Read(out / "SRTM" / "N38W105.hgt") == tile);
    EXPECT_EQ(Read(out / "readme.txt"), "stored as is");
    // Attributes 0x21 hold the read-only bit 0x01, which must come out as a missing write
    // permission; 0x20 must not.
    EXPECT_EQ(fs::status(out / "locked.txt").permissions() & fs::perms::owner_write,
              fs::perms::none);
    EXPECT_NE(fs::status(out / "readme.txt").permissions() & fs::perms::owner_write,
              fs::perms::none);
    // Nothing else: no temporary is left beside them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
        names.push_back(platform::Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SRTM", "locked.txt", "readme.txt"}));
    // A read-only file of that name stays.
    EXPECT_EQ(ExtractArchiveItem(reader.get(), 2, folder + "/locked.txt"),
              ArchiveStatus::OutputNotCreated);
    // Windows refuses to delete a read-only file, so it is made writable again before the sandbox
    // goes.
    fs::permissions(out / "locked.txt", fs::perms::owner_write, fs::perm_options::add);
}

TEST(ArchiveEntriesTest, ADamagedEntryLeavesNothingUnderAnyName) {
    testing_support::Sandbox sandbox;
    const std::string tile = Cells(100000);
    const struct {
        const char* what;
        std::string archive;
    } rows[] = {
        {"CRC mismatch, deflated", Zip({{"bad.hgt", tile, true, 0x20, true}})},
        {"CRC mismatch, stored", Zip({{"bad.hgt", tile, false, 0x20, true}})},
        // Read straight from the archive past minizip: the stream itself must still be proved.
        {"deflated, its stream spoilt in the middle",
         [&] {
             // 37 bytes of header and name precede the stream and 75 bytes of directory and end
             // record follow it, so the middle of the archive lies inside the stream and the
             // directory stays readable.
             std::string archive = Zip({{"bad.hgt", tile, true, 0x20, false}});
             for (std::size_t i = archive.size() / 2; i < archive.size() / 2 + 16; ++i)
                 archive[i] = static_cast<char>(~archive[i]);
             return archive;
         }()},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // n goes up only when the folder is named, so damaged0.zip is paired with out0.
        const std::string name = "damaged" + std::to_string(n) + ".zip";
        const std::string folder = "out" + std::to_string(n++);
        Write(name, row.archive);
        Reader reader(OpenArchive(name));
        ASSERT_TRUE(reader);
        EXPECT_EQ(ExtractArchiveItem(reader.get(), 0, folder + "\\bad.hgt"),
                  ArchiveStatus::DecompressionFailed);
        // The reader may have made the folder before it failed; only a file in it would be wrong.
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
    }
}

} // namespace
