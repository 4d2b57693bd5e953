// The map's scene as every back end receives it: where things land in pixels, what lies above
// what, and labels that never overlap.

#include "platform/Dialog.h"
#include "platform/MapGeography.h"
#include "platform/MapScene.h"
#include "platform/MessageQueue.h"
#include "platform/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace platform;

namespace {

// Windows' own headers, which its build reads first, name a drawing function so.
using Rectangle = platform::Rectangle;

// Every character 7 pixels wide, lines 14 high: enough to place labels without a toolkit.
class FixedMetrics : public MapTextMetrics {
public:
    double BasePoints() const override { return 9; }
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: a degree sign is two
    // bytes but one character. Four characters at 9 points measure 4 * 7 = 28 pixels, or 32 in
    // bold. The height of 14 and ascent of 11 stay the same at every size.
    TextExtent Measure(std::string_view utf8, const TextStyle& style) const override {
        const double count = static_cast<double>(
            std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
        return {count * (style.bold ? 8 : 7) * style.points / 9, 14, 11};
    }
};

// Keeps what it is asked to draw, in order.
class RecordingCanvas : public MapCanvas {
public:
    void Draw(const FilledPolygons& p) override { drawn.emplace_back(p); }
    void Draw(const Polylines& p) override { drawn.emplace_back(p); }
    void Draw(const Rectangle& p) override { drawn.emplace_back(p); }
    void Draw(const Dot& p) override { drawn.emplace_back(p); }
    void Draw(const Text& p) override { drawn.emplace_back(p); }
    void Draw(const Picture& p) override { drawn.emplace_back(p); }
    void Draw(const SetClip& p) override { drawn.emplace_back(p); }
    // One list for all kinds, so that the order between, say, a text and a clip is kept.
    std::vector<MapPrimitive> drawn;
};

class MapSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueue();
        SetBackend(&backend);
        dialog.Create();
        map = dialog.GetTileMapItem(50);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer without checking it. The dialog owns the control.
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override {
        ResetMessageQueue();
        SetBackend(nullptr);
    }
    // Besides returning the scene, this stores the layout in the fixture. Projection and the
    // checks on the layout read it from there, so they hold for the latest call and need one to
    // have been made.
    MapScene Scene(double width = 800, double height = 500) {
        layout = LayOutMap(width, height, 20, metrics);
        const MapSceneInput input{.control = *map,
                                  .layout = layout,
                                  .window = {240, 240, 240},
                                  .windowText = {0, 0, 0},
                                  .frame = {0, 0, 255},
                                  .frameWidth = 2,
                                  .keepClear = {{4, 4, 150, 24}},
                                  .drawing = std::nullopt};
        return BuildMapScene(input, metrics);
    }
    // Combines the stored layout with the control's present view; after a SetView it matches a
    // scene only once that scene has been built anew.
    MapProjection Projection() const { return {layout.area, map->View()}; }

