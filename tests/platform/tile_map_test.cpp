/*
 * Tests the tile map, the results list and the yes/no question through a headless back end, with
 * no window on a screen. The fixture resets the message queue, installs the back end, creates a
 * dialog and puts two one-degree cells on its map. The tests then call the control's methods,
 * those named User... standing in for mouse input, and read back the view, the cells or what a
 * handler received. The tests of snapping, colours and questions need no dialog and do without the
 * fixture.
 */
#include "platform/Dialog.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace platform;

namespace {

class TileMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueue();
        SetBackend(&backend);
        dialog.Create();
        map = dialog.GetTileMapItem(50);
        // A fatal failure in SetUp keeps the test body from running, so the tests use map without
        // checking it again.
        ASSERT_NE(map, nullptr);
        // Latitude and longitude name a cell's south-west corner: N38W105 covers 38 to 39 north
        // and 105 to 104 west.
        map->SetCells({
            {38, -105, 1, "N38W105", CellState::Planned, 0, ""},
            {39, -105, 1, "N39W105", CellState::OnDisk, 0, ""},
        });
    }
    void TearDown() override {
        ResetMessageQueue();
        SetBackend(nullptr);
    }
    static DialogTemplate Template() {
        DialogTemplate tmpl;
        // The tests look the controls up by these ids, 50 for the map and 60 for the list.
        tmpl.controls = {{50, ControlKind::TileMap, "", {}},
                         {60, ControlKind::ResultsList, "", {}}};
        return tmpl;
    }
    HeadlessBackend backend;
    // Members are initialised in the order they are declared, so the template has to stand before
    // the dialog built from it.
    DialogTemplate tmpl = Template();
    Dialog dialog{tmpl};
    TileMapControl* map = nullptr;
};

