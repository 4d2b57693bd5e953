// After a fetch in the window: the tiles that did not end well behind Details, and the raster
// of the box when "Also make one raster of the box" is checked, with Cancel during it.

#include "tests/integration/FetchScenario.h"

#include "app/KestruneDlg.h"
#include "app/MosaicStep.h"
#include "platform/MessageQueue.h"
#include "platform/ResultsList.h"
#include "platform/TileMap.h"
#include "platform/headless/HeadlessBackend.h"
#include "resources/Resources.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <gdal.h>

#include <array>
#include <cmath>

#include <filesystem>
#include <string>
#include <vector>

using namespace integration;
using namespace resources;

namespace {

const Box kBox{"40", "38", "-106", "-104"};

class DialogAfterFetchTest : public ::testing::Test {
protected:
    DialogAfterFetchTest() : tiles(sandbox) {
        std::filesystem::current_path(sandbox.MakeDirectory("out"));
        platform::SetBackend(&backend);
        backend.SetQuiet(true);
        dlg.Create();
        dlg.m_caFile = tiles.server.CaFile().string();
        tiles.BeEveryProductsSource();
        backend.OnStaticTextChanged([this](int id, const std::string& text) {
            if (id == IDC_PROCESS_STATUS)
                processTexts.push_back(text);
            if (onProcessText)
                onProcessText(text);
        });
    }
    ~DialogAfterFetchTest() override { platform::SetBackend(nullptr); }

    void Type(int id, const std::string& text) {
        dlg.GetDlgItem(id)->UserEditedText(text, 0, 0);
        testing_support::PumpUntilIdle();
    }
    void TypeBox() {
        Type(IDC_NORTH, kBox.north);
        Type(IDC_SOUTH, kBox.south);
        Type(IDC_WEST, kBox.west);
        Type(IDC_EAST, kBox.east);
    }
    void Click(int id) {
        dlg.GetDlgItem(id)->UserClicked();
        testing_support::PumpUntilIdle();
    }
    // Four SRTM tiles: the first and last on the server (of a size GDAL reads as SRTM), the
    // second absent (ocean), the third refused by a broken mirror.
    std::vector<planning::PlannedTile> ServeAFailedAndAnAbsentTile() {
        auto planned = tiles.Tiles(Srtm1, kBox);
        for (std::size_t i : {0u, 3u}) {
            std::filesystem::create_directories(tiles.WwwPath(planned[i]).parent_path());
            fixtures::MakeSrtmArchive(tiles.WwwPath(planned[i]), planned[i].code, 1201);
        }
        tiles.server.SetBehaviour(tiles.PathOf(planned[2]), "status=503");
        return planned;
    }
    bool SawText(const std::string& text) const {
        return std::find(processTexts.begin(), processTexts.end(), text) != processTexts.end();
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
    platform::HeadlessBackend backend;
    CKestruneDlg dlg;
    std::vector<std::string> processTexts;
    std::function<void(const std::string&)> onProcessText;
};

TEST_F(DialogAfterFetchTest, EveryTileIsListedWithItsSizeAndADoubleClickShowsOneOnTheMap) {
    const auto planned = ServeAFailedAndAnAbsentTile();
    TypeBox();
    EXPECT_FALSE(dlg.GetDlgItem(IDC_DETAILS)->IsWindowEnabled());
    Click(IDC_FETCH);

    // Every tile has its row, in plan order: what arrived with its size, the rest with why.
    struct Expected {
        const char* outcome;
        const char* reason;
        bool hasSize;
    };
    const Expected expected[] = {{"processed", "", true},
                                 {"not on the server", "HTTP 404", false},
                                 {"transfer failed", "HTTP 503 from the server", false},
                                 {"processed", "", true}};
    ASSERT_EQ(dlg.m_resultRows.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const platform::ResultRow& row = dlg.m_resultRows[i];
        EXPECT_EQ(row.code, planned[i].code);
        EXPECT_EQ(row.outcome, expected[i].outcome);
        EXPECT_EQ(row.reason, expected[i].reason);
        EXPECT_EQ(row.bytes > 0, expected[i].hasSize);
        if (expected[i].hasSize) {
            EXPECT_GT(row.seconds, 0);
            EXPECT_EQ(row.bytes, static_cast<std::int64_t>(
                                     std::filesystem::file_size(tiles.WwwPath(planned[i]))));
        }
    }
    ASSERT_TRUE(dlg.GetDlgItem(IDC_DETAILS)->IsWindowEnabled());

    // Details shows the rows; a double-click on the failed tile closes it and centres the map
    // on that tile, whose end state stays on the map.
    dlg.m_tileMap->SetView({0, 0, 180});
    std::vector<platform::ResultRow> shown;
    backend.OnDialogShown([&](platform::Dialog& dialog) {
        platform::ResultsListControl* list = dialog.GetResultsListItem(IDC_RESULTS_LIST);
        ASSERT_NE(list, nullptr);
        shown = list->Rows();
        // No raster was asked for; the folder is the output directory.
        EXPECT_FALSE(dialog.GetDlgItem(IDC_OPEN_RASTER)->IsWindowEnabled());
        EXPECT_EQ(dialog.GetDlgItemText(IDC_RASTER_PATH), "No raster of the box was made.");
        dialog.GetDlgItem(IDC_OPEN_FOLDER)->UserClicked();
        testing_support::PumpUntilIdle();
        list->UserActivatedRow(2);
    });
    Click(IDC_DETAILS);
    EXPECT_EQ(shown, dlg.m_resultRows);
    EXPECT_EQ(backend.Opened(), std::vector<std::string>{std::filesystem::current_path().string()});
    const platform::MapCell* cell = dlg.m_tileMap->FindCell(planned[2].code);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->state, platform::CellState::Failed);
    EXPECT_DOUBLE_EQ(dlg.m_tileMap->View().centerLat, cell->lat + 0.5);
    EXPECT_DOUBLE_EQ(dlg.m_tileMap->View().centerLon, cell->lon + 0.5);
    EXPECT_DOUBLE_EQ(dlg.m_tileMap->View().span, 180) << "centring keeps the zoom";
    EXPECT_FALSE(dlg.IsModalLoopEnded());

