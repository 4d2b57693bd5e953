#include "platform/AtomicReplace.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/FreeSpace.h"
#include "platform/SharedModule.h"
#include "platform/TemporaryName.h"
#include "platform/Utf8Path.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using platform::File;
using platform::FileLock;
using platform::LockResult;
using platform::PathFromUtf8;
using platform::Utf8FromPath;

namespace {

std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool WaitFor(const fs::path& path) {
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The other process of the lock tests: this same program, running only this case, told by its
// environment which lock to take and whether to let it go when asked or to die holding it.
TEST(OsServicesChild, HoldsALock) {
    const char* lock = std::getenv("KESTRUNE_TEST_LOCK");
    if (!lock || !*lock)
        GTEST_SKIP() << "run by the lock tests in a process of its own";
    FileLock held;
    if (held.TryTake(lock) != LockResult::Taken)
        std::_Exit(3);
    Put(PathFromUtf8(std::getenv("KESTRUNE_TEST_READY")), "ready");
    const char* release = std::getenv("KESTRUNE_TEST_RELEASE");
    if (!release || !*release)
        std::_Exit(0); // holding it: the system must let it go
    if (!WaitFor(PathFromUtf8(release)))
        std::_Exit(4);
    held.RemoveAndRelease();
}

TEST(OsServicesTest, ALockHeldByAnotherProcessIsBusyUntilItEndsOrLetsGo) {
    testing_support::Sandbox sandbox;
    for (const bool dies : {false, true}) {
        SCOPED_TRACE(dies ? "the holder dies holding it" : "the holder lets go");
        const fs::path lock = sandbox.Root() / (dies ? ".N38W105.hgt.zip.lock" : ".other.lock");
        const fs::path ready = sandbox.Root() / (dies ? "ready-dies" : "ready-lets-go");
        const fs::path release = sandbox.Root() / "release";
        testing_support::SetEnvironment("KESTRUNE_TEST_LOCK", Utf8FromPath(lock));
        testing_support::SetEnvironment("KESTRUNE_TEST_READY", Utf8FromPath(ready));
        testing_support::SetEnvironment("KESTRUNE_TEST_RELEASE", dies ? "" : Utf8FromPath(release));
        testing_support::HelperProcess holder(platform::ProgramPath(),
                                              {"--gtest_filter=OsServicesChild.HoldsALock"});
        testing_support::UnsetEnvironment("KESTRUNE_TEST_LOCK");
        ASSERT_TRUE(holder.Started());
        ASSERT_TRUE(WaitFor(ready));

        FileLock mine;
        if (!dies) {
            EXPECT_EQ(mine.TryTake(Utf8FromPath(lock)), LockResult::Busy);
            EXPECT_FALSE(mine.Held());
            Put(release, "go");
        }
        EXPECT_EQ(holder.Wait(), 0);
        EXPECT_EQ(mine.TryTake(Utf8FromPath(lock)), LockResult::Taken);
        EXPECT_TRUE(mine.Held());
        mine.RemoveAndRelease();
        EXPECT_FALSE(fs::exists(lock));
    }
}

// Two openings in one process exclude each other as two processes do: two fetches in one
// program (the tests) must not share a tile either.
// The raster module is looked for beside the program: its path must not depend on the
// working directory (a fetch works in the output directory) nor, on Linux, on /proc, which a
// chroot or a minimal container may lack.
TEST(OsServicesTest, TheProgramsOwnPathHoldsWhereverTheRunMoves) {
    testing_support::Sandbox sandbox; // the working directory is now a new folder
    const fs::path program = platform::ProgramPath();
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(program.is_absolute()) << program;
    EXPECT_TRUE(fs::is_regular_file(program)) << program;
#ifndef _WIN32
    EXPECT_EQ(program, fs::canonical("/proc/self/exe"));
#endif
}

TEST(OsServicesTest, ALockExcludesASecondHolderInTheSameProcess) {
    testing_support::Sandbox sandbox;
    const std::string lock = Utf8FromPath(sandbox.Root() / ".tile.lock");
    FileLock first, second;
    ASSERT_EQ(first.TryTake(lock), LockResult::Taken);
    EXPECT_EQ(second.TryTake(lock), LockResult::Busy);
    first.Release();
    EXPECT_EQ(second.TryTake(lock), LockResult::Taken);
}

// How fetches into one folder tell that they are not alone: each holds a shared lock; one
// that can turn its own into an exclusive one is the only one there.
TEST(OsServicesTest, SharedLocksExcludeOnlyAnExclusiveOne) {
    testing_support::Sandbox sandbox;
    const std::string path = Utf8FromPath(sandbox.Root() / ".kestrune-fetches.lock");
    File first = File::OpenLockFile(path), second = File::OpenLockFile(path);
    ASSERT_TRUE(first.IsOpen() && second.IsOpen());
    EXPECT_EQ(first.TryLock(platform::LockKind::Exclusive), LockResult::Taken);
    EXPECT_EQ(second.TryLock(platform::LockKind::Shared), LockResult::Busy);
    ASSERT_TRUE(first.Lock(platform::LockKind::Shared)); // converted
    EXPECT_EQ(second.TryLock(platform::LockKind::Shared), LockResult::Taken);
    EXPECT_EQ(first.TryLock(platform::LockKind::Exclusive), LockResult::Busy);
    ASSERT_TRUE(second.Unlock());
    EXPECT_EQ(first.TryLock(platform::LockKind::Exclusive), LockResult::Taken);
}

TEST(OsServicesTest, AReplaceOverAnExistingFileIsOneStep) {
    testing_support::Sandbox sandbox;
    const fs::path target = sandbox.Root() / "settings.conf";
    const fs::path fresh = sandbox.Root() / "settings.conf.new";
    Put(target, "old");
    Put(fresh, "new");
    // A reader that has the old file open keeps reading it; the name shows the new one.
    File reader = File::OpenExisting(Utf8FromPath(target), File::Access::Read);
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_EQ(platform::ReplaceByRename(Utf8FromPath(fresh), Utf8FromPath(target)), 0);
    EXPECT_EQ(Text(target), "new");
    EXPECT_FALSE(fs::exists(fresh));
    char old[8] = {};
    EXPECT_EQ(reader.Read(old, sizeof old), 3);
    EXPECT_EQ(std::string(old), "old");

    // Without replacing, nothing moves.
    Put(fresh, "newer");
    EXPECT_EQ(platform::RenameWithoutReplacing(Utf8FromPath(fresh), Utf8FromPath(target)), EEXIST);
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Text(fresh), "newer");
    const fs::path free = sandbox.Root() / "settings.conf.damaged";
    EXPECT_EQ(platform::RenameWithoutReplacing(Utf8FromPath(fresh), Utf8FromPath(free)), 0);
    EXPECT_EQ(Text(free), "newer");

    // A folder replaces no folder that holds something.
    fs::create_directories(sandbox.Root() / "built" / "a");
    fs::create_directories(sandbox.Root() / "final" / "b");
    const int error = platform::ReplaceByRename(Utf8FromPath(sandbox.Root() / "built"),
                                                Utf8FromPath(sandbox.Root() / "final"));
    EXPECT_TRUE(error == EEXIST || error == ENOTEMPTY) << error;
    EXPECT_TRUE(fs::exists(sandbox.Root() / "final" / "b"));
}

TEST(OsServicesTest, CreatingANewFileNeverTakesAnExistingName) {
    testing_support::Sandbox sandbox;
    const std::string path = Utf8FromPath(sandbox.Root() / "tile.part");
    File first = File::CreateNew(path);
    ASSERT_TRUE(first.IsOpen());
    ASSERT_TRUE(first.WriteAll("abc", 3));
    ASSERT_TRUE(first.Close());
    File second = File::CreateNew(path);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Text(path), "abc");
#ifndef _WIN32
    // A link planted under the name, dangling or not, is not followed.
    const fs::path outside = sandbox.Root() / "outside";
    fs::create_symlink(outside, sandbox.Root() / "planted.part");
    EXPECT_FALSE(File::CreateNew(Utf8FromPath(sandbox.Root() / "planted.part")).IsOpen());
    EXPECT_FALSE(fs::exists(outside));
    Put(outside, "keep");
    EXPECT_FALSE(
        File::OpenExisting(Utf8FromPath(sandbox.Root() / "planted.part"), File::Access::Write)
            .IsOpen());
    EXPECT_FALSE(File::OpenLockFile(Utf8FromPath(sandbox.Root() / "planted.part")).IsOpen());
    EXPECT_EQ(Text(outside), "keep");
    // A FIFO opens at once, and says it is no regular file.
    const fs::path fifo = sandbox.Root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    File opened = File::OpenExisting(fifo.string(), File::Access::Read);
    ASSERT_TRUE(opened.IsOpen());
    ASSERT_TRUE(opened.Status());
    EXPECT_FALSE(opened.Status()->regular);
#endif
}

