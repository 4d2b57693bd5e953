#include "postprocess/ArchiveReader.h"

#include "postprocess/ArchiveItemInfo.h"
#include "postprocess/TemporaryPaths.h"

#include "platform/AtomicReplace.h"
#include "platform/ErrorText.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

#include <minizip/unzip.h>
#if KESTRUNE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using namespace archive_detail;
using platform::File;

namespace {

constexpr std::size_t ChunkSize = 16384;
// A deflated entry is read raw in pieces of this size and inflated into buffers of the other.
constexpr std::size_t CompressedChunkSize = 256 << 10;
constexpr std::size_t InflatedChunkSize = 256 << 10;
constexpr int MethodStored = 0;
constexpr int MethodDeflate = Z_DEFLATED;
constexpr unsigned long FlagEncrypted = 0x0001;
#if KESTRUNE_HAVE_ISAL
constexpr bool InflateWithIsal = true;
#else
// minizip inflates with zlib and checks the CRC when the entry is closed, as for a stored one.
constexpr bool InflateWithIsal = false;
#endif

struct UnzCloser {
    void operator()(unzFile file) const { unzClose(file); }
};
using UnzFilePtr = std::unique_ptr<void, UnzCloser>;

// An entry opened for reading, closed again on every way out.
class OpenEntry {
public:
    explicit OpenEntry(unzFile file) : m_file(file) {}
    ~OpenEntry() { Close(); }
    OpenEntry(const OpenEntry&) = delete;
    OpenEntry& operator=(const OpenEntry&) = delete;
    bool Open(bool raw) {
        int method = 0, level = 0;
        m_open = unzOpenCurrentFile3(m_file, &method, &level, raw ? 1 : 0, nullptr) == UNZ_OK;
        return m_open;
    }
    // minizip checks the CRC here, once the whole entry has been read.
    int Close() {
        if (!m_open)
            return UNZ_OK;
        m_open = false;
        return unzCloseCurrentFile(m_file);
    }

private:
    unzFile m_file;
    bool m_open = false;
};

std::string WithForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

struct ArchiveReader {
    UnzFilePtr archive;
    ArchiveItem cachedItem;
    std::int32_t cachedIndex = -1;
    int cachedMethod = 0;
    bool cachedEncrypted = false;
    std::uint32_t cachedCrc = 0;
    std::unique_ptr<char[]> chunk;
#if KESTRUNE_HAVE_ISAL
    // The inflater and its buffers, made on the first deflated entry.
    std::unique_ptr<inflate_state> inflater;
    std::unique_ptr<unsigned char[]> compressed;
    std::unique_ptr<unsigned char[]> inflated;
    // The archive again, for the deflated bytes read past minizip (see InflateEntry).
    std::string path;
    std::ifstream packed;
#endif
    std::string baseDirectory;
    std::int32_t itemCount = 0;
    // The entry minizip stands on; INT32_MAX when a failed step left it unknown.
    std::int32_t currentIndex = 0;
    // Why the last extraction failed, for the tile's outcome.
    std::string problem;
};

namespace {

ArchiveStatus MoveTo(ArchiveReader& reader, std::int32_t index) {
    unzFile file = reader.archive.get();
    if (index < reader.currentIndex) {
        if (unzGoToFirstFile(file) != UNZ_OK) {
            reader.currentIndex = INT32_MAX;
            return ArchiveStatus::ArchiveUnreadable;
        }
        reader.currentIndex = 0;
    }
    while (reader.currentIndex < index) {
        if (unzGoToNextFile(file) != UNZ_OK) {
            reader.currentIndex = INT32_MAX;
            return ArchiveStatus::ArchiveUnreadable;
        }
        ++reader.currentIndex;
    }
    return ArchiveStatus::Success;
}

// Reads the record of the entry minizip stands on into the cache.
ArchiveStatus ReadCurrentItem(ArchiveReader& reader, std::int32_t index) {
    unzFile file = reader.archive.get();
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return ArchiveStatus::ArchiveUnreadable;
    // The buffer holds the whole stored name and its terminator, whatever its length.
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(file, &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                                0, nullptr, 0) != UNZ_OK)
        return ArchiveStatus::ArchiveUnreadable;
    name.back() = '\0';

    ArchiveItem item;
    item.index = index;
    item.name = CleanItemName(name.data()); // a NUL inside the stored name ends it
    item.attributes = ItemAttributes(static_cast<std::uint16_t>(info.version),
                                     static_cast<std::uint32_t>(info.external_fa));
    item.modifiedTime = DosDateTimeToFileTime(static_cast<std::uint32_t>(info.dosDate));
    item.accessTime = item.creationTime = item.modifiedTime;
    item.compressedSize = info.compressed_size;
    item.uncompressedSize = info.uncompressed_size;

