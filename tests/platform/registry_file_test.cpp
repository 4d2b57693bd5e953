#include "platform/RegistryFile.h"
#include "platform/TemporaryName.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using platform::detail::FileState;
using platform::detail::ReadStoreFile;
using platform::detail::WriteFileAtomically;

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

namespace {

// A write killed before its rename (kill -9, power cut) left its copy beside the store; the next
// write removes it, and leaves what a running program or another name owns.
TEST(RegistryFileTest, AWriteRemovesWhatAKilledWriteLeft) {
    testing_support::Sandbox sandbox;
    const fs::path store = sandbox.Root() / "settings.conf";
    // No process has an id this large: the one that made these is gone.
    const std::string gone = "2147483000-0123456789abcdef";
    const std::string running = std::to_string(platform::CurrentProcessId()) + "-0123456789abcdef";
    const std::string kept[] = {"settings.conf." + running,
                                "settings.conf.damaged-20260305T142233Z", "other.conf." + gone,
                                "settings.conf." + gone + ".bak"};
    for (const std::string& name : kept)
        std::ofstream(sandbox.Root() / name) << "[Software\\\\Kestrune]\n";
    std::ofstream(sandbox.Root() / ("settings.conf." + gone)) << "[Software";

    ASSERT_TRUE(WriteFileAtomically(store, "[Software\\\\Kestrune]\n"));
    EXPECT_FALSE(fs::exists(sandbox.Root() / ("settings.conf." + gone)));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(sandbox.Root() / name)) << name;
}

} // namespace
