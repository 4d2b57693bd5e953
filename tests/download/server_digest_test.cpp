// Which answers state a digest of the whole file, and which only look as if they did.

#include "download/ServerDigest.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace download;

namespace {

struct DigestCase {
    const char* name;
    // Pairs in a vector rather than a map, so the names reach NoteDigestHeader in the order and
    // spelling written here.
    std::vector<std::pair<const char*, const char*>> headers;
    const char* etag;
    // False stands for an answer that carries only a range of the file.
    bool wholeBody;
    // Empty when the answer states no digest that can be used.
    const char* digest;
};

class StatedDigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(StatedDigestTest, IsTheWholeFilesOrNone) {
    const DigestCase& c = GetParam();
    DigestHeaders headers;
    // Headers are collected one at a time, as they arrive in an answer, and judged only
    // afterwards: a later one, such as the encryption or checksum type, can rule out a digest
    // noted before it.
    for (const auto& [name, value] : c.headers)
        NoteDigestHeader(headers, name, value);
    EXPECT_EQ(StatedDigest(headers, c.etag, c.wholeBody), c.digest);
}

// Quoted and in upper case, while the expected digest below is bare, in lower case and prefixed
// with its algorithm, so the cases also check that the spelling is normalised.
constexpr const char* Md5Etag = "\"9E107D9D372BB6826BD81D3542A419D6\"";
constexpr const char* Md5 = "md5:9e107d9d372bb6826bd81d3542a419d6";

// An S3 ETag describes the whole object, so it counts on a range as well; Content-MD5 covers the
// body it came with and counts only when that is the whole file. The length is checked after
// decoding: the 16 base64 characters of ContentMd5TooShort give 12 bytes, where an MD5 has 16. A
// "-12" suffix, a composite checksum or an unknown algorithm gives no digest instead of one that
// would refuse a good file.
INSTANTIATE_TEST_SUITE_P(
    Answers, StatedDigestTest,
    ::testing::Values(
        DigestCase{"S3EtagOfOnePiece", {{"x-amz-request-id", "X"}}, Md5Etag, true, Md5},
        DigestCase{"S3EtagOnARange", {{"X-Amz-Id-2", "X"}}, Md5Etag, false, Md5},
        DigestCase{"S3EtagOfAMultipartUpload",
                   {{"x-amz-request-id", "X"}},
                   "\"9e107d9d372bb6826bd81d3542a419d6-12\"",
                   true,
                   ""},
        DigestCase{"S3EtagOfAnObjectUnderItsOwnKey",
                   {{"x-amz-request-id", "X"}, {"x-amz-server-side-encryption", "aws:kms"}},
                   Md5Etag,
                   true,
                   ""},
        DigestCase{"S3EtagUnderS3sOwnKey",
                   {{"x-amz-request-id", "X"}, {"x-amz-server-side-encryption", "AES256"}},
                   Md5Etag,
                   true,
                   Md5},
        // Another server's 32 hex digits may be anything.
        DigestCase{"EtagOfAnotherServer", {}, Md5Etag, true, ""},
        DigestCase{"ContentMd5", {{"Content-MD5", "nhB9nTcrtoJr2B01QqQZ1g=="}}, "", true, Md5},
        DigestCase{
            "ContentMd5OfARange", {{"Content-MD5", "nhB9nTcrtoJr2B01QqQZ1g=="}}, "", false, ""},
        DigestCase{
            "ContentMd5NotBase64", {{"Content-MD5", "nhB9nTcrtoJr2B01QqQZ1g!="}}, "", true, ""},
        DigestCase{"ContentMd5TooShort", {{"Content-MD5", "nhB9nTcrtoJr2B01"}}, "", true, ""},
        DigestCase{"Sha256Checksum",
                   {{"x-amz-checksum-sha256", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="}},
                   "",
                   true,
                   "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{
            "Crc32Checksum", {{"x-amz-checksum-crc32", "AAAAAA=="}}, "", true, "crc32:00000000"},
        DigestCase{"CompositeChecksum",
                   {{"x-amz-checksum-crc32", "AAAAAA=="}, {"x-amz-checksum-type", "COMPOSITE"}},
                   "",
                   true,
                   ""},
        DigestCase{
            "ChecksumNotKnownHere", {{"x-amz-checksum-crc64nvme", "AAAAAAAAAAA="}}, "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
