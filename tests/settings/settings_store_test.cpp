#include "platform/Registry.h"
#include "platform/Utf8Path.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using settings::ReadSetting;
using settings::WriteSetting;

namespace {

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    testing_support::Sandbox sandbox;
    fs::path store = platform::RegistryFilePath();
};

TEST_F(SettingsStoreTest, StoreLivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(store, sandbox.ConfigHome() / "kestrune" / "settings.conf");
}

TEST_F(SettingsStoreTest, FirstReadCreatesTheFourDefaults) {
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, "/start"), "1080");
    for (auto [name, expected] :
         {std::pair{settings::kDirectoryName, "/start"}, std::pair{settings::kProxyIpName, ""},
          std::pair{settings::kProxyPortName, "1080"},
          std::pair{settings::kUseProxyName, "false"}}) {
        platform::RegistryKey key;
        ASSERT_EQ(platform::RegOpenKey(settings::kKey, platform::RegAccess::Read, key),
                  platform::RegStatus::Ok);
        std::string data;
        EXPECT_EQ(platform::RegQueryValue(key, name, data, 1024), platform::RegStatus::Ok) << name;
        EXPECT_EQ(data, expected) << name;
    }
    // Exactly those four: the defaults do not overwrite themselves on the next read.
    EXPECT_TRUE(WriteSetting(settings::kKey, settings::kProxyPortName, "3128"));
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "3128");
}

TEST_F(SettingsStoreTest, ValuesRoundTripWhateverTheyHold) {
    const std::string tricky[] = {"",
                                  "/home/me/tiles with space",
                                  "a=b=c",
                                  "back\\slash",
                                  "C:\\Users\\Zoë\\Höhenmodelle",
                                  "line\nbreak",
                                  "[bracket]",
                                  "#not a comment",
                                  "ünïcode"};
    for (const std::string& value : tricky) {
        ASSERT_TRUE(WriteSetting(settings::kKey, "Some value", value));
        EXPECT_EQ(ReadSetting(settings::kKey, "Some value", ""), value);
    }
    EXPECT_EQ(ReadSetting(settings::kKey, "Never written", ""), "");
}

TEST_F(SettingsStoreTest, TextEndsAtAStoredZeroAndOverlongValuesReadEmpty) {
    WriteFile(store, "[Software\\\\Kestrune]\nUse Proxy=true\\0\nProxy port=" +
                         std::string(1025, '9') + "\n");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kUseProxyName, ""), "true");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "");
}

// Every copy kept of a damaged store, oldest name first.
std::vector<fs::path> DamagedCopies(const fs::path& store) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(store.parent_path()))
        if (entry.path().filename().string().rfind("settings.conf.damaged-", 0) == 0)
            copies.push_back(entry.path());
    std::sort(copies.begin(), copies.end());
    return copies;
}

const std::string kGoodKey = "[Software\\\\Kestrune]\n";

TEST_F(SettingsStoreTest, ABadLineCostsOnlyThatLine) {
    struct Case {
        const char* what;
        std::string file;
        int badLine;
    } cases[] = {
        {"no equals sign", kGoodKey + "Proxy port=3128\nnot a setting\nUse Proxy=true\n", 3},
        {"unknown escape", kGoodKey + "Proxy port=3128\nProxy IP address=\\q\nUse Proxy=true\n", 3},
        {"cut escape", kGoodKey + "Proxy port=3128\nProxy IP address=1\\x4\nUse Proxy=true\n", 3},
        {"zero byte",
         kGoodKey + "Proxy port=3128\nProxy IP" + std::string(1, '\0') + "=1\nUse Proxy=true\n", 3},
        {"value before any key",
         "Proxy IP address=1.2.3.4\n" + kGoodKey + "Proxy port=3128\nUse Proxy=true\n", 1},
        // The values under a broken key line must not land in the key before it.
        {"broken key line",
         kGoodKey + "Proxy port=3128\nUse Proxy=true\n[Other\nProxy IP "
                    "address=1.2.3.4\n",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::Sandbox fresh; // a fresh process-wide snapshot for each case
        const fs::path path = platform::RegistryFilePath();
        WriteFile(path, c.file);
        EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, "/d"), "3128");
        EXPECT_EQ(ReadSetting(settings::kKey, settings::kUseProxyName, "/d"), "true");
        EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyIpName, "/d"), "");
        EXPECT_TRUE(std::regex_search(
            settings::SettingsProblem(),
            std::regex("skipped lines? ([0-9]+, )*" + std::to_string(c.badLine) + "\\b")))
            << settings::SettingsProblem();
        // Reading changes nothing on disk.
        EXPECT_EQ(FileText(path), c.file);
        EXPECT_TRUE(DamagedCopies(path).empty());
    }
}