    // An edit starts over: the rows were the last fetch's.
    Type(IDC_NORTH, "41");
    EXPECT_TRUE(dlg.m_resultRows.empty());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_DETAILS)->IsWindowEnabled());
}

TEST_F(DialogAfterFetchTest, AFileTheRasterCannotBeWrittenToIsRefusedBeforeTheFetch) {
    std::filesystem::create_directory("a-folder.tif");
    for (const char* file : {"", "no-such-folder/box.tif", "a-folder.tif", "box.png"}) {
        SCOPED_TRACE(file);
        backend.ClearBoxes();
        TypeBox();
        if (!dlg.IsDlgButtonChecked(IDC_MOSAIC))
            Click(IDC_MOSAIC);
        Type(IDC_MOSAIC_FILE, file);
        Click(IDC_FETCH);
        ASSERT_EQ(backend.Boxes().size(), 1u);
        EXPECT_EQ(backend.Boxes()[0].title, "Kestrune Error");
        EXPECT_FALSE(backend.Boxes()[0].text.empty());
        EXPECT_TRUE(tiles.server.Requests().empty());
        EXPECT_FALSE(dlg.FetchRunning());
        EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    }
}

TEST_F(DialogAfterFetchTest, AFetchWithTheBoxCheckedLeavesTheRasterAndSaysWhichTilesAreNodata) {
    ServeAFailedAndAnAbsentTile();
    TypeBox();
    // The proposed name follows the box and the data type until the user types one.
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_FILE), "srtm1_38_40_-106_-104.tif");
    Click(IDC_RADIO_NED1);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_FILE), "ned1_38_40_-106_-104.tif");
    Click(IDC_RADIO_SRTM1);
    Click(IDC_MOSAIC);

    Click(IDC_FETCH);

    const std::string file = "srtm1_38_40_-106_-104.tif";
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_TRUE(SawText(kBuildingMosaicText));
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "Raster of the box: " + file + " (2 tiles not on disk left as nodata)");
    EXPECT_EQ(dlg.m_processProgress->GetPos(), 100);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_DOWNLOAD_STATUS),
              "Downloaded map 2 of 3 ...... 1 map could not be fetched. 1 not on the server.");
    EXPECT_FALSE(dlg.FetchRunning());
    EXPECT_EQ(dlg.GetDlgItemText(platform::IDCANCEL), "Close");

    // A name the user typed stays when the box changes.
    Type(IDC_MOSAIC_FILE, "mine.vrt");
    Type(IDC_NORTH, "41");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_FILE), "mine.vrt");
}

