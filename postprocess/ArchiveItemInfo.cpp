/*
 * Turns the raw fields of an archive item into what Windows uses: a name without drive, leading
 * separators or parent steps, DOS attributes, and times as FileTime. The functions keep no state
 * and can be called in any order. DOS and Unix times meet in UnixTimeToFileTime, and a time of 0
 * stands for a date that could not be read.
 */
#include "postprocess/ArchiveItemInfo.h"

#include <algorithm>
#include <ctime>

namespace archive_detail {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Removes everything up to and including the first occurrence of `step`; false when absent.
bool DropThrough(std::string& name, const char* step) {
    const auto at = name.find(step);
    if (at == std::string::npos)
        return false;
    // Each step passed in is four characters long, hence the 4.
    name.erase(0, at + 4);
    return true;
}

// One cleaning step, the first that fits; false when none does.
bool CleanOnce(std::string& name) {
    if (name.size() >= 2 && name[1] == ':') {
        name.erase(0, 2);
        return true;
    }
    if (!name.empty() && IsSeparator(name[0])) {
        name.erase(0, 1);
        return true;
    }
    if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && IsSeparator(name[2])) {
        name.erase(0, 3);
        return true;
    }
    for (const char* step : {"\\..\\", "\\../", "/../", "/..\\"})
        if (DropThrough(name, step))
            return true;
    return false;
}

// Built byte by byte, so neither alignment nor the machine's byte order matters: 0x55, 0x54 gives
// 0x5455.
std::uint32_t LittleEndian16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

// The sign matters: four bytes of 0xFF are -1, one second before 1970.
std::int32_t LittleEndianSigned32(const unsigned char* p) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string CleanItemName(std::string name) {
    // Removing one part can expose another, so the steps repeat until none fits; each shortens the
    // name, so the loop ends. "C:\..\a/../b.txt" becomes "\..\a/../b.txt", "..\a/../b.txt",
    // "a/../b.txt" and at last "b.txt".
    while (CleanOnce(name)) {
    }
    return name;
}

std::uint32_t ItemAttributes(std::uint16_t versionMadeBy, std::uint32_t externalAttributes) {
    const unsigned host = versionMadeBy >> 8;
    // MS-DOS, Windows NTFS, VFAT and the host 7 of old Windows writers keep DOS attributes in
    // the low byte.
    if (host == 0 || host == 7 || host == 11 || host == 14)
        return externalAttributes &
               (FileAttributeReadOnly | FileAttributeHidden | FileAttributeSystem |
                FileAttributeDirectory | FileAttributeArchive);
    // Every other host keeps a Unix mode in the high 16 bits.
    std::uint32_t attributes = FileAttributeArchive;
    // The mode's bit 7 is bit 23 here, and its bit 14 is bit 30. Mode 0100444 (0x81240000) gives
    // archive and read-only, 040755 (0x41ED0000) archive and directory.
    if ((externalAttributes & (1u << 23)) == 0) // owner write permission
        attributes |= FileAttributeReadOnly;
    if ((externalAttributes & (1u << 30)) != 0) // directory file type
        attributes |= FileAttributeDirectory;
    return attributes;
}

// FileTime counts steps of 100 ns from 1601, so second 0 of 1970 becomes 116444736000000000.
FileTime UnixTimeToFileTime(std::int64_t seconds) {
    return static_cast<FileTime>(seconds * 10'000'000 + 116'444'736'000'000'000);
}

FileTime DosDateTimeToFileTime(std::uint32_t dosDateTime) {
    const std::uint32_t date = dosDateTime >> 16;
    const std::uint32_t time = dosDateTime & 0xFFFF;
    std::tm moment{};
    // Seven bits of year, four of month and five of day: 0x5821 gives 44, so 2024, month 1, day 1.
    moment.tm_year = static_cast<int>(date >> 9) + 1980 - 1900;
    moment.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    moment.tm_mday = static_cast<int>(date & 0x1F);
    moment.tm_hour = static_cast<int>(time >> 11);
    moment.tm_min = static_cast<int>((time >> 5) & 0x3F);
    // Seconds are stored halved: 29 means 58, while 30 gives 60 and is refused below.
    moment.tm_sec = 2 * static_cast<int>(time & 0x1F);
    // mktime reads the fields as local time, and -1 lets it work out whether summer time applies.
    moment.tm_isdst = -1;
    if (moment.tm_mon < 0 || moment.tm_mon > 11 || moment.tm_mday < 1 || moment.tm_hour > 23 ||
        moment.tm_min > 59 || moment.tm_sec > 59)
        return 0;
    const std::tm asGiven = moment;
    const std::time_t seconds = std::mktime(&moment);
    // mktime carries a day past the month's end into the next month: not a real date.
    if (seconds == static_cast<std::time_t>(-1) || moment.tm_mday != asGiven.tm_mday ||
        moment.tm_mon != asGiven.tm_mon)
        return 0;
    return UnixTimeToFileTime(seconds);
}

void ApplyExtendedTimestamp(const unsigned char* field, std::size_t length, ArchiveItem& item) {
    if (length <= 4)
        return;
    std::size_t offset = 0;
    // Each block has a two-byte id, a two-byte size and then its data; other ids are skipped by
    // their size, and the first match ends the search.
    while (offset + 4 < length) {
        const std::uint32_t id = LittleEndian16(field + offset);
        const std::size_t size = LittleEndian16(field + offset + 2);
        if (id != 0x5455) {
            offset += 4 + size;
            continue;
        }
        const std::size_t end = std::min(offset + 4 + size, length);
        std::size_t at = offset + 4;
        if (at >= end)
            return;
        const unsigned flags = field[at++];
        FileTime* targets[] = {&item.modifiedTime, &item.accessTime, &item.creationTime};
        for (unsigned bit = 0; bit < 3; ++bit) {
            if ((flags & (1u << bit)) == 0)
                continue;
            // The flags may promise more times than the block holds. With size 5 and flags 7 only
            // the modified time fits; the other two keep their values.
            if (at + 4 > end)
                return;
            *targets[bit] = UnixTimeToFileTime(LittleEndianSigned32(field + at));
            at += 4;
        }
        return;
    }
}

} // namespace archive_detail
