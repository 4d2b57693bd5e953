#include "app/KestruneDlg.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/TileMapWidget.h"
#include "resources/Resources.h"
#include "tests/qt/QtTestApplication.h"
#include "tests/support/TestEnvironment.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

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
    // Typing adds to what a field already holds, so this fits a dialog whose four fields are still
    // empty. The arguments go north, west, east, south.
    void TypeBox(const char* north, const char* west, const char* east, const char* south) {
        for (auto [id, text] : {std::pair{IDC_NORTH, north}, std::pair{IDC_WEST, west},
                                std::pair{IDC_EAST, east}, std::pair{IDC_SOUTH, south}})
            QTest::keyClicks(window->ControlWidget(id), text);
        PumpUntilIdle();
    }
    // The centre of a cell, where the widget draws it.
    QPoint CellCentre(int lat, int lon) const {
        // A cell is named by its south-west corner, so half a degree each way gives the middle:
        // 38, -105 becomes 38.5 N, 104.5 W. ToWidget takes the longitude first, unlike this
        // function.
        return map->ToWidget(lon + 0.5, lat + 0.5).toPoint();
    }
    QColor Drawn(QPoint point) const { return map->grab().toImage().pixelColor(point); }
    QColor DrawnAround(QPoint point) const { return testing_support::DrawnAround(map, point); }
    // Each channel may differ by up to 44: 100 matches 144 but not 145.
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
    // Two degrees of longitude by one of latitude make two cells, N38W105 and N38W104.
    ASSERT_EQ(dlg.m_tileMap->Cells().size(), 2u);
    const QPoint west = CellCentre(38, -105);
    EXPECT_TRUE(Near(DrawnAround(west), platform::CellColour(CellState::Planned)));
    EXPECT_EQ(map->ToolTipAt(west), "N38W105: planned");
    EXPECT_EQ(map->ToolTipAt(QPoint(1, 1)), "") << "off the cells";

    for (CellState state : {CellState::Processing, CellState::Done, CellState::NotOnServer,
                            CellState::Failed, CellState::OnDisk}) {
        dlg.m_tileMap->SetCellState("N38W105", state, 0, "HTTP 503");
        EXPECT_TRUE(Near(DrawnAround(west), platform::CellColour(state))) << CellStateText(state);
    }
    // The loop above ends with OnDisk, so the failed state is set again for its tooltip, which
    // shows the detail text in brackets.
    dlg.m_tileMap->SetCellState("N38W105", CellState::Failed, 0, "HTTP 503 from the server");
    EXPECT_EQ(map->ToolTipAt(west), "N38W105: failed (HTTP 503 from the server)");
    EXPECT_TRUE(Near(DrawnAround(CellCentre(38, -104)), platform::CellColour(CellState::Planned)))
        << "its neighbour keeps its own state";
}

TEST_F(QtTileMapTest, ADownloadingCellFillsFromTheBottomByItsFraction) {
    TypeBox("11", "-31", "-30", "10"); // open sea: no place name crosses the cell
    // At 0.5 the fill reaches 10.5 N, so 10.2 N has the downloading colour and 10.8 N still the
    // planned one.
    dlg.m_tileMap->SetCellState("N10W031", CellState::Downloading, 0.5);
    const QPoint low = map->ToWidget(-30.5, 10.2).toPoint();
    const QPoint high = map->ToWidget(-30.5, 10.8).toPoint();
    EXPECT_TRUE(Near(DrawnAround(low), platform::CellColour(CellState::Downloading)));
    EXPECT_TRUE(Near(DrawnAround(high), platform::CellColour(CellState::Planned)));
    EXPECT_EQ(map->ToolTipAt(low), "N10W031: downloading 50%");
}

