/*
 * Checks the archive reader on archives made by the fixtures, both through direct calls and
 * through whole worker runs. Direct tests open an archive, query items by index, extract them and
 * compare status, contents, attributes and times with what was packed. Worker tests go through
 * RunWorker and then look at the result folder. The sandbox of the base fixture is the working
 * directory, so relative paths land in it. Tests that expect a DOS time must hold an EasternTime
 * object while they query and extract.
 */
#include "postprocess/ArchiveReader.h"

#include "tests/postprocess/PostprocessTesting.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fixtures/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace fs = std::filesystem;
using fixtures::ZipEntry;
using postprocess_testing::PostprocessTest;

namespace {

class ArchiveReaderTest : public PostprocessTest {};

// The local time zone of these tests: US Eastern with daylight saving, so that the DOS time
// 2021-07-04 12:00:00 is 16:00:00 UTC.
class EasternTime {
public:
    // The old value is copied before TZ is set, since the text getenv points to may change with
    // the environment. The tzset call makes the C run-time take up the new zone. The POSIX rule
    // runs daylight saving from the second Sunday in March to the first in November.
    EasternTime() {
        if (const char* tz = std::getenv("TZ"))
            m_previous = tz;
            // Windows' C run-time knows no rules in TZ, and takes a summer name for US rules.
#ifdef _WIN32
        testing_support::SetEnvironment("TZ", "EST5EDT");
        ::_tzset();
#else
        ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
        ::tzset();
#endif
    }
    // A TZ that was not set is removed again, not left empty, and the C run-time rereads it so
    // that later tests see the zone they started with.
    ~EasternTime() {
        if (m_previous)
            testing_support::SetEnvironment("TZ", *m_previous);
        else
            testing_support::UnsetEnvironment("TZ");
#ifdef _WIN32
        ::_tzset();
#else
        ::tzset();
#endif
    }

private:
    // Holds no value when TZ was not set at all, which is different from being set to an empty
    // string.
    std::optional<std::string> m_previous;
};

constexpr std::int64_t DosNoonUnix = 1625414400; // 2021-07-04 16:00:00 UTC

// A FileTime counts 100 ns ticks from 1601, so seconds are scaled by ten million and the ticks
// from 1601 to 1970 added: 1500000000 gives 131444736000000000.
FileTime AsFileTime(std::int64_t unixSeconds) {
    return static_cast<FileTime>(unixSeconds * 10'000'000 + 116'444'736'000'000'000);
}

// Names of the direct children only, folders without a trailing slash. The error code makes a
// missing folder read as an empty set, so "nothing left" holds whether or not the reader created
// the folder.
std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// The default data is four bytes long, which the size check in ItemCountBoundsAndTheWayBack relies
// on.
ZipEntry Item(std::string name, std::string data = "data") {
    return fixtures::Entry(std::move(name), std::move(data));
}

TEST_F(ArchiveReaderTest, NamesAreCleanedAndNoItemLandsOutsideItsFolder) {
    struct Row {
        std::string stored;
        std::string cleaned;
        std::string landed; // below the tile folder, "" when the item is skipped
    };
    // A drive, leading separators and everything up to the last ".." that has a separator after it
    // are cut: "a/../../n3.tif" becomes "n3.tif". A ".." at the very end stays in the name, as in
    // "x/..", and the worker then skips the item. A name cleaned down to nothing is skipped too.
    const std::vector<Row> rows = {
        {"N45W123.hgt", "N45W123.hgt", "N45W123.hgt"},
        {"C:\\maps\\n1.hgt", "maps\\n1.hgt", "maps/n1.hgt"},
        {"D:\\x\\y.hgt", "x\\y.hgt", "x/y.hgt"},
        {"/abs/n2.tif", "abs/n2.tif", "abs/n2.tif"},
        {"a/../../n3.tif", "n3.tif", "n3.tif"},
        {"..\\n4.tif", "n4.tif", "n4.tif"},
        {"..\\..\\notes.txt", "notes.txt", "notes.txt"},
        {"../../../n5.txt", "n5.txt", "n5.txt"},
        {"..\\../mixed\\..\\n6", "n6", "n6"},
        {"C:/../n7", "n7", "n7"},
        {"C:..\\n8", "n8", "n8"},
        {"\\\\server\\share\\n9", "server\\share\\n9", "server/share/n9"},
        {"deep\\..\\..\\..\\n10", "n10", "n10"},
        {"./../n11", "n11", "n11"},
        {"sub/./n12", "sub/./n12", "sub/n12"},
#ifndef _WIN32 // Windows drops a name's trailing dots: "..." is no file name there
        {"...", "...", "..."},
#endif
        {"x/..", "x/..", ""},
        {"sub\\..", "sub\\..", ""},
        {"..", "..", ""},
        {"C:\\", "", ""},
    };
    std::vector<ZipEntry> entries;
    // Each item's text carries its row number, so a file found on disk can be traced to the stored
    // name it came from.
    for (std::size_t i = 0; i < rows.size(); ++i)
        entries.push_back(Item(rows[i].stored, "item " + std::to_string(i)));
    fixtures::MakeZip("NLCD2021_N45W123.ZIP", entries);

    {
        // The reader is closed at the end of this block. RunWorker expects the archive to be
        // deleted afterwards, which Windows may refuse while a file is open.
        ArchiveReaderPtr reader(OpenArchive("NLCD2021_N45W123.ZIP"));
        ASSERT_TRUE(reader);
        ArchiveItem item;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(GetArchiveItem(reader.get(), static_cast<int>(i), item),
                      ArchiveStatus::Success);
            EXPECT_EQ(item.name, rows[i].cleaned) << rows[i].stored;
        }
    }
    // An NLCD archive's items all go into the tile folder (an SRTM worker takes only its .hgt).
    RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);

