/*
 * Starts the dialog on a headless backend and checks the state it settles into before the user
 * does anything. Settings a test needs are written before its dialog is made, so startup finds
 * them already stored. The results are then read both from the dialog's fields and from its
 * controls, which have to agree. The sandbox's root is the current directory throughout, and
 * expected paths are built from it.
 */
#include "app/KestruneDlg.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace resources;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetBackend(&backend); }
    // The backend is a member of the fixture, so the global pointer to it is cleared before the
    // member is destroyed. Each dialog is local to its test body and is gone by then.
    void TearDown() override { platform::SetBackend(nullptr); }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
};

TEST_F(StartupTest, FirstRunStoresDefaultsAndStaysInTheStartDirectory) {
    CKestruneDlg dlg;
    dlg.Create();
    EXPECT_EQ(fs::current_path(), sandbox.Root());
    // The current directory is shown from the start, stored or not.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), sandbox.Root().string());
    EXPECT_EQ(dlg.m_cookiePath, sandbox.Root().string() + "/cookie");
    EXPECT_FALSE(dlg.m_useProxy);
    EXPECT_EQ(dlg.m_proxyPort, "1080");
    // The fallback "x" tells a stored empty value from a missing one: without a stored default
    // this would read "x".
    EXPECT_EQ(settings::ReadSetting(settings::kKey, settings::kDirectoryName, "x"), "");
    EXPECT_TRUE(backend.Boxes().empty());
}

TEST_F(StartupTest, StoredDirectoryTakesTheTilesButTheCookieStaysBehind) {
    const fs::path tiles = sandbox.MakeDirectory("tiles");
    settings::WriteSetting(settings::kKey, settings::kDirectoryName, tiles.string());
    CKestruneDlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.m_outputDirectory, tiles);
    // Only the output directory follows the setting. The process stays where it started, and the
    // cookie path with it.
    EXPECT_EQ(fs::current_path(), sandbox.Root());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), tiles.string());
    EXPECT_EQ(dlg.m_cookiePath, sandbox.Root().string() + "/cookie");
}

TEST_F(StartupTest, AStoredDirectoryThatIsGoneIsIgnoredSilently) {
    // This path is never created, so the setting names a directory that does not exist.
    settings::WriteSetting(settings::kKey, settings::kDirectoryName,
                           (sandbox.Root() / "gone").string());
    CKestruneDlg dlg;
    dlg.Create();
    EXPECT_EQ(fs::current_path(), sandbox.Root());
    // The current directory is shown from the start, stored or not.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), sandbox.Root().string());
    EXPECT_TRUE(backend.Boxes().empty());
}

TEST_F(StartupTest, OnlyTheExactWordTrueTurnsTheProxyOn) {
    for (auto [stored, on] :
         {std::pair{"true", true}, std::pair{"True", false}, std::pair{"false", false},
          std::pair{"", false}, std::pair{"true ", false}}) {
        // Each pass overwrites the value of the last and needs a new dialog to read it. "True" and
        // "true " stay off, so neither case nor a trailing space is forgiven.
        settings::WriteSetting(settings::kKey, settings::kUseProxyName, stored);
        CKestruneDlg dlg;
        dlg.Create();
        EXPECT_EQ(dlg.m_useProxy, on) << '"' << stored << '"';
    }
}

TEST_F(StartupTest, StartsIdleWithFetchOffAndSrtmChosen) {
    CKestruneDlg dlg;
    dlg.Create();
    EXPECT_FALSE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    EXPECT_TRUE(dlg.IsDlgButtonChecked(IDC_RADIO_SRTM1));
    for (int id : {IDC_RADIO_NED1, IDC_RADIO_NED13, IDC_RADIO_NLCD2021})
        EXPECT_FALSE(dlg.IsDlgButtonChecked(id));
    EXPECT_EQ(dlg.m_dataType, Srtm1);
    EXPECT_EQ(dlg.GetDlgItemText(platform::IDCANCEL), "Close");
    // These compare pointers: the fields must be the dialog's own bars, not copies.
    EXPECT_EQ(dlg.m_downloadProgress, dlg.GetProgressItem(IDC_DOWNLOAD_PROGRESS));
    EXPECT_EQ(dlg.m_processProgress, dlg.GetProgressItem(IDC_PROCESS_PROGRESS));
}

} // namespace
