// "Only the box (keep no tiles)" in the window, against the HTTPS test server: the raster of the
// box without a tile kept, SRTM archives read whole into a temporary folder that goes after,
// each tile's outcome on the map, and the same cells as the raster made from kept tiles.

#include "tests/integration/FetchScenario.h"

#include "app/KestruneDlg.h"
#include "platform/TileMap.h"
#include "platform/Utf8Path.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"

#include <gdal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace integration;
using namespace resources;
namespace fs = std::filesystem;

namespace {

const Box kBox{"39.7", "38.3", "-105.6", "-104.4"};

std::vector<float> Cells(const fs::path& path, int& width) {
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(platform::Utf8FromPath(path).c_str(), GA_ReadOnly);
    if (!dataset)
        return {};
    width = GDALGetRasterXSize(dataset);
    const int height = GDALGetRasterYSize(dataset);
    std::vector<float> cells(static_cast<std::size_t>(width) * height);
    if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, width, height, cells.data(),
                     width, height, GDT_Float32, 0, 0) != CE_None)
        cells.clear();
    GDALClose(dataset);
    return cells;
}

class DialogOnlyBoxTest : public ::testing::Test {
protected:
    DialogOnlyBoxTest() : tiles(sandbox) {
        fs::current_path(sandbox.MakeDirectory("out"));
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
        dlg.m_caFile = tiles.server.CaFile().string();
        tiles.BeEveryProductsSource();
    }
    ~DialogOnlyBoxTest() override { platform::SetBackend(nullptr); }

    void Type(int id, const std::string& text) {
        dlg.GetDlgItem(id)->UserEditedText(text, 0, 0);
        testing_support::PumpUntilIdle();
    }
    void Click(int id) {
        dlg.GetDlgItem(id)->UserClicked();
        testing_support::PumpUntilIdle();
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
};

TEST_F(DialogOnlyBoxTest, TheRasterWithoutTilesHasTheCellsOfTheOneFromTiles) {
    // Four SRTM tiles: two on the server, one absent (ocean), one refused by a broken mirror.
    const auto planned = tiles.Tiles(Srtm1, kBox);
    ASSERT_EQ(planned.size(), 4u);
    for (std::size_t i : {0u, 3u}) {
        fs::create_directories(tiles.WwwPath(planned[i]).parent_path());
        fixtures::MakeSrtmArchive(tiles.WwwPath(planned[i]), planned[i].code, 1201);
    }
    tiles.server.SetBehaviour(tiles.PathOf(planned[2]), "status=503");

    Type(IDC_NORTH, kBox.north);
    Type(IDC_SOUTH, kBox.south);
    Type(IDC_WEST, kBox.west);
    Type(IDC_EAST, kBox.east);
    Click(IDC_MOSAIC);
    Type(IDC_MOSAIC_FILE, (sandbox.Root() / "box.tif").string());
    Click(IDC_ONLY_BOX);
    Click(IDC_FETCH);

    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Raster of the box: " + (sandbox.Root() / "box.tif").string() +
                  " (2 tiles not on disk left as nodata)");
    EXPECT_TRUE(fs::is_empty(sandbox.Root() / "out")) << "a tile or the temporary folder stayed";
    // Details opens the raster made, as after a fetch that keeps its tiles.
    EXPECT_EQ(dlg.m_madeRaster, (sandbox.Root() / "box.tif").string());
    using platform::CellState;
    const std::vector<CellState> expected{CellState::Done, CellState::NotOnServer,
                                          CellState::Failed, CellState::Done};
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const platform::MapCell* cell = dlg.m_tileMap->FindCell(planned[i].code);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->state, expected[i]) << planned[i].code;
    }
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());

    // The same box with the tiles kept.
    Click(IDC_ONLY_BOX);
    Type(IDC_MOSAIC_FILE, (sandbox.Root() / "kept.tif").string());
    Click(IDC_FETCH);
    int width = 0, keptWidth = 0;
    const std::vector<float> box = Cells(sandbox.Root() / "box.tif", width);
    const std::vector<float> kept = Cells(sandbox.Root() / "kept.tif", keptWidth);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(width, keptWidth);
    EXPECT_TRUE(box == kept);
}

} // namespace