    static DialogTemplate Template() {
        DialogTemplate tmpl;
        tmpl.controls = {{50, ControlKind::TileMap, "", {}}};
        return tmpl;
    }
    HeadlessBackend backend;
    DialogTemplate tmpl = Template();
    Dialog dialog{tmpl};
    TileMapControl* map = nullptr;
    FixedMetrics metrics;
    MapLayout layout;
};

template <typename Primitive> std::vector<Primitive> All(const MapScene& scene) {
    std::vector<Primitive> found;
    for (const MapPrimitive& primitive : scene.primitives)
        if (const auto* item = std::get_if<Primitive>(&primitive))
            found.push_back(*item);
    return found;
}

// Gives the place of the first match in drawing order, or -1 if there is none. A higher index is
// drawn later and so lies above.
template <typename Primitive, typename Test>
std::ptrdiff_t IndexOf(const MapScene& scene, Test test) {
    for (std::size_t i = 0; i < scene.primitives.size(); ++i)
        if (const auto* item = std::get_if<Primitive>(&scene.primitives[i]); item && test(*item))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

TEST_F(MapSceneTest, TheBoxLiesWhereTheProjectionPutsItAboveItsCells) {
    map->SetView({-105, 39, 8});
    // The cell covers 38 to 39 north and 106 to 105 west, the lower left quarter of the box below.
    // That is why isCell can use the box's left and bottom edges.
    map->SetCells({{38, -106, 1, "N38W106", CellState::Failed, 0, ""}});
    map->SetBox(GeoBox{40, -106, -104, 38});
    const MapScene scene = Scene();
    const MapProjection projection = Projection();
    const PixelPoint northWest = projection.ToPixels(-106, 40);
    const PixelPoint southEast = projection.ToPixels(-104, 38);
    // Exact comparison works because the scene and the test use the same layout and view for the
    // projection. Requiring an outline without a fill keeps cells from matching.
    const auto isBox = [&](const Rectangle& r) {
        return r.outline && !r.fill && r.rect.left == northWest.x && r.rect.top == northWest.y &&
               r.rect.Right() == southEast.x && r.rect.Bottom() == southEast.y;
    };
    const auto isCell = [&](const Rectangle& r) {
        return r.fill == Opaque(CellColour(CellState::Failed), 215) && r.rect.left == northWest.x &&
               r.rect.Bottom() == southEast.y;
    };
    const std::ptrdiff_t box = IndexOf<Rectangle>(scene, isBox);
    const std::ptrdiff_t cell = IndexOf<Rectangle>(scene, isCell);
    ASSERT_GE(box, 0);
    ASSERT_GE(cell, 0);
    EXPECT_LT(cell, box);
    // And the projection goes back to the same degrees.
    const auto [lon, lat] = projection.ToGeo(northWest);
    EXPECT_NEAR(lon, -106, 1e-9);
    EXPECT_NEAR(lat, 40, 1e-9);
}

TEST_F(MapSceneTest, AViewAcrossTheAntimeridianHasLandOnBothSides) {
    map->SetView({180, -17, 20}); // Fiji, on both sides of 180
    const MapScene scene = Scene();
    // Only x is used from this point, so the latitude of 0 doesn't matter even though the view is
    // centred on 17 south.
    const PixelPoint meridian = Projection().ToPixels(180, 0);
    bool west = false, east = false;
    for (const FilledPolygons& land : All<FilledPolygons>(scene))
        for (const auto& ring : land.rings)
            for (const PixelPoint& p : ring) {
                // Outlines run on beyond the visible map, and points out there would say nothing
                // about what is seen.
                if (!layout.area.Contains(p))
                    continue;
                // The margin of 5 pixels leaves out points on the meridian itself, which belong to
                // neither side.
                west = west || p.x < meridian.x - 5;
                east = east || p.x > meridian.x + 5;
            }
    EXPECT_TRUE(west);
    EXPECT_TRUE(east);
}

TEST_F(MapSceneTest, LabelsNeverOverlapEachOtherOrTheSearchField) {
    for (MapView view : {MapView{}, MapView{8, 46, 4}, MapView{-100, 40, 40}}) {
        SCOPED_TRACE(view.span);
        map->SetView(view);
        const MapScene scene = Scene();
        // Starts with the search field's rectangle, the same one Scene passes as keepClear, so
        // each label is tested against it as well as against the labels before it.
        std::vector<PixelRect> placed{{4, 4, 150, 24}};
        std::size_t labels = 0;
        for (const Text& text : All<Text>(scene)) {
            if (text.haloWidth == 0)
                continue; // the legend's
            ++labels;
            const TextExtent extent = metrics.Measure(text.text, text.style);
            // Text is placed by its baseline, so the top is the ascent higher: a baseline at y 100
            // gives a box from 89 to 103.
            const PixelRect rect{text.baseline.x, text.baseline.y - extent.ascent, extent.width,
                                 extent.height};
            EXPECT_TRUE(layout.area.Contains(rect)) << text.text;
            for (const PixelRect& other : placed)
                EXPECT_FALSE(rect.Intersects(other)) << text.text;
            placed.push_back(rect);
        }
        // Without a minimum, a scene that drew no labels at all would pass.
        EXPECT_GT(labels, 3u);
    }
}

TEST_F(MapSceneTest, TheLegendWrapsIntoANarrowControlAndTheMapTakesTheRest) {
    for (double width : {1100.0, 700.0, 260.0}) {
        SCOPED_TRACE(width);
        const MapScene scene = Scene(width, 500);
        // The map and the foot share the height with no gap or overlap, however many rows the
        // legend needs.
        EXPECT_DOUBLE_EQ(layout.area.height + layout.foot.height, 500);
        for (const PixelRect& entry : layout.foot.entries)
            EXPECT_LE(entry.Right(), width - 4);
        // Four pixels are kept free on each side, hence 8 for a whole line, where an entry's right
        // edge above has to allow for one side only.
        for (const std::string& line : layout.foot.howToLines)
            EXPECT_LE(metrics.Measure(line, {}).width, width - 8) << line;
        // Joining the lines with single spaces must give back the full text, which shows that
        // wrapping lost no word.
        std::string words;
        for (const std::string& line : layout.foot.howToLines)
            words += (words.empty() ? "" : " ") + line;
        // Whole on one or two lines; in a narrow map it is left to the tooltip.
        EXPECT_EQ(words, width > 600 ? MapHowToText() : "");
    }
    // The loop left the layout of the 260 pixel map behind, so the scene is built again at 700
    // before its lines are counted.
    EXPECT_EQ(Scene(700, 500).primitives.empty(), false);
    EXPECT_EQ(layout.foot.howToLines.size(), 2u);
    // Called for the layout it stores; the scene itself is not needed.
    Scene(1100, 500);
    EXPECT_EQ(layout.foot.howToLines.size(), 1u);
}

TEST_F(MapSceneTest, BordersLieOverTheFetchedTilesOnAHalo) {
    map->SetView({-105, 39, 8});
    map->SetCells({{38, -106, 1, "N38W106", CellState::Done, 0, ""}});
    const MapScene scene = Scene();
    // IndexOf gives the first match, which can stand for the last cell because a single cell is
    // set.
    const auto lastCell = IndexOf<Rectangle>(scene, [](const Rectangle& r) {
        return r.fill == Opaque(CellColour(CellState::Done), 215);
    });
    // Finds the first round stroke, the halo, and the first dashed one, the state lines, passing
    // over empty sets of lines. One that is missing stays at -1 and fails the comparisons below.
    std::ptrdiff_t halo = -1, state = -1;
    for (std::size_t i = 0; i < scene.primitives.size(); ++i)
        if (const auto* lines = std::get_if<Polylines>(&scene.primitives[i]);
            lines && !lines->lines.empty()) {
            if (lines->stroke.round && halo < 0)
                halo = static_cast<std::ptrdiff_t>(i);
            if (lines->stroke.dashed && state < 0)
                state = static_cast<std::ptrdiff_t>(i);
        }
    ASSERT_GE(lastCell, 0);
    EXPECT_GT(halo, lastCell);
    EXPECT_GT(state, halo) << "the state lines, dashed unlike the graticule, over their halo";
}

TEST_F(MapSceneTest, ABoxByTheAntimeridianIsDrawnOnTheSideTheViewShows) {
    map->SetBox(GeoBox{-16, 178, 180, -18}); // Fiji's west
    map->SetCells({{-17, 179, 1, "S17E179", CellState::Planned, 0, ""}});
    // Longitudes -170 and 190 are the same meridian written two ways, and both have to show the
    // box.
    for (double centre : {179.0, -170.0, 190.0}) {
        SCOPED_TRACE(centre);
        map->SetView({centre, -17, 30});
        const MapScene scene = Scene();
        const MapProjection projection = Projection();
        // Moves the box next to a centre given as a western longitude: 178 becomes -182, which is
        // 12 degrees west of -170 and inside a view reaching 15 degrees each way. Around 190 the
        // unshifted 178 is already 12 degrees away.
        const double shift = centre < 0 ? -360 : 0;
        const PixelPoint west = projection.ToPixels(178 + shift, -16);
        EXPECT_GE(IndexOf<Rectangle>(scene,
                                     [&](const Rectangle& r) {
                                         return r.outline && !r.fill && r.rect.left == west.x &&
                                                layout.area.Contains(
                                                    PixelPoint{r.rect.left, r.rect.top});
                                     }),
                  0);
        // Only the left edge is compared, so the latitude given here has no effect.
        const PixelPoint cell = projection.ToPixels(179 + shift, -16);
        EXPECT_GE(IndexOf<Rectangle>(
                      scene, [&](const Rectangle& r) { return r.fill && r.rect.left == cell.x; }),
                  0);
    }
}

TEST(MapSceneTextTest, CoordinatesAndScaleBarsReadAsAGisUserExpects) {
    struct Coordinates {
        double lat, lon, span;
        const char* text;
    };
    // Decimals grow as the span shrinks: one at 360 degrees, two at 12, three at 4 and four at
    // 0.5. Longitude 200 becomes 200 - 360 = -160, and so 160 west.
    const Coordinates points[] = {
        {39.7412, -104.9876, 12, "39.74\u00B0N  104.99\u00B0W"},
        {0, 180, 360, "0.0\u00B0N  180.0\u00B0E"},
        {-33.9, 200, 0.5, "33.9000\u00B0S  160.0000\u00B0W"}, // east of 180 is west
        {46.2, 6.14, 4, "46.200\u00B0N  6.140\u00B0E"},
        {95, 0, 10, ""}, // beyond the pole
    };
    for (const Coordinates& c : points)
        EXPECT_EQ(CoordinatesText(c.lat, c.lon, c.span), c.text) << c.lat << " " << c.lon;

    struct Bar {
        double lat, span;
        const char* text;
        double pixels;
    };
    // 800 x 400 pixels: 800 / span pixels a degree; a degree is 111.32 km at the equator.
    const Bar bars[] = {
        {0, 10, "200 km", 200 / (111.32 / 80)},
        {60, 10, "100 km", 100 / (111.32 * 0.5 / 80)},
        {0, 0.5, "10 km", 10 / (111.32 / 1600)},
        {0, 0.01, "200 m", 0.2 / (111.32 / 80000)},
    };
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.text);
        // The view is given as longitude, latitude and span. The last argument is the greatest
        // length in pixels, which the chosen round distance may not pass.
        const ScaleBar bar = ChooseScaleBar({{0, 0, 800, 400}, {0, b.lat, b.span}}, 150);
        EXPECT_EQ(bar.text, b.text);
        EXPECT_NEAR(bar.pixels, b.pixels, 1e-6);
        EXPECT_LE(bar.pixels, 150);
    }
}

