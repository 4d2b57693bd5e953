#pragma once
// A digest of the whole file that a server states beside it: S3's ETag of an object uploaded in
// one piece (its MD5, unless the object is encrypted with a key of its own), a Content-MD5 or
// an x-amz-checksum-* header of a whole-file answer. The kept file is checked against it, so a
// body spoilt on the way, or stitched from answers that do not fit, is never taken for the tile.

#include <string>
#include <string_view>

namespace download {

// The headers of one answer that may state a digest; the ETag is the transfer's own.
struct DigestHeaders {
    bool fromS3 = false;              // an x-amz-request-id or x-amz-id-2 came with it
    bool encryptedWithOwnKey = false; // x-amz-server-side-encryption other than AES256
    bool composite = false;           // x-amz-checksum-type COMPOSITE: a digest of parts
    std::string contentMd5;           // base64, as sent
    std::string checksumName;         // "sha256", "sha1", "crc32" (x-amz-checksum-<name>)
    std::string checksumValue;        // base64, as sent
};

// Notes the header `name: value` when it is one of those above.
void NoteDigestHeader(DigestHeaders& headers, std::string_view name, std::string_view value);

// The digest the answer states of the whole file, as "<algorithm>:<lowercase hex>" ("md5:...",
// "sha256:...", "sha1:...", "crc32:..."), or empty. A range answer's Content-MD5 and checksums
// are of the range only; its ETag still names the whole object.
std::string StatedDigest(const DigestHeaders& headers, const std::string& etag, bool wholeBody);

} // namespace download
