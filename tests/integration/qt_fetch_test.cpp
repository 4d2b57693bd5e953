// A fetch in the real window on Qt's offscreen platform: the click on Fetch, the labels and
// bars the user sees at the end, and the window still answering afterwards.

#include "tests/integration/FetchScenario.h"

#include "app/KestruneDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/TileMapWidget.h"
#include "resources/Resources.h"
#include "tests/qt/QtTestApplication.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace integration;
using namespace resources;

namespace {

class QtFetchTest : public ::testing::Test {
protected:
    QtFetchTest() : tiles(sandbox) {
        std::filesystem::current_path(sandbox.MakeDirectory("out"));
        dlg.Create();
        dlg.ShowWindow();
        widget = static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(dlg));
        dlg.m_caFile = tiles.server.CaFile().string();
        tiles.BeEveryProductsSource();
    }

    // Types the box, picks the product and clicks Fetch, as the user would.
    void Fetch(const Box& box, int productButton) {
        dlg.GetDlgItem(IDC_NORTH)->UserEditedText(box.north, 0, 0);
        dlg.GetDlgItem(IDC_SOUTH)->UserEditedText(box.south, 0, 0);
        dlg.GetDlgItem(IDC_WEST)->UserEditedText(box.west, 0, 0);
        dlg.GetDlgItem(IDC_EAST)->UserEditedText(box.east, 0, 0);
        dlg.GetDlgItem(productButton)->UserClicked();
        testing_support::PumpUntilIdle();
        QTest::mouseClick(qobject_cast<QPushButton*>(widget->ControlWidget(IDC_FETCH)),
                          Qt::LeftButton);
        testing_support::PumpUntilIdle();
    }
    QString Label(int id) const { return qobject_cast<QLabel*>(widget->ControlWidget(id))->text(); }
    QProgressBar* Bar(int id) const {
        return qobject_cast<QProgressBar*>(widget->ControlWidget(id));
    }

    testing_support::Sandbox sandbox;
    TileServer tiles;
    testing_support::QtBackendScope qt;
    CKestruneDlg dlg;
    platform::QtDialogWidget* widget = nullptr;
};

TEST_F(QtFetchTest, ClickingFetchLeavesTheTilesAndTheFinalTextsInTheWindow) {
    const Box box{"40", "39", "-106", "-104"};
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);

    Fetch(box, IDC_RADIO_NED1);

    for (const planning::PlannedTile& tile : planned)
        EXPECT_TRUE(std::filesystem::exists(tile.resultPath)) << tile.resultPath;
    EXPECT_TRUE(LeftoverDownloads(".").empty());
    EXPECT_EQ(Label(IDC_DOWNLOAD_STATUS), "Downloaded map 2 of 2 ...... Download complete.");
    EXPECT_EQ(Label(IDC_PROCESS_STATUS), "Processed 2 maps ...... Processing complete.");
    EXPECT_EQ(Bar(IDC_DOWNLOAD_PROGRESS)->value(), 2);
    EXPECT_EQ(Bar(IDC_PROCESS_PROGRESS)->value(), 2);
    auto* close = qobject_cast<QPushButton*>(widget->ControlWidget(platform::IDCANCEL));
    EXPECT_EQ(close->text(), "Close");
    EXPECT_TRUE(widget->ControlWidget(IDC_FETCH)->isEnabled());
}

} // namespace

namespace {

// After a fetch the map shows what arrived: each tile's hillshade in its cell, until the check
// box under the map turns the pictures off.
TEST_F(QtFetchTest, AfterAFetchTheTilesHillshadeIsOnTheMapUntilTurnedOff) {
    dlg.m_showTilePictures = true;
    const Box box{"28", "27", "-90", "-88"}; // the open Gulf: no place name over the cells
    const auto planned = tiles.Tiles(Ned1, box);
    tiles.ServeAll(Ned1, planned);
    Fetch(box, IDC_RADIO_NED1);

    auto* map = static_cast<platform::TileMapWidget*>(widget->ControlWidget(IDC_TILE_MAP));
    for (const platform::MapCell& cell : dlg.m_tileMap->Cells()) {
        SCOPED_TRACE(cell.code);
        ASSERT_NE(cell.image, nullptr);
        EXPECT_GT(cell.image->width, 0);
        EXPECT_EQ(cell.image->rgba.size(),
                  static_cast<std::size_t>(cell.image->width) * cell.image->height * 4);
    }
    const platform::MapCell& first = dlg.m_tileMap->Cells().front();
    const QPoint centre = map->ToWidget(first.lon + 0.5, first.lat + 0.5).toPoint();
    const QColor shaded = testing_support::DrawnAround(map, centre);
    const platform::Rgb done = platform::CellColour(platform::CellState::Done);
    // Grey relief under a light green tint, not the flat green of a done cell.
    EXPECT_GT(std::abs(shaded.green() - done.green) + std::abs(shaded.red() - done.red), 40);

    map->PicturesBox()->click();
    EXPECT_FALSE(dlg.m_tileMap->ImagesShown());
    const QColor plain = testing_support::DrawnAround(map, centre);
    EXPECT_LT(std::abs(plain.green() - done.green) + std::abs(plain.red() - done.red), 60);

    // A new plan of the same box keeps the pictures already made.
    map->PicturesBox()->click();
    dlg.GetDlgItem(IDC_RADIO_NED1)->UserClicked();
    testing_support::PumpUntilIdle();
    EXPECT_NE(dlg.m_tileMap->Cells().front().image, nullptr);
}

} // namespace
