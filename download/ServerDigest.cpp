/*
 * Turns the digest headers of one answer into a single "algorithm:hex" text to check the file
 * against. NoteDigestHeader is fed the headers one at a time and fills a DigestHeaders;
 * StatedDigest then picks from what was noted in a fixed order. Nothing here clears the noted
 * texts, so each answer needs a fresh DigestHeaders. A value that does not decode to its
 * algorithm's length counts as not stated.
 */
#include "download/ServerDigest.h"

#include "download/HeaderValues.h"

#include <cstdint>
#include <optional>

namespace download {

namespace {

// Standard base64 (with or without padding) to bytes; none for anything else.
std::optional<std::string> Base64Bytes(std::string_view text) {
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            return std::nullopt;
        // Six bits come in per character and a byte leaves once eight are there: "TWFu" has 12
        // bits after "TW", which gives 0x4D and keeps 4. Older bits shifted out at the top have
        // already been written.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        // char may be signed, and a byte such as 0xFF would then give a negative index.
        const auto value = static_cast<unsigned char>(byte);
        text.push_back(digits[value >> 4]);
        text.push_back(digits[value & 0xF]);
    }
    return text;
}

// "name:<hex>" of a base64 value of exactly `length` bytes; empty for anything else.
std::string DigestOf(const char* name, std::string_view base64, std::size_t length) {
    const std::optional<std::string> bytes = Base64Bytes(base64);
    if (!bytes || bytes->size() != length)
        return {};
    return std::string(name) + ":" + Hex(*bytes);
}

// The MD5 an S3 ETag of a one-piece upload is: 32 hex digits in quotes. A multipart upload's
// ETag ends in "-<parts>" and is no digest of the file.
std::string EtagMd5(const std::string& etag) {
    // 32 digits and two quotes; a weak ETag, W/"...", fails here too.
    if (etag.size() != 34 || etag.front() != '"' || etag.back() != '"')
        return {};
    std::string hex;
    for (std::size_t i = 1; i < 33; ++i) {
        char c = etag[i];
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
        hex.push_back(c);
    }
    return "md5:" + hex;
}

// The length in bytes doubles as the list of supported algorithms: crc32c gives 0, so
// NoteDigestHeader passes it over and keeps a checksum noted before.
std::size_t ChecksumLength(const std::string& name) {
    if (name == "sha256")
        return 32;
    if (name == "sha1")
        return 20;
    if (name == "crc32")
        return 4;
    return 0; // one this program cannot compute: not checked
}

} // namespace

void NoteDigestHeader(DigestHeaders& headers, std::string_view name, std::string_view value) {
    const auto is = [&](std::string_view header) { return EqualsNoCase(name, header); };
    if (is("x-amz-request-id") || is("x-amz-id-2"))
        headers.fromS3 = true;
    else if (is("x-amz-server-side-encryption"))
        headers.encryptedWithOwnKey = !EqualsNoCase(value, "AES256");
    else if (is("x-amz-checksum-type"))
        headers.composite = EqualsNoCase(value, "COMPOSITE");
    else if (is("Content-MD5"))
        headers.contentMd5 = std::string(value);
    else if (StartsWithNoCase(name, "x-amz-checksum-")) {
        // The prefix is 15 characters long. x-amz-checksum-type also starts with it, which is why
        // it is tested earlier. With several known checksums, the last one noted wins.
        std::string algorithm(name.substr(15));
        for (char& c : algorithm)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (ChecksumLength(algorithm) > 0) {
            headers.checksumName = algorithm;
            headers.checksumValue = std::string(value);
        }
    }
}

std::string StatedDigest(const DigestHeaders& headers, const std::string& etag, bool wholeBody) {
    if (wholeBody) {
        // A malformed checksum falls through to Content-MD5 and then to the ETag instead of ending
        // the search.
        if (!headers.checksumName.empty() && !headers.composite) {
            std::string digest = DigestOf(headers.checksumName.c_str(), headers.checksumValue,
                                          ChecksumLength(headers.checksumName));
            if (!digest.empty())
                return digest;
        }
        if (!headers.contentMd5.empty()) {
            std::string digest = DigestOf("md5", headers.contentMd5, 16);
            if (!digest.empty())
                return digest;
        }
    }
    if (headers.fromS3 && !headers.encryptedWithOwnKey)
        return EtagMd5(etag);
    return {};
}

} // namespace download