TEST(SnapToWholeDegreesTest, WidensOutwardStaysOnTheGlobeKeepsOneDegreeAndCrosses180) {
    struct Case {
        double lat1, lon1, lat2, lon2;
        GeoBox expected; // north, west, east, south
    };
    // In the first row 38.2 goes down to 38 and 39.7 up to 40, -105.9 to -106 and -104.1 to -104.
    // A box's west lies from -180 up to 180, while its east may pass 180: -190 to -179.5 widens to
    // -190 to -179, and a turn of 360 makes that 170 to 181.
    const Case cases[] = {
        {38.2, -104.1, 39.7, -105.9, {40, -106, -104, 38}}, // any corner order, widened
        {-0.5, -0.5, 0.5, 0.5, {1, -1, 1, -1}},             // across both zero lines
        {38.0, -105.0, 39.0, -104.0, {39, -105, -104, 38}}, // whole degrees stay
        {38.3, -104.6, 38.4, -104.5, {39, -105, -104, 38}}, // inside one degree: that degree
        {38.0, -105.0, 38.0, -105.0, {39, -105, -104, 38}}, // a point on a corner: one degree
        {85, 170, 120, 200, {90, 170, 200, 85}},            // past the poles and across 180
        {-95, -190, -89.5, -179.5, {-89, 170, 181, -90}},   // across -180: the same box
        {10, 185.5, 11, 190.2, {11, -175, -169, 10}},       // wholly on the next copy east
        {10, 179.5, 11, 180, {11, 179, 180, 10}},           // up to the line itself
        {10, -200, 11, 170, {11, -180, 180, 10}},           // more than a turn: the world
        {10, -180, 11, 180, {11, -180, 180, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lat1 << "," << c.lon1 << " " << c.lat2 << "," << c.lon2);
        EXPECT_EQ(SnapToWholeDegrees(c.lat1, c.lon1, c.lat2, c.lon2), c.expected);
    }
}

TEST_F(TileMapTest, ACellsStateGivesItsColourAndTooltip) {
    struct Case {
        CellState state;
        double fraction;
        const char* reason;
        const char* tooltip;
    };
    // 0.425 is 42.5 percent, shown rounded up to 43. All rows go to the same cell in turn, so each
    // must also replace what the row before it left.
    const Case cases[] = {
        {CellState::Downloading, 0.425, "", "N38W105: downloading 43%"},
        {CellState::Downloading, 7.0, "", "N38W105: downloading 100%"}, // kept in 0..1
        {CellState::Downloading, NAN, "", "N38W105: downloading 0%"},
        {CellState::Processing, 0, "", "N38W105: processing"},
        {CellState::Done, 0, "", "N38W105: done"},
        {CellState::NotOnServer, 0, "HTTP 404", "N38W105: not on the server (HTTP 404)"},
        {CellState::Failed, 0, "the archive holds no .hgt file",
         "N38W105: failed (the archive holds no .hgt file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        ASSERT_TRUE(map->SetCellState("N38W105", c.state, c.fraction, c.reason));
        const MapCell& cell = *map->FindCell("N38W105");
        EXPECT_EQ(cell.state, c.state);
        EXPECT_EQ(CellTooltip(cell), c.tooltip);
        // Comparisons with NaN are false, so a NaN kept in the cell would fail here even if the
        // tooltip read 0%.
        EXPECT_GE(cell.fraction, 0.0);
        EXPECT_LE(cell.fraction, 1.0);
    }
    // Its neighbour is untouched, and a code the map does not hold changes nothing.
    EXPECT_EQ(map->FindCell("N39W105")->state, CellState::OnDisk);
    EXPECT_FALSE(map->SetCellState("N40W105", CellState::Failed));
}

TEST(CellColourTest, EveryStateHasAColourOfItsOwnAndAWord) {
    // A set drops duplicates, so its size equals the number of states only if no two states share
    // a colour or a word.
    std::set<std::tuple<int, int, int>> colours;
    std::set<std::string_view> words;
    for (CellState state : kAllCellStates) {
        const Rgb rgb = CellColour(state);
        colours.insert({rgb.red, rgb.green, rgb.blue});
        words.insert(CellStateText(state));
    }
    EXPECT_EQ(colours.size(), std::size(kAllCellStates));
    EXPECT_EQ(words.size(), std::size(kAllCellStates));
}

TEST_F(TileMapTest, ZoomingToTheBoxShowsAllOfItAndCentringKeepsTheZoom) {
    // The box is 10 degrees each way, with its middle at 40 north, 105 west.
    map->SetBox(GeoBox{45, -110, -100, 35});
    EXPECT_EQ(map->View(), MapView{}) << "setting a box leaves the view to the caller";
    map->ZoomToBox();
    const MapView zoomed = map->View();
    EXPECT_DOUBLE_EQ(zoomed.centerLon, -105);
    EXPECT_DOUBLE_EQ(zoomed.centerLat, 40);
    // All of the box, 10 degrees each way, with a margin, and not much more.
    EXPECT_GT(zoomed.span, 10);
    // The height shown is counted as half the span, so the span has to lie between 20 and 40
    // degrees.
    EXPECT_GT(zoomed.span / 2, 10);
    EXPECT_LT(zoomed.span / 2, 20);

    // Centring goes to the middle of the cell, half a degree north and east of its corner, and
    // returns false for a code the map does not hold.
    ASSERT_TRUE(map->CenterOn("N39W105"));
    EXPECT_DOUBLE_EQ(map->View().centerLon, -104.5);
    EXPECT_DOUBLE_EQ(map->View().centerLat, 39.5);
    EXPECT_DOUBLE_EQ(map->View().span, zoomed.span);
    EXPECT_FALSE(map->CenterOn("S01E001"));

    map->SetBox(std::nullopt);
    map->ZoomToBox();
    EXPECT_EQ(map->View(), MapView{}) << "no box: the whole world";
}

// Zoomed to a chosen place's box, the view stands on the place where the whole box still
// shows, and on the box's middle where it would not (a country whose label lies off-centre).
TEST_F(TileMapTest, ZoomingToAChosenPlacesBoxCentresOnThePlaceWhileTheBoxStillShows) {
    struct Case {
        GeoBox box;
        double lat, lon;
        double centerLat, centerLon;
    };
    // In the last row the place is 3 degrees from the box's west edge and 150 from its east edge.
    // The view falls back to the middle: (82 + 41) / 2 = 61.5 and (27 + 180) / 2 = 103.5.
    const Case cases[] = {
        {{41, -106, -104, 39}, 40.015, -105.271, 40.015, -105.271}, // Boulder in its tiles
        {{50, -125, -66, 24}, 39.5, -99.1, 39.5, -99.1},            // near enough the middle
        {{82, 27, 180, 41}, 61.7, 30, 61.5, 103.5},                 // by the box's west edge
    };
    for (const Case& c : cases) {
        // The place is told first and the box set after it, so setting that same box must not make
        // the map forget the place.
        map->UserChosePlace(c.box, c.lat, c.lon, "place");
        map->SetBox(c.box);
        map->ZoomToBox();
        EXPECT_DOUBLE_EQ(map->View().centerLat, c.centerLat);
        EXPECT_DOUBLE_EQ(map->View().centerLon, c.centerLon);
    }
}

// The cell under the pointer, on whichever copy of the world the map shows it.
TEST_F(TileMapTest, TheCellUnderAPointIsFoundOnEveryCopyOfTheWorld) {
    MapCell east, west, large;
    east.lat = -17, east.lon = 179, east.code = "S17E179";
    west.lat = -17, west.lon = -180, west.code = "S17W180";
    // With size 3 this cell covers 36 to 39 north and 99 to 96 west, so a hit in its last degree
    // shows that the size counts.
    large.lat = 36, large.lon = -99, large.size = 3, large.code = "NLCD2021_N36W99";
    map->SetCells({east, west, large});
    struct Case {
        double lon, lat;
        std::string code; // empty: none
    };
    // Longitudes match after whole turns: 180.5 - 360 = -179.5 lies in S17W180, and 539.5 - 360 =
    // 179.5 in S17E179. Latitude 36.0 is the large cell's south edge, which belongs to it.
    const Case cases[] = {
        {179.5, -16.5, "S17E179"},
        {180.5, -16.5, "S17W180"},
        {-179.5, -16.5, "S17W180"},
        {-180.5, -16.5, "S17E179"},
        {539.5, -16.5, "S17E179"},
        {179.5, -15.5, ""},
        {181.5, -16.5, ""},
        {-96.5, 38.9, "NLCD2021_N36W99"},
        {263.5, 36.0, "NLCD2021_N36W99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << "," << c.lat);
        const MapCell* cell = map->CellAt(c.lon, c.lat);
        EXPECT_EQ(cell ? cell->code : "", c.code);
    }
}

TEST_F(TileMapTest, ADrawnBoxReachesTheHandlerUnlessTheMapIsDisabled) {
    std::vector<GeoBox> drawn;
    map->OnBoxDrawn([&](const GeoBox& box) { drawn.push_back(box); });
    map->UserDrewBox(GeoBox{40, -106, -104, 38});
    // The second box differs from the first, so the check on drawn[0] also tells which of the two
    // got through.
    map->EnableWindow(false);
    map->UserDrewBox(GeoBox{41, -106, -104, 38});
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (GeoBox{40, -106, -104, 38}));
}

TEST_F(TileMapTest, AResultsRowDoubleClickedReachesItsHandlerOnce) {
    ResultsListControl& list = *dialog.GetResultsListItem(60);
    std::vector<std::string> activated;
    list.OnRowActivated([&](const ResultRow& row) {
        // The code is copied before SetRows, and row is not read after it.
        activated.push_back(row.code);
        list.SetRows({}); // the handler may replace the rows it was called for
    });
    list.SetRows({{"N38W105", "failed", "HTTP 503"}, {"N39W105", "not on the server", ""}});
    // Row 5 is past the end of the two rows and must not call the handler.
    list.UserActivatedRow(5);
    list.UserActivatedRow(1);
    EXPECT_EQ(activated, std::vector<std::string>{"N39W105"});
    EXPECT_TRUE(list.Rows().empty());
}

TEST(QuestionBoxTest, AQuestionIsAnsweredByTheHookRecordedAndIsNoWithoutOne) {
    HeadlessBackend backend;
    backend.SetQuiet(true);
    SetBackend(&backend);
    EXPECT_FALSE(AskYesNo(NoWindow, "Fetch 45.3 GB?", "Kestrune"));
    // The hook's result is the answer, so only the text it compares with gets a yes.
    backend.OnQuestion([](const HeadlessBackend::Box& box) { return box.text == "Fetch it?"; });
    EXPECT_TRUE(AskYesNo(NoWindow, "Fetch it?", "Kestrune"));
    EXPECT_FALSE(AskYesNo(NoWindow, "Something else?", "Kestrune"));
    // The back end is a local object: it is uninstalled before it goes out of scope, and its
    // record can still be read here.
    SetBackend(nullptr);
    // Fatal on a mismatch, because the lines below index the three boxes in the order they were
    // asked.
    ASSERT_EQ(backend.Boxes().size(), 3u);
    for (const auto& box : backend.Boxes())
        EXPECT_TRUE(box.question);
    EXPECT_FALSE(backend.Boxes()[0].answer);
    EXPECT_TRUE(backend.Boxes()[1].answer);
    EXPECT_EQ(backend.Boxes()[1].title, "Kestrune");
    EXPECT_FALSE(backend.Boxes()[2].answer);
}

} // namespace
