#include "app/KestruneDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/TileMapWidget.h"
#include "resources/Resources.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/support/TestEnvironment.h"

#include <QImage>
#include <QLabel>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace resources;
using platform::CellState;
using testing_support::PumpUntilIdle;

namespace {

class QtTileMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dlg.Create();
        dlg.ShowWindow();
        window = static_cast<platform::QtDialogWidget*>(platform::QtBackend::WidgetOf(dlg));
        ASSERT_NE(window, nullptr);
        map = static_cast<platform::TileMapWidget*>(window->ControlWidget(IDC_TILE_MAP));
        ASSERT_NE(map, nullptr);
    }
    void TypeBox(const char* north, const char* west, const char* east, const char* south) {
        for (auto [id, text] : {std::pair{IDC_NORTH, north}, std::pair{IDC_WEST, west},
                                std::pair{IDC_EAST, east}, std::pair{IDC_SOUTH, south}})
            QTest::keyClicks(window->ControlWidget(id), text);
        PumpUntilIdle();
    }
    // The centre of a cell, where the widget draws it.
    QPoint CellCentre(int lat, int lon) const {
        return map->ToWidget(lon + 0.5, lat + 0.5).toPoint();
    }
    QColor Drawn(QPoint point) const { return map->grab().toImage().pixelColor(point); }
    static bool Near(QColor drawn, platform::Rgb rgb) {
        // Cells are drawn over the land and the sea, a little see-through.
        return std::abs(drawn.red() - rgb.red) < 45 && std::abs(drawn.green() - rgb.green) < 45 &&
               std::abs(drawn.blue() - rgb.blue) < 45;
    }

    testing_support::Sandbox sandbox;
    testing_support::QtBackendScope qt;
    CKestruneDlg dlg;
    platform::QtDialogWidget* window = nullptr;
    platform::TileMapWidget* map = nullptr;
};

// Each state as the map draws it, and what its tooltip says.
TEST_F(QtTileMapTest, ACellIsDrawnInTheColourOfItsStateWithItsTooltip) {
    TypeBox("39", "-105", "-103", "38");
    ASSERT_EQ(dlg.m_tileMap->Cells().size(), 2u);
    const QPoint west = CellCentre(38, -105);
    EXPECT_TRUE(Near(Drawn(west), platform::CellColour(CellState::Planned)));
    EXPECT_EQ(map->ToolTipAt(west), "N38W105: planned");
    EXPECT_EQ(map->ToolTipAt(QPoint(1, 1)), "") << "off the cells";

    for (CellState state : {CellState::Processing, CellState::Done, CellState::NotOnServer,
                            CellState::Failed, CellState::OnDisk}) {
        dlg.m_tileMap->SetCellState("N38W105", state, 0, "HTTP 503");
        EXPECT_TRUE(Near(Drawn(west), platform::CellColour(state))) << CellStateText(state);
    }
    dlg.m_tileMap->SetCellState("N38W105", CellState::Failed, 0, "HTTP 503 from the server");
    EXPECT_EQ(map->ToolTipAt(west), "N38W105: failed (HTTP 503 from the server)");
    EXPECT_TRUE(Near(Drawn(CellCentre(38, -104)), platform::CellColour(CellState::Planned)))
        << "its neighbour keeps its own state";
}

TEST_F(QtTileMapTest, ADownloadingCellFillsFromTheBottomByItsFraction) {
    TypeBox("39", "-105", "-104", "38");
    dlg.m_tileMap->SetCellState("N38W105", CellState::Downloading, 0.5);
    const QPoint low = map->ToWidget(-104.5, 38.2).toPoint();
    const QPoint high = map->ToWidget(-104.5, 38.8).toPoint();
    EXPECT_TRUE(Near(Drawn(low), platform::CellColour(CellState::Downloading)));
    EXPECT_TRUE(Near(Drawn(high), platform::CellColour(CellState::Planned)));
    EXPECT_EQ(map->ToolTipAt(low), "N38W105: downloading 50%");
}

TEST_F(QtTileMapTest, ARightDragOrAShiftDragDrawsABoxThatFillsTheFields) {
    TypeBox("41", "-106", "-103", "37"); // a view around Colorado
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    for (Case c :
         {Case{Qt::RightButton, Qt::NoModifier}, Case{Qt::LeftButton, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.button);
        const QPoint from = map->ToWidget(-105.7, 39.6).toPoint();
        const QPoint to = map->ToWidget(-104.2, 38.3).toPoint();
        QTest::mousePress(map, c.button, c.modifiers, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), map->mapToGlobal(QPointF(to)),
                         Qt::NoButton, c.button, c.modifiers);
        QApplication::sendEvent(map, &move);
        QTest::mouseRelease(map, c.button, c.modifiers, to);
        PumpUntilIdle();
        EXPECT_EQ(dlg.m_north, "40");
        EXPECT_EQ(dlg.m_west, "-106");
        EXPECT_EQ(dlg.m_east, "-104");
        EXPECT_EQ(dlg.m_south, "38");
        EXPECT_EQ(static_cast<QLineEdit*>(window->ControlWidget(IDC_NORTH))->text(), "40");
        EXPECT_EQ(dlg.m_tileMap->Cells().size(), 4u);
        // Back to the first box, for the other way of drawing.
        dlg.SetDlgItemText(IDC_NORTH, "41");
        dlg.SetDlgItemText(IDC_WEST, "-106");
        dlg.SetDlgItemText(IDC_EAST, "-103");
        dlg.SetDlgItemText(IDC_SOUTH, "37");
        PumpUntilIdle();
    }
}

TEST_F(QtTileMapTest, TheWheelZoomsAboutThePointerAndALeftDragPans) {
    TypeBox("41", "-106", "-103", "37");
    const double span = dlg.m_tileMap->View().span;
    const QPoint pointer = map->ToWidget(-105, 40).toPoint();
    QWheelEvent wheel(QPointF(pointer), map->mapToGlobal(QPointF(pointer)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map, &wheel);
    EXPECT_LT(dlg.m_tileMap->View().span, span);
    const QPointF under = map->ToWidget(-105, 40);
    EXPECT_NEAR(under.x(), pointer.x(), 1.5);
    EXPECT_NEAR(under.y(), pointer.y(), 1.5);

    const double lon = dlg.m_tileMap->View().centerLon;
    QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(140, 100), map->mapToGlobal(QPointF(140, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, QPoint(140, 100));
    EXPECT_LT(dlg.m_tileMap->View().centerLon, lon) << "dragged east, the map shows the west";
    EXPECT_EQ(dlg.m_north, "41") << "a pan draws no box";
}

TEST_F(QtTileMapTest, ALongDirectoryIsCutInTheMiddleWithTheWholePathAsItsTooltip) {
    const std::string path = "/home/someone/projects/terrain/" + std::string(120, 'x') + "/tiles";
    dlg.SetDlgItemText(IDC_DIRECTORY, path);
    auto* label = static_cast<QLabel*>(window->ControlWidget(IDC_DIRECTORY));
    EXPECT_EQ(label->toolTip().toStdString(), path);
    EXPECT_TRUE(label->text().startsWith("/home/"));
    EXPECT_TRUE(label->text().endsWith("/tiles"));
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
}

} // namespace