// The grid the settings dialog keeps is the raster's: edges on whole cells of the CRS and cells
// typed, or exactly another raster's grid (a relative name is in the output directory); a
// raster to take the grid of that cannot be read is refused before anything is fetched.
TEST_F(DialogAfterFetchTest, TheSettingsGridIsTheRastersGrid) {
    for (const planning::PlannedTile& tile : tiles.Tiles(Srtm1, kBox)) {
        std::filesystem::create_directories(tiles.WwwPath(tile).parent_path());
        fixtures::MakeSrtmArchive(tiles.WwwPath(tile), tile.code, 1201);
    }
    // 400 x 300 cells of 100 m in UTM 13N, on no whole multiple of them.
    fixtures::RunProgram({"gdal_create", "-q", "-of", "GTiff", "-outsize", "400", "300", "-a_srs",
                          "EPSG:32613", "-a_ullr", "480050", "4300030", "520050", "4270030",
                          "grid.tif"});
    const auto store = [](const char* name, const std::string& value) {
        settings::WriteSetting(settings::kKey, name, value);
    };
    TypeBox();
    Click(IDC_MOSAIC);
    const std::string file = "srtm1_38_40_-106_-104.tif";
    const auto transformOf = [](const std::string& path, int& width, int& height) {
        std::array<double, 6> gt{};
        GDALAllRegister();
        GDALDatasetH raster = GDALOpen(path.c_str(), GA_ReadOnly);
        EXPECT_NE(raster, nullptr) << path;
        if (!raster)
            return gt;
        GDALGetGeoTransform(raster, gt.data());
        width = GDALGetRasterXSize(raster), height = GDALGetRasterYSize(raster);
        GDALClose(raster);
        return gt;
    };

    store(settings::kMosaicCrsName, "EPSG:32613");
    store(settings::kMosaicCellsName, "700");
    store(settings::kMosaicAlignedName, "true");
    Click(IDC_FETCH);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS), "Raster of the box: " + file);
    int width = 0, height = 0;
    std::array<double, 6> gt = transformOf(file, width, height);
    EXPECT_EQ(gt[1], 700);
    EXPECT_EQ(gt[5], -700);
    EXPECT_EQ(std::fmod(gt[0], 700), 0) << gt[0];
    EXPECT_EQ(std::fmod(gt[3], 700), 0) << gt[3];

    store(settings::kMosaicCrsName, "");
    store(settings::kMosaicCellsName, "");
    store(settings::kMosaicAlignedName, "false");
    store(settings::kMosaicLikeName, "grid.tif");
    std::filesystem::remove(file);
    Click(IDC_FETCH);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS), "Raster of the box: " + file);
    int likeWidth = 0, likeHeight = 0;
    EXPECT_EQ(transformOf(file, width, height), transformOf("grid.tif", likeWidth, likeHeight));
    EXPECT_EQ(width, likeWidth);
    EXPECT_EQ(height, likeHeight);

    store(settings::kMosaicLikeName, "no-such-grid.tif");
    std::filesystem::remove_all("SRTM");
    const std::size_t requests = tiles.server.Requests().size();
    backend.ClearBoxes();
    Click(IDC_FETCH);
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_NE(backend.Boxes()[0].text.find("no-such-grid.tif"), std::string::npos)
        << backend.Boxes()[0].text;
    EXPECT_EQ(tiles.server.Requests().size(), requests) << "nothing is fetched";
}

