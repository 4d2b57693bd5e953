#include "platform/RegistryFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using platform::detail::FileState;
using platform::detail::ReadStoreFile;

namespace {

TEST(RegistryFileTest, ReadsRegularFilesUpToTheLimitAndRefusesTheRest) {
    testing_support::Sandbox sandbox;
    constexpr std::size_t kLimit = 16;
    const auto file = [&](const char* name, std::size_t size) {
        const fs::path path = sandbox.Root() / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'a');
        return path;
    };
    const struct {
        const char* what;
        fs::path path;
        FileState state;
        std::size_t size;
    } cases[] = {
        {"empty", file("empty", 0), FileState::Read, 0},
        {"at the limit", file("full", kLimit), FileState::Read, kLimit},
        {"one byte over", file("over", kLimit + 1), FileState::Refused, 0},
#ifndef _WIN32
        {"character device", "/dev/zero", FileState::Refused, 0},
#endif
        {"folder", sandbox.Root(), FileState::Refused, 0},
        {"missing", sandbox.Root() / "none", FileState::Missing, 0},
        {"under a file", file("plain", 1) / "settings.conf", FileState::Missing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::detail::FileContent content = ReadStoreFile(c.path, kLimit);
        EXPECT_EQ(content.state, c.state);
        EXPECT_EQ(content.text, std::string(c.size, 'a'));
        // A refusal says which file and why; the rest have nothing to say.
        EXPECT_EQ(content.problem.rfind(c.path.string(), 0) == 0, c.state == FileState::Refused)
            << content.problem;
    }
}

} // namespace
