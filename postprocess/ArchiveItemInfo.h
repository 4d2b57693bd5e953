#pragma once
// How an item record is derived from what the archive stores: the name, the attributes and the
// times. Kept apart from the reader so the rules can be read in one place.

#include "postprocess/ArchiveReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace archive_detail {

// Drops drive prefixes, leading separators and everything up to the last parent-directory
// step, so that a name can only point below the folder it is extracted into.
std::string CleanItemName(std::string name);

// The Windows attributes from the host byte of version-made-by and the external attributes.
std::uint32_t ItemAttributes(std::uint16_t versionMadeBy, std::uint32_t externalAttributes);

// The DOS date and time (date in the high 16 bits) as local time, converted to a UTC file time;
// 0 when they do not name a real moment.
FileTime DosDateTimeToFileTime(std::uint32_t dosDateTime);

FileTime UnixTimeToFileTime(std::int64_t seconds);

// Takes the times of the first extended-timestamp ("UT") block of a local extra field into
// `item`; each time only when its flag is set and its four bytes lie inside that block.
void ApplyExtendedTimestamp(const unsigned char* field, std::size_t length, ArchiveItem& item);

} // namespace archive_detail