// Drags as the test sends them: a press, one move and a release.
// Types as a keyboard would, accented letters included (QTest's key clicks take ASCII only).
void TypeInto(QWidget* field, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// Drags as the test sends them: a press, one move and a release.
void Drag(QWidget* map, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(map, button, Qt::NoModifier, from);
    // A move has no button of its own, so the held one goes in the set of pressed buttons.
    // sendEvent delivers it at once, between the press and the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), map->mapToGlobal(QPointF(to)), Qt::NoButton,
                     button, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    QTest::mouseRelease(map, button, Qt::NoModifier, to);
    PumpUntilIdle();
}

TEST_F(QtTileMapTest, ALeftDragDrawsABoxThatFillsTheFieldsAndARightDragDoesNothing) {
    TypeBox("41", "-106", "-103", "37"); // a view around Colorado
    const QPoint from = map->ToWidget(-105.7, 39.6).toPoint();
    const QPoint to = map->ToWidget(-104.2, 38.3).toPoint();

    // A right click or drag once opened the window's menu, whose Close ends the program.
    Drag(map, Qt::RightButton, from, to);
    // Qt asks for a context menu with an event of its own, so it is sent here in addition to the
    // right drag.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, to, map->mapToGlobal(to));
    QApplication::sendEvent(map, &menu);
    PumpUntilIdle();
    EXPECT_FALSE(window->WindowMenu()->isVisible());
    EXPECT_FALSE(dlg.IsModalLoopEnded());
    EXPECT_EQ(dlg.m_north, "41") << "a right drag draws nothing";

    // The corners are widened to whole degrees: 39.6 goes up to 40, 38.3 down to 38, -105.7 out to
    // -106 and -104.2 to -104. That gives two by two cells, where the typed box had twelve.
    Drag(map, Qt::LeftButton, from, to);
    EXPECT_EQ(dlg.m_north, "40");
    EXPECT_EQ(dlg.m_west, "-106");
    EXPECT_EQ(dlg.m_east, "-104");
    EXPECT_EQ(dlg.m_south, "38");
    EXPECT_EQ(static_cast<QLineEdit*>(window->ControlWidget(IDC_NORTH))->text(), "40");
    EXPECT_EQ(dlg.m_tileMap->Cells().size(), 4u);
    EXPECT_TRUE(map->hasFocus()) << "the keys go to the map once it is clicked";
}

// Where the map pans on past 180, a drag across its edge draws the box across the line: the
// window's area, drawn and planned on both sides of it, never a box cut short at 180.
TEST_F(QtTileMapTest, ADragAcrossTheMapsEdgeDrawsTheBoxAcross180) {
    window->resize(1200, 800);
    PumpUntilIdle();
    dlg.m_tileMap->SetView({180, -17, 12});
    Drag(map, Qt::LeftButton, map->ToWidget(178.4, -16.2).toPoint(),
         map->ToWidget(181.6, -17.8).toPoint());
    EXPECT_EQ(dlg.m_west, "178");
    EXPECT_EQ(dlg.m_east, "182");
    EXPECT_EQ(dlg.m_north, "-16");
    EXPECT_EQ(dlg.m_south, "-18");
    EXPECT_EQ(dlg.m_tileMap->Cells().size(), 8u);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());

    // The view has zoomed to the box, which lies across the line in it: its cells on both
    // sides, and its east edge 2 degrees east of the line.
    for (double lon : {178.5, 179.5, 180.5, 181.5}) {
        SCOPED_TRACE(lon);
        EXPECT_TRUE(Near(DrawnAround(map->ToWidget(lon, -17.5).toPoint()),
                         platform::CellColour(CellState::Planned)));
    }
    EXPECT_EQ(map->ToolTipAt(map->ToWidget(181.5, -16.5).toPoint()), "S17W179: planned");
    const QImage image = map->grab().toImage();
    const QPoint edge = map->ToWidget(182, -17).toPoint();
    bool boxLine = false;
    for (int dx = -3; dx <= 3; ++dx)
        boxLine = boxLine || image.pixelColor(edge + QPoint(dx, 0)) == QColor(0, 0, 0);
    EXPECT_TRUE(boxLine) << "the box's east edge is drawn past 180";
}

