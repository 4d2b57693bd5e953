#include "app/KestruneDlg.h"
#include "platform/TileMap.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace resources;
using testing_support::PumpUntilIdle;

namespace {

std::string StoredDirectory() {
    return settings::ReadSetting(settings::kKey, settings::kDirectoryName, "");
}

// The window as the user meets it: created, then Set Directory clicked.
class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
    }
    void TearDown() override { platform::SetBackend(nullptr); }

    void ClickSetDirectory() {
        dlg.GetDlgItem(IDC_SET_DIRECTORY)->UserClicked();
        PumpUntilIdle();
    }
    // A later run of the program, started in the sandbox.
    void Restart(CKestruneDlg& next) {
        fs::current_path(sandbox.Root());
        next.Create();
    }

    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

TEST_F(DirectoryTest, AChosenFolderTakesTheTilesIsShownAndComesBackAtTheNextStart) {
    const fs::path tiles = sandbox.MakeDirectory("tiles");
    backend.SetFolderChoice(tiles.string());
    ClickSetDirectory();

    EXPECT_EQ(backend.LastBrowseTitle(), "Please select a folder.");
    EXPECT_EQ(dlg.m_outputDirectory, tiles);
    // Choosing where tiles go leaves the working directory alone.
    EXPECT_EQ(fs::current_path(), sandbox.Root());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), tiles.string());
    EXPECT_EQ(StoredDirectory(), tiles.string());
    EXPECT_EQ(dlg.m_folderBuffer, tiles.string());
    // The cookie file stays where the program was started, and so does the start-up copy.
    EXPECT_EQ(fs::path(dlg.m_cookiePath).lexically_normal(), sandbox.Root() / "cookie");
    EXPECT_EQ(dlg.m_directory, "");
    EXPECT_TRUE(backend.Boxes().empty());

    CKestruneDlg next;
    Restart(next);
    EXPECT_EQ(next.m_outputDirectory, tiles);
    EXPECT_EQ(fs::current_path(), sandbox.Root());
    EXPECT_EQ(next.GetDlgItemText(IDC_DIRECTORY), tiles.string());
    EXPECT_EQ(fs::path(next.m_cookiePath).lexically_normal(), sandbox.Root() / "cookie");
}

TEST_F(DirectoryTest, CancellingTheChooserChangesNothing) {
    const fs::path first = sandbox.MakeDirectory("first");
    backend.SetFolderChoice(first.string());
    ClickSetDirectory();

    backend.SetFolderChoice(std::nullopt);
    ClickSetDirectory();
    EXPECT_EQ(dlg.m_outputDirectory, first);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), first.string());
    EXPECT_EQ(StoredDirectory(), first.string());
    EXPECT_TRUE(backend.Boxes().empty());
}

TEST_F(DirectoryTest, AFolderThatCannotBeEnteredIsReportedKeptOutAndStoredAllTheSame) {
    struct Case {
        const char* name;
        int error;
        // Makes the folder the user picks; false when the case cannot be made here.
        bool (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"gone", ENOENT, [](const fs::path&) { return true; }},
        {"file", ENOTDIR,
         [](const fs::path& path) { return static_cast<bool>(std::ofstream(path) << "x"); }},
        // Root enters any folder, so the missing execute right shows only for a user.
        {"locked", EACCES,
         [](const fs::path& path) {
             fs::create_directory(path);
             fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
#ifdef _WIN32
             return false; // permissions here are only the read-only attribute
#else
             return ::geteuid() != 0;
#endif
         }},
    };
    const fs::path previous = sandbox.MakeDirectory("previous");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path chosen = sandbox.Root() / c.name;
        if (!c.make(chosen))
            continue;
        backend.SetFolderChoice(previous.string());
        ClickSetDirectory();
        backend.ClearBoxes();

        backend.SetFolderChoice(chosen.string());
        ClickSetDirectory();
        ASSERT_EQ(backend.Boxes().size(), 1u);
        EXPECT_EQ(backend.Boxes()[0].title, "Error");
        EXPECT_EQ(backend.Boxes()[0].text, "SetCurrentDirectory failed with error " +
                                               std::to_string(c.error) + ": " +
                                               std::strerror(c.error));
        EXPECT_EQ(dlg.m_outputDirectory, previous);
        EXPECT_EQ(fs::current_path(), sandbox.Root());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), previous.string());
        EXPECT_EQ(StoredDirectory(), chosen.string());

        // The next start tries it, and falls back to the start-up directory without a word.
        backend.ClearBoxes();
        CKestruneDlg next;
        Restart(next);
        EXPECT_EQ(next.m_outputDirectory, sandbox.Root());
        EXPECT_EQ(next.GetDlgItemText(IDC_DIRECTORY), sandbox.Root().string());
        EXPECT_TRUE(backend.Boxes().empty());
    }
}

