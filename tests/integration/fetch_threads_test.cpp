// Twelve tiles with the real workers, ten at most at once, and the same twelve again from the tile
// cache, checked side by side: run under ThreadSanitizer too.

#include "tests/integration/FetchScenario.h"

#include "app/KestruneDlg.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

using namespace integration;
using namespace resources;

namespace {

// Runs two fetches through one dialog in one sandbox: the first fills "out" from the HTTPS server,
// the second writes to an empty directory. The server's request count, taken between them, shows
// whether the second fetch went back to the network.
TEST(FetchThreads, TwelveTilesWithTenWorkersAllEndUpOnDisk) {
    testing_support::Sandbox sandbox;
    TileServer tiles(sandbox);
    // The planned result paths are relative, so the first round of existence checks resolves
    // against this directory.
    std::filesystem::current_path(sandbox.MakeDirectory("out"));
    platform::HeadlessBackend backend;
    backend.SetQuiet(true);
    platform::SetBackend(&backend);
    {
        // The inner scope destroys the dialog while the backend is still registered.
        CKestruneDlg dlg;
        dlg.Create();
        dlg.m_caFile = tiles.server.CaFile().string();
        tiles.BeEveryProductsSource();
        const Box box{"41", "38", "-107", "-103"};
        const auto planned = tiles.Tiles(Srtm1, box);
        // 41 - 38 = 3 rows of one-degree tiles by 107 - 103 = 4 columns gives 12.
        ASSERT_EQ(planned.size(), 12u);
        tiles.ServeAll(Srtm1, planned);
        dlg.GetDlgItem(IDC_NORTH)->UserEditedText(box.north, 0, 0);
        dlg.GetDlgItem(IDC_SOUTH)->UserEditedText(box.south, 0, 0);
        dlg.GetDlgItem(IDC_WEST)->UserEditedText(box.west, 0, 0);
        dlg.GetDlgItem(IDC_EAST)->UserEditedText(box.east, 0, 0);
        testing_support::PumpUntilIdle();

        dlg.GetDlgItem(IDC_FETCH)->UserClicked();
        testing_support::PumpUntilIdle();

        for (const planning::PlannedTile& tile : planned)
            EXPECT_TRUE(std::filesystem::exists(tile.resultPath)) << tile.resultPath;
        EXPECT_TRUE(LeftoverDownloads(".").empty());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
                  "Processed 12 maps ...... Processing complete.");
        EXPECT_EQ(dlg.m_fetch.m_runningWorkers, 0);

        // A second project: every tile from the cache, none asked of the server again.
        const std::size_t asked = tiles.server.Requests().size();
        const std::filesystem::path again = sandbox.MakeDirectory("again");
        // Set directly, as the current path stays at "out"; hence the checks below join this
        // directory to each result path.
        dlg.m_outputDirectory = again;
        dlg.GetDlgItem(IDC_FETCH)->UserClicked();
        testing_support::PumpUntilIdle();
        EXPECT_EQ(tiles.server.Requests().size(), asked);
        for (const download::TileResult& tile : dlg.m_lastOutcome.tiles) {
            EXPECT_EQ(tile.source, download::TileSource::Cache) << tile.plan.code;
            EXPECT_TRUE(std::filesystem::exists(again / tile.plan.resultPath))
                << tile.plan.resultPath;
        }
        // Without this count, an empty outcome would pass the loop above unchecked.
        EXPECT_EQ(dlg.m_lastOutcome.tiles.size(), 12u);
        EXPECT_TRUE(LeftoverDownloads(again).empty());
    }
    // The backend is a local, so the global pointer is cleared before it goes out of scope.
    platform::SetBackend(nullptr);
}

} // namespace
