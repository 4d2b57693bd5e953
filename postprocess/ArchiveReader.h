#pragma once
// Reading the ZIP archives that SRTM and NLCD tiles arrive in: the item records (cleaned name,
// Windows attributes, file times) and extraction of one item to a file below the directory
// that was current when the archive was opened. A reader belongs to one thread.

#include <cstdint>
#include <memory>
#include <string>

// Windows file attribute bits, as the item records carry them.
inline constexpr std::uint32_t FileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t FileAttributeHidden = 0x02;
inline constexpr std::uint32_t FileAttributeSystem = 0x04;
inline constexpr std::uint32_t FileAttributeDirectory = 0x10;
inline constexpr std::uint32_t FileAttributeArchive = 0x20;

enum class ArchiveStatus {
    Success,
    BadArgument,        // no reader, or an index out of range, or a target outside the base
    ArchiveUnreadable,  // not a ZIP archive, or an entry's headers cannot be read
    OutputNotCreated,   // the output file or directory cannot be made
    WriteFailed,        // writing or finishing the output file failed
    DecompressionFailed // damaged data, a wrong size or CRC, encryption, an unknown method
};

// File times are Windows file times: 100-ns units since 1601-01-01 UTC. 0 means unknown (an
// entry whose DOS date is not a real moment); an unknown time is not applied to the file.
using FileTime = std::uint64_t;

struct ArchiveItem {
    // Position in the central directory from 0; in the record for index -1, the item count.
    std::int32_t index = 0;
    // The stored name after cleaning: no drive, no leading separator, nothing up to the last
    // parent-directory step. Stored bytes, no code-page conversion.
    std::string name;
    std::uint32_t attributes = 0;
    FileTime accessTime = 0;
    FileTime creationTime = 0;
    FileTime modifiedTime = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
};

struct ArchiveReader;

// Opens the archive at `path` (relative paths against the current directory) and remembers
// `base` (UTF-8; empty: the current directory) as the base of every later target. Returns null
// when the file cannot be opened or is not a ZIP archive.
ArchiveReader* OpenArchive(const std::string& path, const std::string& base = {});

// Index -1 fills `item` with the item count in `index` and nothing else.
ArchiveStatus GetArchiveItem(ArchiveReader* reader, std::int32_t index, ArchiveItem& item);

// Extracts item `index` to `target`, relative to the reader's base; "\" and "/" both separate.
// Missing folders are made on the way. A file appears under its name only once its data were
// read to the end with the declared size and a correct CRC; until then it has a hidden
// temporary name beside it, removed again on failure. An existing read-only file of that name
// is kept and the item fails with OutputNotCreated.
ArchiveStatus ExtractArchiveItem(ArchiveReader* reader, std::int32_t index,
                                 const std::string& target);

// Why the reader's last extraction failed, as a short phrase ("CRC error", "disk full", "damaged
// data"); empty when none failed or the failure was a bad argument.
const std::string& LastArchiveProblem(const ArchiveReader* reader);

// Closes the archive and frees the reader; null is a bad argument.
ArchiveStatus CloseArchive(ArchiveReader* reader);

struct ArchiveReaderCloser {
    void operator()(ArchiveReader* reader) const { CloseArchive(reader); }
};
using ArchiveReaderPtr = std::unique_ptr<ArchiveReader, ArchiveReaderCloser>;

// Makes every missing directory of `base` + `path` ("\" and "/" both separate; an empty base
// means `path` is relative to the current directory). Failures are not reported here: the
// file creation that follows fails instead.
void MakeDirectories(const std::string& base, const std::string& path);