// Fetch and Set Directory can be clicked in quick succession: the second click is then
// already queued when the fetch locks the buttons, and arrives while the fetch runs.
class FetchingDlg : public CKestruneDlg {
public:
    void SetFetching(bool fetching) { m_fetchRunning = fetching; }
};

TEST(DirectoryDuringFetchTest, AQueuedClickDoesNotMoveTheTreeUnderARunningFetch) {
    testing_support::Sandbox sandbox;
    platform::HeadlessBackend backend;
    platform::SetBackend(&backend);
    FetchingDlg dlg;
    dlg.Create();
    backend.SetFolderChoice(sandbox.MakeDirectory("elsewhere").string());
    dlg.GetDlgItem(IDC_SET_DIRECTORY)->UserClicked();
    dlg.SetFetching(true);
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_outputDirectory, sandbox.Root());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DIRECTORY), sandbox.Root().string());
    EXPECT_EQ(StoredDirectory(), "");
    dlg.SetFetching(false);
    platform::SetBackend(nullptr);
}

} // namespace

namespace {

// The map and the count line once kept the old folder's tiles after Set Directory.
TEST_F(DirectoryTest, AnotherFolderIsReadAgainForTheTilesOnDisk) {
    const fs::path full = sandbox.MakeDirectory("full");
    const fs::path empty = sandbox.MakeDirectory("empty");
    sandbox.MakeTileOnDisk("full/SRTM/N38W105.hgt");
    backend.SetFolderChoice(full.string());
    ClickSetDirectory();
    for (auto [id, text] : {std::pair{IDC_NORTH, "39"}, std::pair{IDC_WEST, "-105"},
                            std::pair{IDC_EAST, "-103"}, std::pair{IDC_SOUTH, "38"}})
        dlg.SetDlgItemText(id, text);
    PumpUntilIdle();
    ASSERT_NE(dlg.m_tileMap->FindCell("N38W105"), nullptr);
    EXPECT_EQ(dlg.m_tileMap->FindCell("N38W105")->state, platform::CellState::OnDisk);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PLAN_SUMMARY), "2 tiles, 1 on disk, about 10 MB to download");

    backend.SetFolderChoice(empty.string());
    ClickSetDirectory();
    EXPECT_EQ(dlg.m_tileMap->FindCell("N38W105")->state, platform::CellState::Planned);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PLAN_SUMMARY), "2 tiles, 0 on disk, about 20 MB to download");
}

// What the user left is what the next start shows: the raster check box and the file typed for
// it, the window's size and the map's view.
TEST_F(DirectoryTest, TheRasterChoiceTheWindowSizeAndTheMapViewComeBackAtTheNextStart) {
    for (auto [id, text] : {std::pair{IDC_NORTH, "41"}, std::pair{IDC_WEST, "-106"},
                            std::pair{IDC_EAST, "-105"}, std::pair{IDC_SOUTH, "40"}})
        dlg.SetDlgItemText(id, text);
    PumpUntilIdle();
    dlg.GetDlgItem(IDC_MOSAIC)->UserClicked();
    dlg.SetDlgItemText(IDC_MOSAIC_FILE, "my-box.tif");
    dlg.Native()->SetWindowSize({1234, 777});
    dlg.m_tileMap->SetView({-105.25, 40.5, 7.5});
    PumpUntilIdle();
    dlg.GetDlgItem(platform::IDCANCEL)->UserClicked(); // Close stores what the user left
    PumpUntilIdle();

    CKestruneDlg next;
    Restart(next);
    PumpUntilIdle(); // the restored box reaches the map, which keeps the view left with it
    EXPECT_TRUE(next.IsDlgButtonChecked(IDC_MOSAIC));
    EXPECT_EQ(next.GetDlgItemText(IDC_MOSAIC_FILE), "my-box.tif");
    EXPECT_EQ(next.Native()->GetWindowSize(), (platform::WindowSize{1234, 777}));
    EXPECT_EQ(next.m_tileMap->View(), (platform::MapView{-105.25, 40.5, 7.5}));

    // A proposed name is no choice of the user's: it follows the next box instead.
    next.GetDlgItem(IDC_MOSAIC)->UserClicked();
    next.SetDlgItemText(IDC_MOSAIC_FILE, "");
    for (auto [id, text] : {std::pair{IDC_NORTH, "39"}, std::pair{IDC_WEST, "-105"},
                            std::pair{IDC_EAST, "-103"}, std::pair{IDC_SOUTH, "38"}})
        next.SetDlgItemText(id, text);
    PumpUntilIdle();
    next.GetDlgItem(platform::IDCANCEL)->UserClicked();
    PumpUntilIdle();
    CKestruneDlg third;
    Restart(third);
    PumpUntilIdle(); // the restored box's edits
    EXPECT_FALSE(third.IsDlgButtonChecked(IDC_MOSAIC));
    EXPECT_EQ(third.GetDlgItemText(IDC_MOSAIC_FILE), "srtm1_38_39_-105_-103.tif");
}

} // namespace