    const int method = static_cast<int>(info.compression_method);
    // minizip refuses to open the local header of most other methods even raw; such an item
    // keeps its DOS times and fails at extraction.
    if (method == MethodStored || method == MethodDeflate) {
        OpenEntry entry(file);
        if (!entry.Open(/*raw=*/true))
            return ArchiveStatus::ArchiveUnreadable;
        const int length = unzGetLocalExtrafield(file, nullptr, 0);
        if (length < 0)
            return ArchiveStatus::ArchiveUnreadable;
        std::vector<unsigned char> extra(static_cast<std::size_t>(length));
        if (length > 0 &&
            unzGetLocalExtrafield(file, extra.data(), static_cast<unsigned>(length)) != length)
            return ArchiveStatus::ArchiveUnreadable;
        ApplyExtendedTimestamp(extra.data(), extra.size(), item);
    }

    reader.cachedItem = std::move(item);
    reader.cachedIndex = index;
    reader.cachedMethod = method;
    reader.cachedEncrypted = (info.flag & FlagEncrypted) != 0;
    reader.cachedCrc = static_cast<std::uint32_t>(info.crc);
    return ArchiveStatus::Success;
}

// Writes the entry minizip stands on to `outputPath` through a temporary file beside it.
ArchiveStatus Fail(ArchiveReader& reader, ArchiveStatus status, std::string problem) {
    reader.problem = std::move(problem);
    return status;
}

std::optional<ArchiveStatus> CopyStoredEntry(ArchiveReader& reader, File& output,
                                             std::uint64_t& total) {
    if (!reader.chunk)
        reader.chunk = std::make_unique<char[]>(ChunkSize);
    for (;;) {
        const int read = unzReadCurrentFile(reader.archive.get(), reader.chunk.get(), ChunkSize);
        if (read < 0)
            return Fail(reader, ArchiveStatus::DecompressionFailed, "damaged data");
        if (read == 0)
            return std::nullopt;
        if (!output.WriteAll(reader.chunk.get(), static_cast<std::size_t>(read)))
            return Fail(reader, ArchiveStatus::WriteFailed, platform::ErrorReason(errno));
        total += static_cast<std::uint64_t>(read);
    }
}

#if KESTRUNE_HAVE_ISAL
// Inflates the deflated entry minizip stands on, opened raw, into `fd`: ISA-L's inflater
// decodes several times faster than zlib's, which is most of an SRTM tile's unpacking. Its
// deflated bytes are read straight from the archive where minizip says they start: minizip's
// own raw read would hand them over in 16 KiB pieces, copied, with a CRC-32 of the compressed
// bytes that nothing checks (a sixth of a tile's unpacking). Like minizip it reads no more than
// the entry's stored size and writes no more than it declares; what it wrote is counted in
// `total` and its CRC is left in the inflater for the caller to check.
std::optional<ArchiveStatus> InflateEntry(ArchiveReader& reader, File& output,
                                          std::uint64_t& total) {
    if (!reader.inflater) {
        reader.inflater = std::make_unique<inflate_state>();
        reader.compressed = std::make_unique<unsigned char[]>(CompressedChunkSize);
        reader.inflated = std::make_unique<unsigned char[]>(InflatedChunkSize);
    }
    if (!reader.packed.is_open())
        reader.packed.open(platform::PathFromUtf8(reader.path), std::ios::binary);
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(reader.archive.get());
    reader.packed.clear();
    if (!reader.packed || start == 0 ||
        start > static_cast<ZPOS64_T>(std::numeric_limits<std::streamoff>::max()) ||
        !reader.packed.seekg(static_cast<std::streamoff>(start)))
        return Fail(reader, ArchiveStatus::DecompressionFailed, "damaged data");
    std::uint64_t unread = reader.cachedItem.compressedSize;
    inflate_state& state = *reader.inflater;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP_NO_HDR; // raw deflate, with the CRC-32 of what comes out
    const std::uint64_t declared = reader.cachedItem.uncompressedSize;
    while (state.block_state != ISAL_BLOCK_FINISH) {
        if (state.avail_in == 0) {
            const auto wanted =
                static_cast<std::streamsize>(std::min<std::uint64_t>(unread, CompressedChunkSize));
            reader.packed.read(reinterpret_cast<char*>(reader.compressed.get()), wanted);
            const std::streamsize read = reader.packed.gcount();
            if (read <= 0)
                return std::nullopt; // cut short: the size check says so
            unread -= static_cast<std::uint64_t>(read);
            state.next_in = reader.compressed.get();
            state.avail_in = static_cast<std::uint32_t>(read);
        }
        state.next_out = reader.inflated.get();
        state.avail_out = static_cast<std::uint32_t>(InflatedChunkSize);
        const std::uint32_t fed = state.avail_in;
        // A stream that takes input and gives nothing, without ending, is no deflate stream.
        if (isal_inflate(&state) < 0 ||
            (state.avail_in == fed && state.avail_out == InflatedChunkSize &&
             state.block_state != ISAL_BLOCK_FINISH))
            return Fail(reader, ArchiveStatus::DecompressionFailed, "damaged data");
        const std::size_t produced = InflatedChunkSize - state.avail_out;
        if (total + produced > declared)
            return Fail(reader, ArchiveStatus::DecompressionFailed, "wrong size");
        if (produced > 0 && !output.WriteAll(reader.inflated.get(), produced))
            return Fail(reader, ArchiveStatus::WriteFailed, platform::ErrorReason(errno));
        total += produced;
    }
    return std::nullopt;
}

std::uint32_t InflatedCrc(const ArchiveReader& reader) {
    return reader.inflater->crc;
}
#else
std::optional<ArchiveStatus> InflateEntry(ArchiveReader&, File&, std::uint64_t&) {
    return std::nullopt; // never called: minizip inflates
}

std::uint32_t InflatedCrc(const ArchiveReader& reader) {
    return reader.cachedCrc; // minizip checked it
}
#endif

ArchiveStatus ExtractFile(ArchiveReader& reader, const std::string& directory,
                          const std::string& outputPath) {
    const ArchiveItem& item = reader.cachedItem;
    if (reader.cachedEncrypted)
        return Fail(reader, ArchiveStatus::DecompressionFailed, "encrypted data");
    if (reader.cachedMethod != MethodStored && reader.cachedMethod != MethodDeflate)
        return Fail(reader, ArchiveStatus::DecompressionFailed,
                    "unknown compression method " + std::to_string(reader.cachedMethod));

    // A read-only file of that name stays, as it would on Windows.
    std::error_code ec;
    const fs::file_status existing = fs::symlink_status(platform::PathFromUtf8(outputPath), ec);
    if (fs::is_directory(existing) ||
        (fs::is_regular_file(existing) &&
         (existing.permissions() & fs::perms::owner_write) == fs::perms::none))
        return Fail(reader, ArchiveStatus::OutputNotCreated,
                    "a folder or a read-only file of that name is in the way");

    std::string temporary;
    File output = postprocess_detail::CreateTemporaryFile(directory, temporary);
    if (!output.IsOpen())
        return Fail(reader, ArchiveStatus::OutputNotCreated, platform::ErrorReason(errno));
    struct RemoveUnlessKept {
        const std::string& path;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (!keep)
                platform::RemoveFile(path);
        }
    } cleanup{temporary};