// A Windows user's folders often hold letters outside ASCII; every service takes them as UTF-8.
TEST(OsServicesTest, PathsWithNonAsciiLettersWorkInEveryService) {
    testing_support::Sandbox sandbox;
    const fs::path folder = sandbox.Root() / PathFromUtf8("Zoë Ångström") / PathFromUtf8("Kärnten");
    fs::create_directories(folder);
    const std::string utf8 = Utf8FromPath(folder);
    EXPECT_EQ(PathFromUtf8(utf8), folder);
    EXPECT_NE(utf8.find("Zoë Ångström"), std::string::npos);

    const std::string part = utf8 + "/.Höhe.hgt.part";
    File file = File::CreateNew(part);
    ASSERT_TRUE(file.IsOpen()) << errno;
    ASSERT_TRUE(file.WriteAll("tile", 4));
    ASSERT_TRUE(file.Sync());
    ASSERT_TRUE(file.Close());
    ASSERT_EQ(platform::ReplaceByRename(part, utf8 + "/Höhe.hgt"), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(Utf8FromPath(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"Höhe.hgt"});
    {
        // Closed before the removal below: Windows removes an open file's name only once it is
        // closed.
        File read = File::OpenExisting(utf8 + "/Höhe.hgt", File::Access::Read);
        ASSERT_TRUE(read.IsOpen());
        ASSERT_TRUE(read.Status());
        EXPECT_TRUE(read.Status()->regular);
        EXPECT_EQ(read.Status()->size, 4);
    }

    FileLock lock;
    EXPECT_EQ(lock.TryTake(utf8 + "/.Höhe.hgt.lock"), LockResult::Taken);
    lock.RemoveAndRelease();
    EXPECT_TRUE(platform::FreeBytes(utf8).has_value());
    EXPECT_TRUE(platform::MayCreateFilesIn(utf8));
    EXPECT_TRUE(platform::RemoveFile(utf8 + "/Höhe.hgt"));
    EXPECT_TRUE(platform::RemoveFile(utf8 + "/Höhe.hgt")); // already gone: no failure
    names.clear();
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(Utf8FromPath(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{});
}

TEST(OsServicesTest, TemporaryNamesAreUniqueAndNameTheirProcess) {
    const std::string pid = std::to_string(platform::CurrentProcessId());
    const std::string a = platform::UniqueSuffix(), b = platform::UniqueSuffix();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(pid + "-", 0), 0u) << a;
    EXPECT_EQ(a.size(), pid.size() + 1 + 16);
    EXPECT_FALSE(platform::ProcessGone(platform::CurrentProcessId()));
}

TEST(OsServicesTest, FreeSpaceOfAFolderAndOfNone) {
    testing_support::Sandbox sandbox;
    EXPECT_GT(platform::FreeBytes(Utf8FromPath(sandbox.Root())).value_or(0), 0u);
    EXPECT_FALSE(platform::FreeBytes(Utf8FromPath(sandbox.Root() / "missing" / "folder")));
}

TEST(OsServicesTest, AStopEventReachesTheProgramInsteadOfEndingIt) {
    std::atomic<int> seen{0};
    platform::ConsoleStopEvents events([&](int number) { seen = number; });
#ifdef _WIN32
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        GTEST_SKIP() << "no console to send Ctrl+C to";
#else
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
#endif
    for (int i = 0; i < 500 && seen == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(seen, platform::kInterruptSignal);
    EXPECT_EQ(events.First(), platform::kInterruptSignal);
}

} // namespace