    // PlanFor drops the last extension of the download's name and puts the rest under NLCD_2021.
    const std::string folder = "NLCD_2021/NLCD2021_N45W123";
    std::set<std::string> expected{"NLCD_2021/", folder + "/"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].landed.empty())
            continue;
        const fs::path landed = folder + "/" + rows[i].landed;
        EXPECT_EQ(fixtures::ReadFileBytes(landed), "item " + std::to_string(i)) << rows[i].stored;
        // Walks up from the file to the tile folder and adds each level: "server/share/n9" adds
        // the file, then "server/share/" and "server/". Only the file goes in without a slash.
        for (fs::path p = landed; p != folder; p = p.parent_path())
            expected.insert(p.generic_string() + (p == landed ? "" : "/"));
    }
    // An exact match also proves that skipped items left no file or folder and that the archive is
    // gone.
    EXPECT_EQ(Listing(), expected);
}

TEST_F(ArchiveReaderTest, NoTargetSpellingWritesOutsideTheBase) {
    // The process id keeps a file left by another run from being taken for an escape of this one.
    const std::string outside = "kestrune-escape-" + std::to_string(::getpid());
    fixtures::MakeZip("a.zip", {Item("x.txt")});
    ArchiveReaderPtr reader(OpenArchive("a.zip"));
    ASSERT_TRUE(reader);
    for (const std::string& target : {"../" + outside, "..\\" + outside, "sub/../../" + outside,
                                      "sub\\..\\..\\" + outside, "./../" + outside}) {
        // Unlike a stored name, a target that climbs out is refused, not cleaned. Each spelling
        // ends one level above the working directory, which is where the check after the loop
        // looks.
        EXPECT_EQ(ExtractArchiveItem(reader.get(), 0, target), ArchiveStatus::BadArgument)
            << target;
    }
    EXPECT_FALSE(fs::exists(m_sandbox.Root().parent_path() / outside));
    // No "sub" folder appears either, so the target is refused before any folder is made.
    EXPECT_EQ(Entries(m_sandbox.Root()), (std::set<std::string>{"a.zip", "config"}));
}

TEST_F(ArchiveReaderTest, SymbolicLinkItemsBecomeFilesHoldingTheLinkText) {
    ZipEntry link = Item("link", "../../../etc/passwd");
    // The upper 16 bits hold the Unix mode, and 0120000 in it marks a symbolic link.
    link.externalAttributes = 0120777u << 16;
    fixtures::MakeZip("NLCD2021_N45W123.ZIP", {link});
    RunWorker("NLCD2021_N45W123.ZIP", Nlcd2021);
    const std::string extracted = "NLCD_2021/NLCD2021_N45W123/link";
    // symlink_status does not follow links, so a real link would fail here even if it led to a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(extracted)));
    EXPECT_EQ(fixtures::ReadFileBytes(extracted), "../../../etc/passwd");
}