    unzFile file = reader.archive.get();
    OpenEntry entry(file);
    const bool inflatedHere = reader.cachedMethod == MethodDeflate && InflateWithIsal;
    if (!entry.Open(/*raw=*/inflatedHere))
        return Fail(reader, ArchiveStatus::DecompressionFailed, "damaged data");
    std::uint64_t total = 0;
    if (inflatedHere) {
        if (const auto failed = InflateEntry(reader, output, total))
            return *failed;
    } else {
        if (const auto failed = CopyStoredEntry(reader, output, total))
            return *failed;
        // minizip checks the CRC of an entry it read here, and only when the declared size was
        // reached, so the size is checked below as well.
        if (entry.Close() != UNZ_OK)
            return Fail(reader, ArchiveStatus::DecompressionFailed, "CRC error");
    }
    if (total != item.uncompressedSize)
        return Fail(reader, ArchiveStatus::DecompressionFailed, "wrong size");
    if (inflatedHere && InflatedCrc(reader) != reader.cachedCrc)
        return Fail(reader, ArchiveStatus::DecompressionFailed, "CRC error");

    if (item.attributes & FileAttributeReadOnly)
        output.MakeReadOnly();
    // Linux keeps no creation time; access and modification times are what can be set there.
    output.SetTimes(item.accessTime, item.modifiedTime, item.creationTime);
    if (!output.Close())
        return Fail(reader, ArchiveStatus::WriteFailed, platform::ErrorReason(errno));
    if (const int error = platform::ReplaceByRename(temporary, outputPath))
        return Fail(reader, ArchiveStatus::OutputNotCreated, platform::ErrorReason(error));
    cleanup.keep = true;
    return ArchiveStatus::Success;
}

