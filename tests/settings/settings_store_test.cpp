#include "platform/Registry.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(SettingsStoreTest, ADamagedStoreReadsAsMissingAndIsKeptAside) {
    const std::string damaged = "[Software\\\\Kestrune]\nthis line is not a setting\n";
    WriteFile(store, damaged);
    EXPECT_EQ(ReadSetting(settings::kKey, settings::kProxyPortName, ""), "1080");
    fs::path kept = store;
    kept += ".damaged";
    EXPECT_EQ(FileText(kept), damaged);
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