TEST_F(SettingsStoreTest, EveryWriteOverADamagedFileKeepsItsOwnCopy) {
    const std::string first = kGoodKey + "Proxy port=3128\nfirst damage\n";
    const std::string second = kGoodKey + "Proxy port=8080\nsecond damage\n";
    WriteFile(store, first);
    ASSERT_TRUE(WriteSetting(settings::kKey, settings::kUseProxyName, "true"));
    WriteFile(store, second); // damaged again within the same second
    ASSERT_TRUE(WriteSetting(settings::kKey, settings::kUseProxyName, "false"));
    ASSERT_TRUE(WriteSetting(settings::kKey, settings::kProxyIpName, "10.0.0.1"));

    const std::vector<fs::path> copies = DamagedCopies(store);
    ASSERT_EQ(copies.size(), 2u); // the clean rewrite in between kept none
    std::vector<std::string> kept = {FileText(copies[0]), FileText(copies[1])};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{first, second}));
    // A later clean write does not hide what was found.
    EXPECT_NE(settings::SettingsProblem().find("kept as " + copies[1].string()), std::string::npos)
        << settings::SettingsProblem();
    // The good lines of the damaged file live on in the new one.
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "8080");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kUseProxyName, ""), "false");
    EXPECT_EQ(FileText(store).find("damage"), std::string::npos);
}

TEST_F(SettingsStoreTest, ReadsComeFromOneSnapshotAndWritesKeepOthersValues) {
    WriteFile(store, kGoodKey + "Proxy port=3128\n");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "3128");
    // Another Kestrune changes the file: this one keeps reading what it read at its start...
    WriteFile(store, kGoodKey + "Proxy port=8080\nProxy IP address=10.0.0.1\n");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "3128");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyIpName, ""), "");
    // ...but its own write reads the file afresh and loses none of the other's values.
    ASSERT_TRUE(WriteSetting(settings::kKey, settings::kUseProxyName, "true"));
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "8080");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyIpName, ""), "10.0.0.1");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kUseProxyName, ""), "true");
}

TEST_F(SettingsStoreTest, AWriteThatWouldOutgrowTheLimitFailsAndStoresNothing) {
    ASSERT_TRUE(WriteSetting(settings::kKey, settings::kDirectoryName, "/tiles"));
    const std::string before = FileText(store);
    EXPECT_FALSE(WriteSetting(settings::kKey, settings::kDirectoryName,
                              std::string(platform::kRegistryMaxBytes, 'x')));
    EXPECT_EQ(FileText(store), before);
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kDirectoryName, ""), "/tiles");
}

// The store of a Windows user whose profile folder has letters outside ASCII, holding such a
// folder: UTF-8 both in the file's path and in its values.
TEST_F(SettingsStoreTest, AStoreUnderAFolderWithNonAsciiLettersKeepsAWindowsPath) {
    const fs::path home = sandbox.Root() / platform::PathFromUtf8("Zoë Ångström");
    testing_support::SetEnvironment("XDG_CONFIG_HOME", platform::Utf8FromPath(home));
    EXPECT_EQ(platform::RegistryFilePath(), home / "kestrune" / "settings.conf");
    const std::string folder = "C:\\Users\\Zoë\\Tiles Kärnten";
    ASSERT_TRUE(WriteSetting(settings::kKey, settings::kDirectoryName, folder));
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kDirectoryName, ""), folder);
    EXPECT_TRUE(fs::is_regular_file(home / "kestrune" / "settings.conf"));
    // Stored as UTF-8, readable by any editor (the backslashes escaped).
    EXPECT_NE(FileText(home / "kestrune" / "settings.conf").find("Tiles Kärnten"),
              std::string::npos);
}

#ifndef _WIN32 // FIFOs, address-space limits and permission bits are POSIX's
// What sits where settings.conf should be. Each is a fault a user or an attacker can cause: the
// store must not hang on it nor read it whole, and must run on the defaults, keeping it aside.
enum class Unusable { Fifo, Folder, OverLimit, Huge };

void MakeUnusable(const fs::path& path, Unusable kind) {
    fs::create_directories(path.parent_path());
    switch (kind) {
    case Unusable::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Unusable::Folder:
        fs::create_directories(path / "inside");
        break;
    case Unusable::OverLimit: {
        // Good lines all through: only the size is wrong.
        std::string text = kGoodKey + "Proxy port=3128\n";
        while (text.size() <= platform::kRegistryMaxBytes)
            text += "# padding padding padding padding padding padding padding\n";
        WriteFile(path, text);
        break;
    }
    case Unusable::Huge: {
        // Sparse: 64 GiB on paper, nothing on disk.
        WriteFile(path, kGoodKey + "Proxy port=3128\n");
        fs::resize_file(path, std::uintmax_t{64} << 30);
        break;
    }
    }
}

