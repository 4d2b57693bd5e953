/*
 * Turns an entry's record into text lines and back. WriteEntry fills a temporary file and renames
 * it over the record, so a reader meets the old record or the new one, never half of one.
 * ReadEntry takes nothing on faith: size, first line, numbers and the body's name are checked, and
 * a record that fails is reported like a missing one. The field names must stay the same in both
 * functions.
 */
#include "cache/EntryFile.h"

#include "platform/AtomicReplace.h"
#include "platform/File.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <charconv>
#include <sstream>

namespace cache_detail {

namespace {

// Compared whole on reading: after a change here ReadEntry refuses the records already on disk,
// and Claim reports their tiles as Missing.
constexpr const char* kFirstLine = "kestrune tile cache 1";
// A record is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaxRecord = 64 * 1024;

// The number must fill the whole text: "12" passes, while "12x", " 12" and an empty value fail.
bool ReadNumber(const std::string& text, std::int64_t& number) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end;
}

} // namespace

// TileCache::CleanUp finds leftovers by the .tmp ending and takes the 32 characters after the
// leading dot as their key.
std::string TemporaryBeside(const std::string& path) {
    return platform::HiddenNameBeside(path, "-" + platform::UniqueSuffix() + ".tmp");
}

namespace {

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

std::optional<cache::EntryRecord> ReadEntry(const std::string& path) {
    platform::File file = platform::File::OpenExisting(path, platform::File::Access::Read);
    if (!file.IsOpen())
        return std::nullopt;
    // Asked of the open file rather than the path, so the answer describes the very file read
    // below; the size limit also bounds the allocation.
    const auto status = file.Status();
    if (!status || !status->regular || status->size > static_cast<std::int64_t>(kMaxRecord))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(status->size), '\0');
    std::size_t got = 0;
    // One read may return less than asked; an end before the recorded size means the file shrank
    // meanwhile, and the record is refused.
    while (got < text.size()) {
        const std::int64_t n = file.Read(text.data() + got, text.size() - got);
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine)
        return std::nullopt;
    cache::EntryRecord record;
    bool sized = false, checked = false;
    while (std::getline(lines, line)) {
        // Only the first space divides name from value, so a value may hold spaces, as dates do.
        // Names not known here are skipped, and a repeated name keeps its last value.
        const std::size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (name == "product")
            record.product = value;
        else if (name == "url")
            record.url = value;
        else if (name == "etag")
            record.validator.etag = value;
        else if (name == "last-modified")
            record.validator.lastModified = value;
        else if (name == "size")
            sized = ReadNumber(value, record.size) && record.size >= 0;
        else if (name == "xxh128")
            record.digest = value;
        else if (name == "checked")
            checked = ReadNumber(value, record.checked);
        else if (name == "used")
            (void)ReadNumber(value, record.used); // 0 when unreadable: the first to go
        else if (name == "data")
            record.data = value;
    }
    // The body's name may never lead out of the store's folder.
    if (!sized || !checked || record.digest.size() != 32 || record.data.empty() ||
        record.data.find_first_of("/\\") != std::string::npos || record.data[0] == '.')
        return std::nullopt;
    // Product and URL are not checked here; Claim compares them with the key it was asked for.
    return record;
}

int WriteEntry(const std::string& path, const cache::EntryRecord& record, bool ownerOnly) {
    // ReadEntry splits at line breaks, so one inside a value would cut it short and turn the rest
    // into a field of its own.
    for (const std::string* field : {&record.product, &record.url, &record.validator.etag,
                                     &record.validator.lastModified, &record.digest, &record.data})
        if (HasLineBreak(*field))
            return EINVAL;
    std::ostringstream text;
    text << kFirstLine << '\n'
         << "product " << record.product << '\n'
         << "url " << record.url << '\n'
         << "etag " << record.validator.etag << '\n'
         << "last-modified " << record.validator.lastModified << '\n'
         << "size " << record.size << '\n'
         << "xxh128 " << record.digest << '\n'
         << "checked " << record.checked << '\n'
         << "used " << record.used << '\n'
         << "data " << record.data << '\n';
    const std::string body = text.str();
    const std::string temporary = TemporaryBeside(path);
    platform::File file = platform::File::CreateNew(temporary, platform::File::Access::Write,
                                                    ownerOnly ? platform::File::Readers::OwnerOnly
                                                              : platform::File::Readers::Everyone);
    if (!file.IsOpen())
        return errno;
    // The first failure is the one reported: a later failing close does not replace it.
    int error = file.WriteAll(body.data(), body.size()) ? 0 : errno;
    if (!file.Close() && error == 0)
        error = errno;
    if (error == 0)
        error = platform::ReplaceByRename(temporary, path);
    if (error != 0)
        platform::RemoveFile(temporary);
    return error;
}

} // namespace cache_detail