TEST_F(ArchiveReaderTest, ItemCountBoundsAndTheWayBack) {
    fixtures::MakeZip("three.zip", {Item("a"), Item("b"), Item("c")});
    ArchiveReaderPtr reader(OpenArchive("three.zip"));
    ASSERT_TRUE(reader);
    ArchiveItem item;
    // Filled with leftovers to prove that the count query resets the other fields.
    item.name = "left over";
    item.attributes = 7;
    ASSERT_EQ(GetArchiveItem(reader.get(), -1, item), ArchiveStatus::Success);
    EXPECT_EQ(item.index, 3);
    EXPECT_EQ(item.name, "");
    EXPECT_EQ(item.attributes, 0u);
    EXPECT_EQ(item.modifiedTime, 0u);
    EXPECT_EQ(item.uncompressedSize, 0u);

    // -1 is the only negative index with a meaning, and 3 is one past the last of three items.
    EXPECT_EQ(GetArchiveItem(reader.get(), -2, item), ArchiveStatus::BadArgument);
    EXPECT_EQ(GetArchiveItem(reader.get(), 3, item), ArchiveStatus::BadArgument);
    EXPECT_EQ(GetArchiveItem(nullptr, 0, item), ArchiveStatus::BadArgument);
    EXPECT_EQ(ExtractArchiveItem(reader.get(), 3, "x"), ArchiveStatus::BadArgument);
    // The count index -1 is good for a query but names nothing that could be extracted.
    EXPECT_EQ(ExtractArchiveItem(reader.get(), -1, "x"), ArchiveStatus::BadArgument);
    EXPECT_EQ(ExtractArchiveItem(nullptr, 0, "x"), ArchiveStatus::BadArgument);
    EXPECT_EQ(CloseArchive(nullptr), ArchiveStatus::BadArgument);

    // Goes backwards, forwards and to the same item twice, so a reader that could only move ahead
    // would fail.
    for (int index : {2, 0, 1, 1, 0, 2}) {
        ASSERT_EQ(GetArchiveItem(reader.get(), index, item), ArchiveStatus::Success);
        EXPECT_EQ(item.index, index);
        EXPECT_EQ(item.name, std::string(1, static_cast<char>('a' + index)));
        EXPECT_EQ(item.uncompressedSize, 4u);
    }
    // Extracting an item other than the one queried last moves to it first.
    ASSERT_EQ(ExtractArchiveItem(reader.get(), 0, "out\\a"), ArchiveStatus::Success);
    EXPECT_EQ(fixtures::ReadFileBytes("out/a"), "data");
}

TEST_F(ArchiveReaderTest, ArchivesThatCannotBeOpened) {
    fixtures::WriteFileBytes("not-a-zip.zip", "<html>404 Not Found</html>");
    fixtures::MakeSrtmArchive("whole.zip", "N45W123");
    const std::string whole = fixtures::ReadFileBytes("whole.zip");
    // A ZIP's directory and end record stand at its end, so the first half has neither.
    fixtures::WriteFileBytes("truncated.zip", whole.substr(0, whole.size() / 2));
    // minizip takes an end record at offset 0 for none at all, so an archive without items
    // does not open either; the worker then extracts nothing, as it would from 0 items.
    fixtures::MakeZip("empty.zip", {});
    for (const char* path : {"not-a-zip.zip", "truncated.zip", "missing.zip", "empty.zip"})
        EXPECT_EQ(OpenArchive(path), nullptr) << path;
}

