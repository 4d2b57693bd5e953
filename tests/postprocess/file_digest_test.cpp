// A download is checked against the digest its server stated, whatever the algorithm.

#include "postprocess/FileDigest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using postprocess_detail::FileDigestProblem;

namespace {

struct DigestCase {
    // Serves as the test's name suffix and as part of the temporary file's name, so it must be
    // unique and hold only letters and digits.
    const char* name;
    const char* digest;
    const char* problem; // the start of the reason, nullptr: none
};

class FileDigestTest : public ::testing::TestWithParam<DigestCase> {};

TEST_P(FileDigestTest, NamesAMismatch) {
    const DigestCase& c = GetParam();
    const std::string path = ::testing::TempDir() + "digest-" + c.name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the digest is computed. The matching digests below belong to exactly these
    // bytes.
    std::ofstream(path, std::ios::binary) << "The quick brown fox jumps over the lazy dog";
    const auto problem = FileDigestProblem(path, c.digest);
    // Searching backwards from position 0 matches only at the start; a missing problem becomes an
    // empty string and fails the comparison.
    if (c.problem)
        EXPECT_EQ(problem.value_or("").rfind(c.problem, 0), 0u) << problem.value_or("none");
    else
        EXPECT_FALSE(problem) << *problem;
}

// An algorithm that is not recognised, as in the crc64nvme row, must yield no problem instead of a
// mismatch.
INSTANTIATE_TEST_SUITE_P(
    Digests, FileDigestTest,
    ::testing::Values(
        DigestCase{"Md5", "md5:9e107d9d372bb6826bd81d3542a419d6", nullptr},
        DigestCase{"Md5Wrong", "md5:0123456789abcdef0123456789abcdef",
                   "the download does not match the MD5 the server gave for it"},
        DigestCase{"Sha1", "sha1:2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", nullptr},
        DigestCase{"Sha256",
                   "sha256:d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592",
                   nullptr},
        DigestCase{"Crc32", "crc32:414fa339", nullptr},
        DigestCase{"Crc32Wrong", "crc32:00000000", "the download does not match the CRC32"},
        DigestCase{"UnknownAlgorithm", "crc64nvme:0000", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