// Country names at the world's zoom, US states only once a region is seen, where they fit.
TEST_F(MapSceneTest, CountryAndStateNamesShowAtTheZoomsTheyFit) {
    // Collects each text of the scene, the legend's included, so a test should ask for names the
    // legend doesn't use.
    const auto names = [this](MapView view) {
        map->SetView(view);
        std::set<std::string> shown;
        for (const Text& text : All<Text>(Scene(1000, 600)))
            shown.insert(text.text);
        return shown;
    };
    const std::set<std::string> world = names({});
    EXPECT_TRUE(world.count("Australia")) << "a country whose towns spread wide enough";
    EXPECT_FALSE(world.count("Colorado")) << "no state at the world's zoom";
    const std::set<std::string> region = names({-105, 39, 20});
    EXPECT_TRUE(region.count("Colorado"));
    EXPECT_TRUE(region.count("Wyoming"));
    EXPECT_FALSE(region.count("Australia"));
    const std::set<std::string> alps = names({8, 46.5, 3});
    EXPECT_TRUE(alps.count("Switzerland"));
    // Luxembourg lies at about 6 east and 50 north, while this view of 3 degrees around 8 east
    // begins at 6.5.
    EXPECT_FALSE(alps.count("Luxembourg"));
}

TEST_F(MapSceneTest, DrawingASceneEndsWithoutAClip) {
    RecordingCanvas canvas;
    DrawScene(Scene(), canvas);
    ASSERT_FALSE(canvas.drawn.empty());
    // The last thing drawn must be a SetClip without a rectangle, so that the canvas is handed
    // back with no clip left on it.
    const auto* last = std::get_if<SetClip>(&canvas.drawn.back());
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->rect);
}

