// A fetch in the real window on Qt's offscreen platform: the click on Fetch, the labels and
// bars the user sees at the end, and the window still answering afterwards.

#include "tests/integration/FetchScenario.h"

#include "app/KestruneDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "resources/Resources.h"
#include "tests/qt/QtTestApplication.h"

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
        dlg.m_sourceOverride = tiles.Source();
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
    dlg.GetDlgItem(IDC_NORTH)->UserEditedText(box.north, 0, 0);
    dlg.GetDlgItem(IDC_SOUTH)->UserEditedText(box.south, 0, 0);
    dlg.GetDlgItem(IDC_WEST)->UserEditedText(box.west, 0, 0);
    dlg.GetDlgItem(IDC_EAST)->UserEditedText(box.east, 0, 0);
    dlg.GetDlgItem(IDC_RADIO_NED1)->UserClicked();
    testing_support::PumpUntilIdle();

    QTest::mouseClick(qobject_cast<QPushButton*>(widget->ControlWidget(IDC_FETCH)), Qt::LeftButton);
    testing_support::PumpUntilIdle();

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