// minizip opens archives with the narrow fopen, which on Windows cannot name every file: its
// stdio functions, with the archive opened by the platform's stream.
voidpf OpenArchiveStream(voidpf, const void* path, int mode) {
    const char* letters = (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ
                              ? "rb"
                          : (mode & ZLIB_FILEFUNC_MODE_EXISTING) ? "r+b"
                                                                 : "wb";
    return path ? platform::OpenStream(platform::PathFromUtf8(static_cast<const char*>(path)),
                                       letters)
                : nullptr;
}

} // namespace

ArchiveReader* OpenArchive(const std::string& path, const std::string& baseDirectory) {
    std::error_code ec;
    // Names are UTF-8 from here on, on every system.
    std::string base =
        baseDirectory.empty() ? platform::Utf8FromPath(fs::current_path(ec)) : baseDirectory;
    if (ec)
        return nullptr;
    if (base.empty() || (base.back() != '/' && base.back() != '\\'))
        base += '/';
    zlib_filefunc64_def stdio{};
    fill_fopen64_filefunc(&stdio);
    stdio.zopen64_file = OpenArchiveStream;
    UnzFilePtr archive(unzOpen2_64(path.c_str(), &stdio));
    if (!archive)
        return nullptr;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK || global.number_entry > INT32_MAX)
        return nullptr;
    auto reader = std::make_unique<ArchiveReader>();
    reader->archive = std::move(archive);
    reader->baseDirectory = std::move(base);
    reader->itemCount = static_cast<std::int32_t>(global.number_entry);
#if KESTRUNE_HAVE_ISAL
    reader->path = path;
#endif
    return reader.release();
}

ArchiveStatus GetArchiveItem(ArchiveReader* reader, std::int32_t index, ArchiveItem& item) {
    if (!reader || index < -1 || index >= reader->itemCount)
        return ArchiveStatus::BadArgument;
    if (index == -1) {
        item = ArchiveItem{};
        item.index = reader->itemCount;
        return ArchiveStatus::Success;
    }
    if (index != reader->cachedIndex) {
        if (const ArchiveStatus moved = MoveTo(*reader, index); moved != ArchiveStatus::Success)
            return moved;
        if (const ArchiveStatus read = ReadCurrentItem(*reader, index);
            read != ArchiveStatus::Success)
            return read;
    }
    item = reader->cachedItem;
    return ArchiveStatus::Success;
}

ArchiveStatus ExtractArchiveItem(ArchiveReader* reader, std::int32_t index,
                                 const std::string& target) {
    if (!reader || index < 0 || index >= reader->itemCount)
        return ArchiveStatus::BadArgument;
    if (const ArchiveStatus moved = MoveTo(*reader, index); moved != ArchiveStatus::Success)
        return moved;
    ArchiveItem item;
    if (const ArchiveStatus queried = GetArchiveItem(reader, index, item);
        queried != ArchiveStatus::Success)
        return queried;

    const std::string relative = WithForwardSlashes(target);
    const std::string& base = reader->baseDirectory;
    if (!postprocess_detail::LiesBelow(platform::PathFromUtf8(base),
                                       platform::PathFromUtf8(base + relative)))
        return ArchiveStatus::BadArgument;

    if (item.attributes & FileAttributeDirectory) {
        MakeDirectories(base, relative);
        std::error_code ec;
        return fs::is_directory(platform::PathFromUtf8(base + relative), ec)
                   ? ArchiveStatus::Success
                   : ArchiveStatus::OutputNotCreated;
    }
    const auto split = relative.rfind('/');
    const std::string directoryPart =
        split == std::string::npos ? std::string() : relative.substr(0, split + 1);
    const std::string filePart = split == std::string::npos ? relative : relative.substr(split + 1);
    if (filePart.empty() || filePart == "." || filePart == "..")
        return ArchiveStatus::OutputNotCreated;
    MakeDirectories(base, directoryPart);
    return ExtractFile(*reader, base + directoryPart, base + directoryPart + filePart);
}

const std::string& LastArchiveProblem(const ArchiveReader* reader) {
    static const std::string none;
    return reader ? reader->problem : none;
}

ArchiveStatus CloseArchive(ArchiveReader* reader) {
    if (!reader)
        return ArchiveStatus::BadArgument;
    delete reader;
    return ArchiveStatus::Success;
}

void MakeDirectories(const std::string& base, const std::string& path) {
    std::string root = WithForwardSlashes(base);
    std::error_code ec;
    if (!root.empty()) {
        if (root.size() > 1 && root.back() == '/')
            root.pop_back();
        fs::create_directory(platform::PathFromUtf8(root), ec);
        root += '/';
    }
    if (path.empty())
        return;
    fs::create_directories(platform::PathFromUtf8(root + WithForwardSlashes(path)), ec);
}
