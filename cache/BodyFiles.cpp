/*
 * Digests, copies and links tile bodies for CacheClaim, reporting failures as errno values.
 * Sources to be read pass one check that they are regular files, then one read loop that hashes
 * and, for a plain copy, writes in the same pass, so size and digest describe exactly the bytes
 * read.
 */
#include "cache/BodyFiles.h"

#include "cache/Digest.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace cache_detail {

namespace {

constexpr std::size_t kBlock = 1 << 20;

// Reads `from` to its end into the digest, writing each block to `to` as well when it is open.
int Pump(platform::File& from, platform::File* to, BodyFacts& facts) {
    BodyDigest digest;
    std::vector<char> buffer(kBlock);
    // The digest is set only at the end of the file, so after an error `facts` holds a partial
    // size and must not be used. A body of 2,500,000 bytes takes at least three reads, then one
    // returning 0.
    facts.size = 0;
    for (;;) {
        const std::int64_t got = from.Read(buffer.data(), buffer.size());
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        digest.Update(buffer.data(), static_cast<std::size_t>(got));
        if (to && !to->WriteAll(buffer.data(), static_cast<std::size_t>(got)))
            return errno;
        facts.size += got;
    }
    facts.digest = digest.Hex();
    return 0;
}

platform::File OpenRegular(const std::string& path, int& error) {
    platform::File file = platform::File::OpenExisting(path, platform::File::Access::Read);
    if (!file.IsOpen()) {
        error = errno;
        return file;
    }
    const auto status = file.Status();
    if (!status || !status->regular) {
        // EINVAL marks something other than a regular file, which Deliver treats as a damaged
        // entry, like ENOENT.
        error = status ? EINVAL : errno;
        return platform::File();
    }
    error = 0;
    return file;
}

} // namespace

int DigestOf(const std::string& path, BodyFacts& facts) {
    int error = 0;
    platform::File file = OpenRegular(path, error);
    if (!file.IsOpen())
        return error;
    return Pump(file, nullptr, facts);
}

int CloneOrCopy(const std::string& from, const std::string& to, bool ownerOnly, BodyFacts& facts) {
    int error = 0;
    platform::File source = OpenRegular(from, error);
    if (!source.IsOpen())
        return error;
    platform::File target = platform::File::CreateNew(
        to, platform::File::Access::Write,
        ownerOnly ? platform::File::Readers::OwnerOnly : platform::File::Readers::Everyone);
    // Returning here skips the removal below, so a file already at `to` survives.
    if (!target.IsOpen())
        return errno;
    // An empty result leads to copying; a non-zero one is a failure, with no copy tried.
    const std::optional<int> cloned = platform::CloneFile(source, target);
    if (cloned && *cloned == 0)
        error =
            Pump(source, nullptr, facts); // the blocks are shared: read them once for the digest
    else
        error = cloned ? *cloned : Pump(source, &target, facts);
    // A failed close fails the copy too, but an earlier error is kept.
    if (!target.Close() && error == 0)
        error = errno;
    if (error != 0)
        platform::RemoveFile(to);
    return error;
}

int HardLink(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(platform::PathFromUtf8(from), platform::PathFromUtf8(to), ec);
    // CacheClaim falls back to CloneOrCopy on any non-zero value.
    return ec.value();
}

} // namespace cache_detail
