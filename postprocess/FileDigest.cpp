/*
 * Hashes a file in chunks and compares the result, as hex text, with the digest stated for it.
 * FileDigestProblem splits the digest at its colon, Compute picks the hash by the name before it,
 * ReadThrough feeds the file to that hash and Hex writes the result out. Compute has three
 * outcomes that must stay apart: hex text, an empty string when no digest could be made, and none
 * when reading failed, with errno telling why.
 */
#include "postprocess/FileDigest.h"

#include "platform/ErrorText.h"
#include "platform/File.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace postprocess_detail {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Two lowercase digits a byte, high half first: 0x3f becomes "3f" and 0x05 keeps its zero as "05".
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

// Reads the whole file through `add`; false, with errno, when it cannot be read.
template <typename Add> bool ReadThrough(const std::string& path, Add add) {
    platform::File file = platform::File::OpenExisting(path, platform::File::Access::Read);
    if (!file.IsOpen())
        return false;
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const std::int64_t got = file.Read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        add(buffer.data(), static_cast<std::size_t>(got));
    }
}

// The file's digest by `algorithm` in hex; empty for an algorithm not known here, none when the
// file cannot be read.
std::optional<std::string> Compute(const std::string& path, const std::string& algorithm) {
    if (algorithm == "crc32") {
        uLong crc = crc32(0L, Z_NULL, 0);
        if (!ReadThrough(path, [&](const unsigned char* data, std::size_t size) {
                // The running value goes back in with each chunk; a chunk is at most the 1 MiB
                // buffer, so its size fits zlib's uInt.
                crc = crc32(crc, data, static_cast<uInt>(size));
            }))
            return std::nullopt;
        // The highest byte goes first whatever the machine's byte order, so 0x00ab12cd reads
        // "00ab12cd", always eight digits.
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
            static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
        return Hex(bytes, 4);
    }
    const EVP_MD* md = algorithm == "md5"      ? EVP_md5()
                       : algorithm == "sha1"   ? EVP_sha1()
                       : algorithm == "sha256" ? EVP_sha256()
                                               : nullptr;
    if (!md)
        return std::string();
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1)
        return std::string();
    if (!ReadThrough(path, [&](const unsigned char* data, std::size_t size) {
            EVP_DigestUpdate(context.get(), data, size);
        }))
        return std::nullopt;
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), value, &length) != 1)
        return std::string();
    return Hex(value, length);
}

// Called only once a digest was computed, so a name that is none of the first three can only be
// crc32.
std::string AlgorithmName(const std::string& algorithm) {
    if (algorithm == "md5")
        return "MD5";
    if (algorithm == "sha1")
        return "SHA-1";
    if (algorithm == "sha256")
        return "SHA-256";
    return "CRC32";
}

} // namespace

std::optional<std::string> FileDigestProblem(const std::string& path, const std::string& digest) {
    const std::size_t colon = digest.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string algorithm = digest.substr(0, colon);
    const std::optional<std::string> actual = Compute(path, algorithm);
    // The reason comes from the errno ReadThrough left, so no call that may change it belongs
    // between Compute and this line.
    if (!actual)
        return "the download cannot be read: " + platform::ErrorReason(errno);
    // An empty result means there is nothing to compare, which counts as no problem. Otherwise the
    // match is exact, and as Hex writes lowercase, the stated hex has to be lowercase too.
    if (actual->empty() || *actual == digest.substr(colon + 1))
        return std::nullopt;
    return "the download does not match the " + AlgorithmName(algorithm) +
           " the server gave for it (" + digest.substr(colon + 1) + ")";
}

} // namespace postprocess_detail