// Runs in a child process with a time and memory budget, so that a hang or a whole-file read
// comes back as a failed test instead of a stuck or swollen one.
[[noreturn]] void ReadPortWithinBudget() {
    ::alarm(20);
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t used = 0;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            used = std::stoull(line.substr(7)) * 1024;
    const rlim_t budget = used + (rlim_t{256} << 20);
    const struct rlimit limit = {budget, budget};
    if (used == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
    const std::string port = ReadSetting(settings::kKey, settings::kProxyPortName, "/d");
    std::cerr << "port=" << port << " problem=" << settings::SettingsProblem() << "\n";
    std::exit(0);
}

TEST_F(SettingsStoreTest, AnUnusableFileNeitherHangsNorIsReadWhole) {
    const struct {
        Unusable kind;
        const char* what;
        const char* problem;
    } cases[] = {
        {Unusable::Fifo, "FIFO", "not a regular file"},
        {Unusable::Folder, "folder", "not a regular file"},
        {Unusable::OverLimit, "one byte too many", "larger than"},
        {Unusable::Huge, "64 GiB", "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::Sandbox fresh;
        const fs::path path = platform::RegistryFilePath();
        MakeUnusable(path, c.kind);
        struct stat before;
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);

        EXPECT_EXIT(ReadPortWithinBudget(), ::testing::ExitedWithCode(0),
                    std::string("port=1080 problem=.*") + c.problem + ".*; kept as ");

        // If the child hung or swelled, this process would too on what is still there.
        if (HasFailure())
            return;
        // The defaults were written; what was there is kept aside, as it was.
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, "/d"), "1080");
        const std::vector<fs::path> copies = DamagedCopies(path);
        ASSERT_EQ(copies.size(), 1u);
        struct stat kept;
        ASSERT_EQ(::lstat(copies[0].c_str(), &kept), 0);
        EXPECT_EQ(kept.st_ino, before.st_ino);
    }
}

TEST_F(SettingsStoreTest, AnUnwritableFolderFailsWritesAndRunsOnDefaults) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    fs::create_directories(store.parent_path());
    fs::permissions(store.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(WriteSetting(settings::kKey, settings::kProxyPortName, "3128"));
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "1080");
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kUseProxyName, ""), "false");
}

#endif

TEST_F(SettingsStoreTest, AStoreThatIsNotAFolderFailsWrites) {
    // Works as root too: a file where the folder should be.
    WriteFile(sandbox.ConfigHome() / "placeholder", "");
    fs::remove_all(sandbox.ConfigHome());
    WriteFile(sandbox.ConfigHome(), "not a folder");
    EXPECT_FALSE(WriteSetting(settings::kKey, settings::kDirectoryName, "/x"));
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kDirectoryName, "/fallback"), "/fallback");
}

TEST_F(SettingsStoreTest, WritingToADeletedKeyCreatesItWithThatValueAlone) {
    ReadSetting(settings::kKey, settings::kProxyPortName, "");
    fs::remove(store);
    ASSERT_TRUE(WriteSetting(settings::kKey, settings::kDirectoryName, "/tiles"));
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegOpenKey(settings::kKey, platform::RegAccess::Read, key),
              platform::RegStatus::Ok);
    std::string data;
    EXPECT_EQ(platform::RegQueryValue(key, settings::kProxyPortName, data, 1024),
              platform::RegStatus::NotFound);
}

TEST_F(SettingsStoreTest, ReplacingTheStoreLeavesNoTemporaryFiles) {
    for (int i = 0; i < 5; ++i)
        WriteSetting(settings::kKey, settings::kProxyPortName, std::to_string(i));
    for (const auto& entry : fs::directory_iterator(store.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "settings.conf" || name == "settings.lock") << name;
    }
}

} // namespace

#ifdef _WIN32
// Without a settings folder named by XDG_CONFIG_HOME, Windows keeps the settings where the
// dialog program kept them: REG_SZ values of a key under HKEY_CURRENT_USER, readable by regedit.
TEST(RegistryStoreTest, SettingsAreRegSzValuesOfTheUsersKey) {
    testing_support::Sandbox sandbox;
    testing_support::UnsetEnvironment("XDG_CONFIG_HOME");
    // A key of the test's own: test programs run side by side under one user.
    const std::string key = "Software\\Kestrune tests " + std::to_string(::GetCurrentProcessId());
    const std::string folder = "C:\\Users\\Zoë\\Tiles Kärnten";
    EXPECT_EQ(ReadSetting(key, settings::kProxyPortName, ""), "1080"); // the defaults, written
    ASSERT_TRUE(WriteSetting(key, settings::kDirectoryName, folder));
    EXPECT_EQ(ReadSetting(key, settings::kDirectoryName, ""), folder);
    EXPECT_FALSE(fs::exists(platform::RegistryFilePath()));

    const std::wstring wideKey(key.begin(), key.end());
    wchar_t stored[256] = {};
    DWORD size = sizeof stored, type = 0;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, wideKey.c_str(), L"Kestrune directory", RRF_RT_ANY,
                             &type, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(platform::Utf8FromPath(fs::path(std::wstring(stored))), folder);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, wideKey.c_str());
}
#endif