TEST_F(QtTileMapTest, TheWheelAndPlusMinusZoomAndEveryWayOfPanningMovesTheView) {
    TypeBox("41", "-106", "-103", "37");
    const double span = dlg.m_tileMap->View().span;
    const QPoint pointer = map->ToWidget(-105, 40).toPoint();
    QWheelEvent wheel(QPointF(pointer), map->mapToGlobal(QPointF(pointer)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map, &wheel);
    EXPECT_LT(dlg.m_tileMap->View().span, span);
    // The zoom keeps the place under the pointer where it was. The tolerance of 1.5 pixels leaves
    // room for the pointer having been rounded to whole pixels.
    const QPointF under = map->ToWidget(-105, 40);
    EXPECT_NEAR(under.x(), pointer.x(), 1.5);
    EXPECT_NEAR(under.y(), pointer.y(), 1.5);

    map->setFocus();
    for (auto [key, zoomsIn] : {std::pair{Qt::Key_Plus, true}, std::pair{Qt::Key_Minus, false}}) {
        const double before = dlg.m_tileMap->View().span;
        QTest::keyClick(map, key);
        EXPECT_EQ(dlg.m_tileMap->View().span < before, zoomsIn) << key;
    }

    struct Way {
        const char* name;
        std::function<void()> pan; // each moves the map's content east, showing the west
    };
    const QPoint a = map->MapArea().center(), b = a + QPoint(40, 0);
    const Way ways[] = {
        {"middle drag", [&] { Drag(map, Qt::MiddleButton, a, b); }},
        {"Space and a left drag",
         [&] {
             // Space has to stay down for the whole drag, since a left drag without it draws a
             // box.
             QTest::keyPress(map, Qt::Key_Space);
             Drag(map, Qt::LeftButton, a, b);
             QTest::keyRelease(map, Qt::Key_Space);
         }},
        {"the left arrow", [&] { QTest::keyClick(map, Qt::Key_Left); }},
    };
    // The ways run one after another on the same map, so the centre is read anew before each. The
    // unchanged north field tells panning from drawing a box, which matters most for the left
    // button.
    for (const Way& way : ways) {
        const double lon = dlg.m_tileMap->View().centerLon;
        way.pan();
        EXPECT_LT(dlg.m_tileMap->View().centerLon, lon) << way.name;
        EXPECT_EQ(dlg.m_north, "41") << way.name << " draws no box";
    }
    const double lat = dlg.m_tileMap->View().centerLat;
    QTest::keyClick(map, Qt::Key_Up);
    EXPECT_GT(dlg.m_tileMap->View().centerLat, lat);
}

TEST_F(QtTileMapTest, TheFirstViewIsTheWholeWorldWithNothingBeyondThePoles) {
    const QRect area = map->MapArea();
    EXPECT_LE(map->ToGeo(area.topLeft()).x(), -179.5);
    // QRect::right() is the last column inside the rectangle, so one more gives its outer edge.
    EXPECT_GE(map->ToGeo(QPoint(area.right() + 1, area.top())).x(), 179.5);
    EXPECT_GE(map->ToGeo(area.topLeft()).y(), 89.5);
    EXPECT_LE(map->ToGeo(area.bottomLeft()).y(), -89.5);
    // The map is taller than the world: the rest is the window's colour, not sea.
    ASSERT_GT(map->ToWidget(0, 90).y(), area.top() + 3);
    // The sample lies two pixels below the top edge, inside the strip of more than three that the
    // line above requires.
    const QColor beyond = Drawn(QPoint(area.center().x(), area.top() + 2));
    EXPECT_EQ(beyond, map->palette().color(QPalette::Window));
    // The legend and the how-to line lie under the map, over no cell.
    EXPECT_LT(area.bottom(), map->height() - 20);
}

// Country borders lie over the land (Afro-Eurasia's ring is filled from its copy east of the
// antimeridian, which once covered them): the straight Egypt-Sudan line at 22 N shows.
TEST_F(QtTileMapTest, CountryBordersAreDrawnOverTheLand) {
    dlg.m_tileMap->SetView({28, 24, 20});
    const QImage image = map->grab().toImage();
    // Takes the darkest of seven pixels in a column, from three above the point to three below, so
    // a thin line is found even when rounding puts it a little off. Grey runs from 0 for black to
    // 255 for white: the border must give less than 200, bare land more than 220.
    const auto darkest = [&](double lon, double lat) {
        const QPoint centre = map->ToWidget(lon, lat).toPoint();
        int least = 255;
        for (int dy = -3; dy <= 3; ++dy)
            least = std::min(least, qGray(image.pixel(centre + QPoint(0, dy))));
        return least;
    };
    EXPECT_LT(darkest(27.5, 22), 200) << "on the border";
    EXPECT_GT(darkest(27.5, 24), 220) << "the desert to its north";
}

TEST_F(QtTileMapTest, ThePlaceSearchListsTownsAndProposesTheBoxAroundTheChosenOne) {
    QTest::keyClicks(map->PlaceSearch(), "boulder");
    const QStringList matches = map->PlaceMatches();
    ASSERT_GE(matches.size(), 3);
    EXPECT_EQ(matches[0], "Boulder, Colorado, United States") << "the largest first";
    EXPECT_TRUE(matches.contains("Boulder, Montana, United States"));
    EXPECT_TRUE(matches.contains("Boulder, Australia"));
    EXPECT_TRUE(map->PlaceMatchToolTip(0).startsWith("Boulder, Colorado, United States\n"));
    map->ChoosePlace(0);
    PumpUntilIdle();
    // Boulder lies near its tile's south edge: the box reaches half a degree round it.
    EXPECT_EQ(dlg.m_north, "41");
    EXPECT_EQ(dlg.m_west, "-106");
    EXPECT_EQ(dlg.m_east, "-104");
    EXPECT_EQ(dlg.m_south, "39");
    EXPECT_NEAR(dlg.m_tileMap->View().centerLon, -105.27, 0.01);
    EXPECT_NEAR(dlg.m_tileMap->View().centerLat, 40.01, 0.01);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PLAN_SUMMARY), "4 tiles, 0 on disk, about 40 MB to download");
    ASSERT_TRUE(dlg.m_tileMap->MarkedPlace());
    EXPECT_EQ(dlg.m_tileMap->MarkedPlace()->name, "Boulder");
    // The marker is drawn: red under the place.
    const QColor marker =
        testing_support::DrawnAround(map, map->ToWidget(-105.271, 40.015).toPoint());
    EXPECT_GT(marker.red(), 150);
    EXPECT_LT(marker.green(), 100);

    // Enter takes the first match and starts no fetch; each query's place ends up inside its
    // box, half a degree from every edge.
    struct Case {
        const char* typed;
        const char* first; // the list's first entry
        const char* marked;
        double lat, lon;
    };
    const Case cases[] = {
        {"Zurich", "Zurich, Switzerland", "Zurich", 47.367, 8.550},
        {"Z\xC3\xBCrich", "Zurich, Switzerland", "Zurich", 47.367, 8.550}, // typed with its accent
        {"Denvr", "no place called 'Denvr' (did you mean Denver?)", "Denver", 39.739, -104.985},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        map->PlaceSearch()->clear();
        EXPECT_FALSE(dlg.m_tileMap->MarkedPlace()) << "the clear button takes the marker away";
        TypeInto(map->PlaceSearch(), QString::fromUtf8(c.typed));
        ASSERT_FALSE(map->PlaceMatches().isEmpty());
        EXPECT_EQ(map->PlaceMatches().front().toStdString(), c.first);
        // The list is as wide as what it says, or as the map.
        EXPECT_GE(map->PlaceListWidth(),
                  std::min(map->fontMetrics().horizontalAdvance(map->PlaceMatches().front()),
                           map->MapArea().width() - 8));
        QTest::keyClick(map->PlaceSearch(), Qt::Key_Return);
        PumpUntilIdle();
        EXPECT_FALSE(dlg.FetchRunning());
        ASSERT_TRUE(dlg.m_tileMap->MarkedPlace());
        EXPECT_EQ(dlg.m_tileMap->MarkedPlace()->name, c.marked);
        EXPECT_NEAR(dlg.m_tileMap->MarkedPlace()->lat, c.lat, 0.01);
        const double north = std::stod(dlg.m_north), south = std::stod(dlg.m_south);
        const double west = std::stod(dlg.m_west), east = std::stod(dlg.m_east);
        EXPECT_GE(north - c.lat, 0.5);
        EXPECT_GE(c.lat - south, 0.5);
        EXPECT_GE(east - c.lon, 0.5);
        EXPECT_GE(c.lon - west, 0.5);
    }
    // A place with bounds proposes the tiles that cover them, across 180 where it lies so.
    const struct {
        const char* typed;
        const char *north, *west, *east, *south;
    } bounded[] = {
        {"Colorado", "42", "-110", "-102", "36"},
        {"Fiji", "-16", "177", "182", "-21"},
    };
    for (const auto& c : bounded) {
        SCOPED_TRACE(c.typed);
        map->PlaceSearch()->clear();
        TypeInto(map->PlaceSearch(), QString::fromUtf8(c.typed));
        QTest::keyClick(map->PlaceSearch(), Qt::Key_Return);
        PumpUntilIdle();
        EXPECT_EQ(dlg.m_north, c.north);
        EXPECT_EQ(dlg.m_west, c.west);
        EXPECT_EQ(dlg.m_east, c.east);
        EXPECT_EQ(dlg.m_south, c.south);
        EXPECT_TRUE(dlg.GetDlgItem(IDC_FETCH)->IsWindowEnabled());
    }
    // A wider radius, the user's choice, reaches as far round a town.
    ASSERT_TRUE(dlg.m_tileMap->SetPlaceRadius(2));
    map->PlaceSearch()->clear();
    TypeInto(map->PlaceSearch(), QStringLiteral("Boulder"));
    QTest::keyClick(map->PlaceSearch(), Qt::Key_Return);
    PumpUntilIdle();
    EXPECT_EQ(dlg.m_north, "43");
    EXPECT_EQ(dlg.m_west, "-108");
    EXPECT_EQ(dlg.m_east, "-103");
    EXPECT_EQ(dlg.m_south, "38");
    // A box drawn by hand forgets the marker.
    Drag(map, Qt::LeftButton, map->ToWidget(-105.7, 39.6).toPoint(),
         map->ToWidget(-104.2, 38.3).toPoint());
    EXPECT_FALSE(dlg.m_tileMap->MarkedPlace());
}