TEST_F(ArchiveReaderTest, AttributesAndTimesFollowTheHostAndTheTimestampBlock) {
    // DOS times carry no zone and are read as local time, so the zone must be set before the first
    // query.
    const EasternTime eastern;
    const std::int32_t t1 = 1500000000, t2 = 1500000600, t3 = 1400000000;
    const FileTime dos = AsFileTime(DosNoonUnix);
    // The explicit length keeps the zero byte in the string; without it the block's two-byte size
    // would lose its high byte.
    const std::string otherBlock =
        std::string("ux\x04\x00", 4) + std::string("\x10\x20\x30\x40", 4);
    struct Row {
        const char* name;
        int host;
        std::uint32_t external;
        std::string extra;
        std::uint32_t attributes;
        FileTime modified, access, creation;
    };
    // Hosts 0, 11 and 14 are MS-DOS, NTFS and VFAT, whose attribute byte passes through. Host 3 is
    // Unix, where the mode decides: 0100644 gives 0x20, and 0100444, with no write bit, gives
    // 0x21. In the timestamp flags, 1 stands for modification, 2 for access and 4 for creation; a
    // time the block does not supply falls back to the DOS time.
    const std::vector<Row> rows = {
        {"dos-readonly", 0, 0x21, "", 0x21, dos, dos, dos},
        {"dos-hidden-system", 0, 0x26, "", 0x26, dos, dos, dos},
        {"ntfs-archive", 11, 0x20, "", 0x20, dos, dos, dos},
        {"vfat-readonly", 14, 0x01, "", 0x01, dos, dos, dos},
        {"unix-rw", 3, 0100644u << 16, "", 0x20, dos, dos, dos},
        {"unix-ro", 3, 0100444u << 16, "", 0x21, dos, dos, dos},
        {"ut-mtime", 3, 0100644u << 16, fixtures::ExtendedTimestampBlock(1, {t1}), 0x20,
         AsFileTime(t1), dos, dos},
        {"ut-all", 3, 0100644u << 16, fixtures::ExtendedTimestampBlock(7, {t1, t2, t3}), 0x20,
         AsFileTime(t1), AsFileTime(t2), AsFileTime(t3)},
        {"ut-after-other-block", 3, 0100644u << 16,
         otherBlock + fixtures::ExtendedTimestampBlock(1, {t1}), 0x20, AsFileTime(t1), dos, dos},
        // The block says 9 bytes but the field ends after the modification time.
        {"ut-size-overruns-field", 3, 0100644u << 16, fixtures::ExtendedTimestampBlock(3, {t1}, 9),
         0x20, AsFileTime(t1), dos, dos},
        // The block holds only its flags; the bytes after it belong to the next block.
        {"ut-times-beyond-block", 3, 0100644u << 16,
         fixtures::ExtendedTimestampBlock(1, {}, 1) + otherBlock, 0x20, dos, dos, dos},
    };
    std::vector<ZipEntry> entries;
    for (const Row& row : rows) {
        ZipEntry entry = Item(row.name);
        entry.createSystem = row.host;
        entry.externalAttributes = row.external;
        entry.extra = row.extra;
        entries.push_back(entry);
    }
    fixtures::MakeZip("times.zip", entries);
    ArchiveReaderPtr reader(OpenArchive("times.zip"));
    ASSERT_TRUE(reader);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        ArchiveItem item;
        ASSERT_EQ(GetArchiveItem(reader.get(), static_cast<int>(i), item), ArchiveStatus::Success);
        EXPECT_EQ(item.attributes, row.attributes);
        EXPECT_EQ(item.modifiedTime, row.modified);
        EXPECT_EQ(item.accessTime, row.access);
        EXPECT_EQ(item.creationTime, row.creation);

        // Every row has its own output name, so a read-only file from one row cannot block the
        // next.
        ASSERT_EQ(
            ExtractArchiveItem(reader.get(), static_cast<int>(i), std::string("out\\") + row.name),
            ArchiveStatus::Success);
        // stat does not read the contents, so the access time is still the one the extraction set.
        struct stat st {};
        ASSERT_EQ(::stat((std::string("out/") + row.name).c_str(), &st), 0);
        EXPECT_EQ(AsFileTime(st.st_mtime), row.modified);
        EXPECT_EQ(AsFileTime(st.st_atime), row.access);
        // Read-only means that neither owner, group nor others may write.
        EXPECT_EQ((st.st_mode & 0222) == 0, (row.attributes & FileAttributeReadOnly) != 0);
    }
}