TEST(MapGeographyTest, ReadsRingsAndLinesAndSkipsWhatIsNotAPoint) {
    const std::vector<GeoLine> rings =
        ReadGeoLines("# comment\n1,2 3,4 5,0\r\n1,2 3,4\n1,2 x,4 3,4 5,6\n", true);
    ASSERT_EQ(rings.size(), 2u); // the two-point row is no ring
    EXPECT_EQ(rings[0].points.size(), 3u);
    // Points are longitude, then latitude. The first ring is 1,2 then 3,4 then 5,0, so it reaches
    // from 1 to 5 east and from 0 to 4 north.
    EXPECT_EQ(rings[0].west, 1);
    EXPECT_EQ(rings[0].east, 5);
    EXPECT_EQ(rings[0].south, 0);
    EXPECT_EQ(rings[0].north, 4);
    EXPECT_EQ(rings[1].points.size(), 3u); // "x,4" left out
    // Two points are enough for an open line; the minimum of three holds only when rings are asked
    // for.
    EXPECT_EQ(ReadGeoLines("1,2 3,4\n", false).size(), 1u);
    // The data compiled into the program reads whole.
    EXPECT_GT(TheMapGeography().land.size(), 1000u);
    // These are lower bounds, not exact counts: they catch data that was cut short but allow for
    // small changes in it.
    EXPECT_GT(TheMapGeography().countryBorders.size(), 100u);
    EXPECT_GT(TheMapGeography().stateBorders.size(), 10u);
    EXPECT_GT(MapPlaceNames().All().size(), 100000u);
}

} // namespace