// The legend strip says where the pointer is, east of 180 as west longitude, and nothing off
// the map.
TEST_F(QtTileMapTest, ThePointersCoordinatesAreInTheLegendStrip) {
    window->resize(1200, 800);
    dlg.m_tileMap->SetView({180, 0, 40});
    const QRegularExpression form(QStringLiteral("^([0-9.]+)\u00B0([NS])  ([0-9.]+)\u00B0([EW])$"));
    struct Point {
        double lon, lat;
        double shownLon, shownLat; // signed, as the text should say them
    };
    for (const Point& p :
         {Point{175, 10, 175, 10}, Point{190, -12.5, -170, -12.5}, Point{180, 0, 180, 0}}) {
        SCOPED_TRACE(p.lon);
        const QPoint at = map->ToWidget(p.lon, p.lat).toPoint();
        QTest::mouseMove(map, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), map->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(map, &move);
        const QRegularExpressionMatch match = form.match(map->PointerCoordinates());
        ASSERT_TRUE(match.hasMatch()) << map->PointerCoordinates().toStdString();
        const double lat = match.captured(1).toDouble() * (match.captured(2) == "S" ? -1 : 1);
        const double lon = match.captured(3).toDouble() * (match.captured(4) == "W" ? -1 : 1);
        const double pixel = 40.0 / map->MapArea().width(); // degrees a pixel
        EXPECT_NEAR(lat, p.shownLat, 2 * pixel);
        EXPECT_NEAR(std::remainder(lon - p.shownLon, 360.0), 0, 2 * pixel);
    }
    const QPoint below(map->width() / 2, map->height() - 2); // the legend itself
    QMouseEvent off(QEvent::MouseMove, QPointF(below), map->mapToGlobal(QPointF(below)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(map, &off);
    EXPECT_TRUE(map->PointerCoordinates().isEmpty());
}

// The buttons over the map and their keys: the box, then the whole world.
TEST_F(QtTileMapTest, ZoomToTheBoxAndToTheWholeWorldByButtonAndKey) {
    TypeBox("41", "-106", "-103", "37");
    dlg.m_tileMap->SetView({40, 10, 20}); // somewhere else
    map->ZoomToBoxButton()->click();
    EXPECT_NEAR(dlg.m_tileMap->View().centerLon, -104.5, 1e-9);
    EXPECT_LT(dlg.m_tileMap->View().span, 20);
    map->WholeWorldButton()->click();
    EXPECT_EQ(dlg.m_tileMap->View(), platform::MapView{});
    map->setFocus();
    QTest::keyClick(map, Qt::Key_B);
    EXPECT_NEAR(dlg.m_tileMap->View().centerLat, 39, 1e-9);
    QTest::keyClick(map, Qt::Key_Home);
    EXPECT_EQ(dlg.m_tileMap->View(), platform::MapView{});
    EXPECT_FALSE(dlg.FetchRunning());
}

TEST_F(QtTileMapTest, ALongDirectoryIsCutInTheMiddleWithTheWholePathAsItsTooltip) {
    const std::string path = "/home/someone/projects/terrain/" + std::string(120, 'x') + "/tiles";
    dlg.SetDlgItemText(IDC_DIRECTORY, path);
    auto* label = static_cast<QLabel*>(window->ControlWidget(IDC_DIRECTORY));
    // The shown text must fit the label in its own font, with both ends of the path kept and an
    // ellipsis (U+2026) between them, while the tooltip keeps all 157 characters.
    EXPECT_EQ(label->toolTip().toStdString(), path);
    EXPECT_TRUE(label->text().startsWith("/home/"));
    EXPECT_TRUE(label->text().endsWith("/tiles"));
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
}

} // namespace