TEST_F(ArchiveReaderTest, DamagedItemsLeaveNothingUnderAnyName) {
    const std::string kilobyte(1024, 'k');
    struct Row {
        const char* what;
        ZipEntry entry;
    };
    std::vector<Row> rows;
    // Each row changes a sound 1 KiB item in one respect, so a failure can be put down to that
    // change.
    auto add = [&](const char* what, auto change) {
        ZipEntry entry = Item("item.bin", kilobyte);
        change(entry);
        rows.push_back({what, entry});
    };
    add("CRC mismatch", [](ZipEntry& e) { e.corruptCrc = true; });
    add("declares 4 GiB, holds 1 KiB", [](ZipEntry& e) { e.declaredSize = 0xFFFFFFFFu; });
    // The data unpacks to 1024 bytes against 10 declared; the item must fail, not come out cut
    // short.
    add("declares less than it holds", [](ZipEntry& e) { e.declaredSize = 10; });
    add("stored, declares more than it holds", [](ZipEntry& e) {
        e.method = "stored";
        e.declaredSize = 4096;
    });
    // The data of these two rows is left alone; it is the compression method that the reader must
    // turn down, with the same status as for damage.
    add("bzip2", [](ZipEntry& e) { e.method = "bzip2"; });
    add("lzma", [](ZipEntry& e) { e.method = "lzma"; });

    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::string archive = "damaged" + std::to_string(i) + ".zip";
        fixtures::MakeZip(archive, {rows[i].entry});
        ArchiveReaderPtr reader(OpenArchive(archive));
        ASSERT_TRUE(reader);
        const std::string folder = "out" + std::to_string(i);
        EXPECT_EQ(ExtractArchiveItem(reader.get(), 0, folder + "\\item.bin"),
                  ArchiveStatus::DecompressionFailed);
        EXPECT_EQ(Entries(folder), std::set<std::string>{});
    }

    // Encrypted by a real writer; no password is ever supplied.
    fs::create_directories("plain");
    fixtures::WriteFileBytes("plain/item.bin", kilobyte);
    fixtures::MakeZipWithInfoZip("encrypted.zip", "plain", "secret");
    ArchiveReaderPtr reader(OpenArchive("encrypted.zip"));
    // Encryption covers the item's data and not the directory, so the archive opens and the
    // failure comes only on extraction.
    ASSERT_TRUE(reader);
    EXPECT_EQ(ExtractArchiveItem(reader.get(), 0, "enc\\item.bin"),
              ArchiveStatus::DecompressionFailed);
    EXPECT_EQ(Entries("enc"), std::set<std::string>{});
}

// Several megabytes that deflate only in part: runs of one byte between pseudo-random stretches,
// so the stream holds literals, matches and block ends across many reads and buffers.
std::string MixedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // A fixed seed and unsigned wrap-around give the same bytes on every run.
    unsigned state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Bytes 0 to 4095 are 'r', 4096 to 12287 pseudo-random, then 'r' again. The top byte of
        // the state is used because the low bits of such a generator repeat after short periods.
        bytes[i] = (i / 4096) % 3 == 0 ? 'r' : static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_F(ArchiveReaderTest, LargeItemsComeOutWholeOrNotAtAll) {
    // 3145745 bytes; the odd 17 makes the last block a partial one for any power-of-two buffer
    // above one byte.
    const std::string large = MixedBytes(3 * 1024 * 1024 + 17);
    ZipEntry deflated = Item("deflated.bin", large);
    ZipEntry stored = Item("stored.bin", large);
    stored.method = "stored";
    fixtures::MakeZip("large.zip", {deflated, stored});
    ArchiveReaderPtr reader(OpenArchive("large.zip"));
    ASSERT_TRUE(reader);
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "deflated.bin" : "stored.bin";
        SCOPED_TRACE(name);
        ASSERT_EQ(ExtractArchiveItem(reader.get(), i, "out\\" + name), ArchiveStatus::Success);
        EXPECT_TRUE(fixtures::ReadFileBytes("out/" + name) == large);
    }

    // One byte changed in the middle of the compressed stream: a wrong symbol or a wrong CRC,
    // never a tile.
    fixtures::MakeZip("flipped.zip", {deflated});
    std::string archive = fixtures::ReadFileBytes("flipped.zip");
    // XOR with a non-zero value changes the byte whatever it was, which writing a fixed value
    // would not guarantee.
    archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x5A);
    fixtures::WriteFileBytes("flipped.zip", archive);
    ArchiveReaderPtr flipped(OpenArchive("flipped.zip"));
    ASSERT_TRUE(flipped);
    EXPECT_EQ(ExtractArchiveItem(flipped.get(), 0, "bad\\deflated.bin"),
              ArchiveStatus::DecompressionFailed);
    EXPECT_EQ(Entries("bad"), std::set<std::string>{});
}