// A box drawn across the map's edge is fetched as the box across 180 it is: the tiles on both
// sides, and one raster that runs on past 180.
TEST_F(DialogAfterFetchTest, ABoxDrawnAcrossTheMapsEdgeGivesOneRasterPast180) {
    for (const planning::PlannedTile& tile : tiles.Tiles(Cop90, Box{"-16", "-17", "179", "181"}))
        tiles.Serve(Cop90, tile);
    Click(IDC_RADIO_COP90);
    dlg.m_tileMap->UserDrewBox(platform::SnapToWholeDegrees(-16.2, 179.3, -16.8, 180.7));
    testing_support::PumpUntilIdle();
    const std::string file = "cop90_-17_-16_179_-179.tif";
    EXPECT_EQ(dlg.GetDlgItemText(IDC_MOSAIC_FILE), file);
    Click(IDC_MOSAIC);
    Click(IDC_FETCH);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS), "Raster of the box: " + file);
    EXPECT_TRUE(std::filesystem::exists("COP90/Copernicus_DSM_COG_30_S17_00_E179_00_DEM.tif"));
    EXPECT_TRUE(std::filesystem::exists("COP90/Copernicus_DSM_COG_30_S17_00_W180_00_DEM.tif"));

    GDALAllRegister();
    GDALDatasetH raster = GDALOpen(file.c_str(), GA_ReadOnly);
    ASSERT_NE(raster, nullptr);
    double gt[6];
    ASSERT_EQ(GDALGetGeoTransform(raster, gt), CE_None);
    const int width = GDALGetRasterXSize(raster);
    EXPECT_NEAR(gt[0], 179, 1.0 / 1200);
    EXPECT_NEAR(gt[0] + width * gt[1], 181, 1.0 / 1200);
    // Heights on both sides of the line, none of them Copernicus's nodata.
    for (const double lon : {179.5, 180.5}) {
        float height = 0;
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(raster, 1), GF_Read,
                               static_cast<int>((lon - gt[0]) / gt[1]),
                               static_cast<int>((-16.5 - gt[3]) / gt[5]), 1, 1, &height, 1, 1,
                               GDT_Float32, 0, 0),
                  CE_None);
        EXPECT_NE(height, -32767) << lon;
    }
    GDALClose(raster);
}

TEST_F(DialogAfterFetchTest, CancelWhileTheRasterIsBuiltLeavesNoFileAndKeepsTheTiles) {
    const auto planned = ServeAFailedAndAnAbsentTile();
    TypeBox();
    Click(IDC_MOSAIC);
    onProcessText = [this](const std::string& text) {
        if (text == kBuildingMosaicText)
            dlg.GetDlgItem(platform::IDCANCEL)->UserClicked();
    };

    Click(IDC_FETCH);

    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROCESS_STATUS),
              "The raster of the box was canceled; nothing was written.");
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().rfind("srtm1_", 0), std::string::npos)
            << entry.path();
    EXPECT_TRUE(std::filesystem::exists(planned[0].resultPath));
    EXPECT_TRUE(std::filesystem::exists(planned[3].resultPath));
    // The quit request was Cancel's, taken by the fetch: the window stays.
    EXPECT_FALSE(dlg.IsModalLoopEnded());
    EXPECT_FALSE(testing_support::PumpUntilIdle());
    EXPECT_FALSE(dlg.FetchRunning());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
}

} // namespace
