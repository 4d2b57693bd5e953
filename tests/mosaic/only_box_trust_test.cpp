#include "mosaic/OnlyBoxTrust.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using mosaic_detail::GatherTrust;

namespace {

// Only the text counts here: the gathering never decodes a certificate.
std::string Certificate(const std::string& body) {
    return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----";
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class OnlyBoxTrustTest : public ::testing::Test {
protected:
    // A system folder as the packages leave it: one file per authority, a hash link to each,
    // the bundle of them all, and what is no certificate.
    void SetUp() override {
        Write(m_system / "Alpha.pem", Certificate("alpha"));
        Write(m_system / "Beta.pem", "comment before\n" + Certificate("beta") + "\n");
        fs::create_symlink("Alpha.pem", m_system / "1a2b3c4d.0");
        Write(m_system / "ca-certificates.crt",
              Certificate("alpha") + "\n" + Certificate("beta") + "\n");
        Write(m_system / ".hidden", Certificate("hidden"));
        Write(m_system / "README", "no certificate here");
        fs::create_directory(m_system / "java");
        Write(m_system / "java" / "cacerts.pem", Certificate("nested"));
    }

    testing_support::Sandbox m_sandbox;
    fs::path m_system = m_sandbox.MakeDirectory("certs");
    fs::path m_into = m_sandbox.MakeDirectory("call");
};

TEST_F(OnlyBoxTrustTest, HoldsTheExtraAuthorityAndEachOfTheFoldersOnce) {
    Write(m_into / "extra.pem", Certificate("extra"));
    const auto trust = GatherTrust(m_system, (m_into / "extra.pem").string(), m_into);
    ASSERT_FALSE(trust.bundle.empty());
    const std::string bundle = Read(trust.bundle);
    for (const char* body : {"extra", "alpha", "beta"})
        EXPECT_EQ(Count(bundle, "\n" + std::string(body) + "\n"), 1) << body;
    // What libcurl skips too: hidden files and folders within.
    EXPECT_EQ(Count(bundle, "hidden"), 0);
    EXPECT_EQ(Count(bundle, "nested"), 0);
    EXPECT_EQ(Count(bundle, "BEGIN CERTIFICATE"), 3);
    EXPECT_EQ(Count(bundle, "END CERTIFICATE"), 3);
    // The folder named instead of the system's holds nothing to read.
    ASSERT_TRUE(fs::is_directory(trust.emptyFolder));
    EXPECT_TRUE(fs::is_empty(trust.emptyFolder));
}

TEST_F(OnlyBoxTrustTest, WithoutAnExtraAuthorityHoldsTheFoldersAlone) {
    const auto trust = GatherTrust(m_system, "", m_into);
    ASSERT_FALSE(trust.bundle.empty());
    EXPECT_EQ(Count(Read(trust.bundle), "BEGIN CERTIFICATE"), 2);
}

// libcurl's own places are kept, and so what it reports about them.
TEST_F(OnlyBoxTrustTest, GathersNothingWhenAPlaceCannotBeRead) {
    EXPECT_TRUE(GatherTrust(m_sandbox.Root() / "no-such-folder", "", m_into).bundle.empty());
    EXPECT_TRUE(GatherTrust(m_system, (m_into / "missing.pem").string(), m_into).bundle.empty());
    EXPECT_TRUE(GatherTrust(m_sandbox.MakeDirectory("empty"), "", m_into).bundle.empty());
    EXPECT_TRUE(GatherTrust(m_system, "", m_into / "no-such-call").bundle.empty());
}

} // namespace