TEST_F(ArchiveReaderTest, ASecondExtractionReplacesTheFirstUnlessItIsReadOnly) {
    fixtures::MakeZip("first.zip", {Item("x.txt", "first")});
    fixtures::MakeZip("second.zip", {Item("x.txt", "second")});
    {
        ArchiveReaderPtr reader(OpenArchive("first.zip"));
        ASSERT_EQ(ExtractArchiveItem(reader.get(), 0, "out\\x.txt"), ArchiveStatus::Success);
    }
    ArchiveReaderPtr reader(OpenArchive("second.zip"));
    ASSERT_EQ(ExtractArchiveItem(reader.get(), 0, "out\\x.txt"), ArchiveStatus::Success);
    EXPECT_EQ(fixtures::ReadFileBytes("out/x.txt"), "second");

    // Dropping the write permission is what turns the same call from a replacement into a refusal.
    fs::permissions("out/x.txt", fs::perms::owner_read | fs::perms::group_read);
    fixtures::WriteFileBytes("keep", "");
    EXPECT_EQ(ExtractArchiveItem(reader.get(), 0, "out\\x.txt"), ArchiveStatus::OutputNotCreated);
    EXPECT_EQ(fixtures::ReadFileBytes("out/x.txt"), "second");
    // The refused extraction must not leave a temporary beside the old file.
    EXPECT_EQ(Entries("out"), std::set<std::string>{"x.txt"});
}

TEST_F(ArchiveReaderTest, EmptyItemsDirectoryItemsAndLongNames) {
    const EasternTime eastern;
    ZipEntry empty = Item("empty.txt", "");
    ZipEntry directory = Item("a/b/c/", "");
    // The Unix mode of a folder in the upper half and the DOS directory bit 0x10 in the lower.
    directory.externalAttributes = (040755u << 16) | 0x10;
    // 302 characters in all, yet each part has only 100 and stays within the usual 255 for one
    // file name.
    const std::string longName =
        std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
    fixtures::MakeZip("mixed.zip", {empty, directory, Item(longName, "long")});
    ArchiveReaderPtr reader(OpenArchive("mixed.zip"));
    ASSERT_TRUE(reader);

    ASSERT_EQ(ExtractArchiveItem(reader.get(), 0, "out\\empty.txt"), ArchiveStatus::Success);
    EXPECT_EQ(fs::file_size("out/empty.txt"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat("out/empty.txt", &st), 0);
    // An item without data still gets its time: noon in the Eastern zone is 16:00 UTC.
    EXPECT_EQ(st.st_mtime, DosNoonUnix);

    ArchiveItem item;
    ASSERT_EQ(GetArchiveItem(reader.get(), 1, item), ArchiveStatus::Success);
    EXPECT_EQ(item.attributes, FileAttributeDirectory | FileAttributeArchive);
    // The trailing slash asks for a folder, and its missing parents are made along with it.
    ASSERT_EQ(ExtractArchiveItem(reader.get(), 1, "out\\a/b/c/"), ArchiveStatus::Success);
    EXPECT_TRUE(fs::is_directory("out/a/b/c"));
    EXPECT_TRUE(fs::is_empty("out/a/b/c"));

    // A stored name longer than any fixed name buffer comes back whole.
    ASSERT_EQ(GetArchiveItem(reader.get(), 2, item), ArchiveStatus::Success);
    EXPECT_EQ(item.name, longName);
    ASSERT_EQ(ExtractArchiveItem(reader.get(), 2, "out\\" + longName), ArchiveStatus::Success);
    EXPECT_EQ(fixtures::ReadFileBytes("out/" + longName), "long");
}

TEST_F(ArchiveReaderTest, MakeDirectoriesTakesEitherSeparatorAndRepeatedOnes) {
    // With an empty base the path is taken from the working directory, and the doubled and
    // trailing slashes add no level.
    MakeDirectories("", "one\\two//three/");
    EXPECT_TRUE(fs::is_directory("one/two/three"));
    // The base ends in a separator of its own and does not exist yet, so it has to be created as
    // well.
    MakeDirectories((m_sandbox.Root() / "base\\").string(), "x\\\\y");
    EXPECT_TRUE(fs::is_directory(m_sandbox.Root() / "base/x/y"));
    EXPECT_EQ(Entries(m_sandbox.Root() / "base/x"), std::set<std::string>{"y"});
}

} // namespace
