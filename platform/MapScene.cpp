#include "platform/MapScene.h"

#include "platform/MapGeography.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {
namespace {

// The map's own colours. Labels are near-black on a white halo (over 12:1); the box is black
// on a white casing, a colour no cell state uses.
constexpr Colour kSea{214, 230, 245};
constexpr Colour kLand{245, 240, 220};
constexpr Colour kCoast{150, 140, 110};
constexpr Colour kCountryBorder{120, 105, 95};
constexpr Colour kStateBorder{140, 110, 150};
constexpr Colour kBorderHalo{255, 255, 255, 150};
constexpr Colour kGraticule{120, 140, 170, 90};
constexpr Colour kCountryName{105, 85, 75};
constexpr Colour kStateName{120, 95, 135};
constexpr Colour kLabelText{32, 32, 32};
constexpr Colour kHalo{255, 255, 255, 235};
constexpr Colour kBox{0, 0, 0};
constexpr Colour kBoxCasing{255, 255, 255};
constexpr Colour kCellFrame{90, 90, 90};
constexpr Colour kAreaOutline{0, 90, 200};
constexpr Colour kMarker{210, 30, 30};
constexpr double kMarkerRadius = 5;
constexpr std::uint8_t kCellAlpha = 215;  // the coast still shows through
constexpr std::uint8_t kPictureTint = 60; // a picture lightly tinted by its state
constexpr double kHaloWidth = 3.5;
constexpr double kFootMargin = 4;

// A graticule step that leaves a few lines across the view, each at least `leastPixels` from
// the next so their labels stand apart.
double GraticuleStep(double spanDegrees, double pixelsPerDegree, double leastPixels) {
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
        if (spanDegrees / step <= 8 && step * pixelsPerDegree >= leastPixels)
            return step;
    return 30.0;
}

double WrapLongitude(double lon) {
    return std::remainder(lon, 360.0);
}

// "40°N", "104.5°W", "0°".
std::string DegreesText(double value, char positive, char negative) {
    const double rounded = std::round(value * 100) / 100;
    if (rounded == 0)
        return "0\u00B0";
    char number[32];
    std::snprintf(number, sizeof number, "%g", std::abs(rounded));
    return std::string(number) + "\u00B0" + (rounded > 0 ? positive : negative);
}

// The smallest place that gets a label at that span: the largest first, fewer when far out.
long SmallestLabelledPlace(double span) {
    if (span >= 180)
        return 3'000'000;
    if (span >= 60)
        return 500'000;
    if (span >= 20)
        return 100'000;
    if (span >= 8)
        return 20'000;
    if (span >= 3)
        return 5'000;
    return 0;
}
constexpr int kMostPlaceLabels = 80;

bool Collides(const PixelRect& rect, const std::vector<PixelRect>& taken) {
    return std::any_of(taken.begin(), taken.end(),
                       [&rect](const PixelRect& other) { return rect.Intersects(other); });
}

// Whether a label's whole pixels lie in the map.
bool FitsIn(const PixelRect& label, const PixelRect& area) {
    const double left = std::floor(label.left), top = std::floor(label.top);
    return area.Contains(
        PixelRect{left, top, std::ceil(label.Right()) - left, std::ceil(label.Bottom()) - top});
}

PixelPoint Rounded(PixelPoint p) {
    return {std::round(p.x), std::round(p.y)};
}

// The rectangle between two corners, whichever way round they come.
PixelRect Between(PixelPoint a, PixelPoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// The last whole pixel of the area, as a corner point (right and bottom edges inclusive).
PixelPoint LastPixel(const PixelRect& area) {
    return {area.Right() - 1, area.Bottom() - 1};
}

class SceneBuilder {
public:
    SceneBuilder(const MapSceneInput& input, const MapTextMetrics& metrics)
        : m_input(input), m_control(input.control),
          m_metrics(metrics), m_map{input.layout.area, input.control.View()} {}

    MapScene Build() {
        const PixelRect& area = m_map.area;
        Add(Rectangle{{0, 0, m_input.layout.width, m_input.layout.height}, m_input.window, {}});
        Add(SetClip{area});
        AddGlobe();
        const double west = m_map.ToGeo({area.left, area.top}).first;
        const double east = m_map.ToGeo(LastPixel(area)).first;
        const TextStyle small{std::max(6.0, m_metrics.BasePoints() - 1)};
        const double step = GraticuleStep(std::max(east - west, 1.0), m_map.Scale(),
                                          1.6 * m_metrics.Measure("100\u00B0W", small).width);
        AddGraticuleLines(step);
        AddCells();
        AddBorders();
        AddAreaOutline();
        AddBox();
        std::vector<PixelRect> taken;
        for (const PixelRect& clear : m_input.keepClear)
            taken.push_back(clear.Grown(2, 2));
        AddScaleBar(taken);
        AddChosenPlace(taken);
        AddGraticuleLabels(step, taken);
        AddRegionNames(taken);
        AddPlaceNames(taken);
        Add(SetClip{});
        // The frame says where the keys go.
        Add(Rectangle{{area.left, area.top, area.width - 1, area.height - 1},
                      {},
                      Stroke{m_input.frame, m_input.frameWidth}});
        AddFoot();
        return std::move(m_scene);
    }

private:
    template <typename Primitive> void Add(Primitive primitive) {
        m_scene.primitives.emplace_back(std::move(primitive));
    }

    std::vector<PixelPoint> ToPixels(const GeoLine& line, double shift) const {
        std::vector<PixelPoint> points;
        points.reserve(line.points.size());
        for (const auto& [lon, lat] : line.points)
            points.push_back(m_map.ToPixels(lon + shift, lat));
        return points;
    }

    // The lines of one copy of the world that can reach the map: those whose bounds meet the
    // area, as the rest can neither show nor, for rings, change the winding inside it.
    std::vector<std::vector<PixelPoint>> Visible(const std::vector<GeoLine>& lines,
                                                 double shift) const {
        const auto [west, north] = m_map.ToGeo({m_map.area.left - 2, m_map.area.top - 2});
        const auto [east, south] = m_map.ToGeo({m_map.area.Right() + 2, m_map.area.Bottom() + 2});
        std::vector<std::vector<PixelPoint>> visible;
        for (const GeoLine& line : lines)
            if (line.east + shift >= west && line.west + shift <= east && line.north >= south &&
                line.south <= north)
                visible.push_back(ToPixels(line, shift));
        return visible;
    }

    void AddGlobe() {
        const MapGeography& world = TheMapGeography();
        // Beyond the poles there is nothing: the window's own colour, no sea. Again a world to
        // the east and to the west: a view across the antimeridian shows land on both sides,
        // and a ring that runs on past 180 or -180 (Afro-Eurasia does) is filled from its copy.
        // So all the land is laid first, and the borders over all of it.
        constexpr double kShifts[] = {-360.0, 0.0, 360.0};
        for (double shift : kShifts)
            Add(Rectangle{
                Between(m_map.ToPixels(-180 + shift, 90), m_map.ToPixels(180 + shift, -90)),
                kSea,
                {},
                true});
        for (double shift : kShifts)
            Add(FilledPolygons{Visible(world.land, shift), kLand, Stroke{kCoast, 1}, true});
    }

    // Over the cells, so a fetched tile never hides where it lies, each line on a pale halo that
    // keeps it legible over any picture. State lines are dashed and violet, unlike the
    // graticule's thin blue ones.
    void AddBorders() {
        const MapGeography& world = TheMapGeography();
        const double span = m_control.View().span;
        constexpr double kShifts[] = {-360.0, 0.0, 360.0};
        const double country = span <= 90 ? 1.5 : 1.0;
        for (double shift : kShifts) {
            // State borders only once a region is seen: at a continent they would be a mesh.
            if (span <= 90) {
                auto states = Visible(world.stateBorders, shift);
                Add(Polylines{states, Stroke{kBorderHalo, 3, false, true}});
                Add(Polylines{std::move(states), Stroke{kStateBorder, 1, true}});
            }
            auto countries = Visible(world.countryBorders, shift);
            Add(Polylines{countries, Stroke{kBorderHalo, country + 2, false, true}});
            Add(Polylines{std::move(countries), Stroke{kCountryBorder, country}});
        }
    }

    // The shift by whole turns that brings a longitude nearest the view's centre: what lies by
    // the antimeridian is drawn on the side the view shows.
    double NearestCopy(double lon) const {
        return 360 * std::round((m_control.View().centerLon - lon) / 360);
    }

    void AddGraticuleLines(double step) {
        const PixelRect& area = m_map.area;
        const auto [west, north] = m_map.ToGeo({area.left, area.top});
        const auto [east, south] = m_map.ToGeo(LastPixel(area));
        const double top = std::max(area.top, m_map.ToPixels(0, 90).y);
        const double bottom = std::min(area.Bottom() - 1, m_map.ToPixels(0, -90).y);
        Polylines lines{{}, Stroke{kGraticule, 1}, false, false};
        for (double lon = std::floor(west / step) * step; lon <= east; lon += step) {
            const double x = m_map.ToPixels(lon, 0).x;
            lines.lines.push_back({{x, top}, {x, bottom}});
        }
        for (double lat = std::max(-90.0, std::floor(south / step) * step);
             lat <= std::min(90.0, north); lat += step) {
            const double y = m_map.ToPixels(0, lat).y;
            lines.lines.push_back({{area.left, y}, {area.Right() - 1, y}});
        }
        Add(std::move(lines));
    }

    void AddCells() {
        for (const MapCell& cell : m_control.Cells()) {
            const double lon = cell.lon + NearestCopy(cell.lon + cell.size / 2.0);
            const PixelRect area = Between(m_map.ToPixels(lon, cell.lat + cell.size),
                                           m_map.ToPixels(lon + cell.size, cell.lat));
            const Colour fill = Opaque(CellColour(cell.state), kCellAlpha);
            const bool picture =
                cell.image && cell.image->width > 0 && cell.image->height > 0 &&
                cell.image->rgba.size() >=
                    static_cast<std::size_t>(cell.image->width) * cell.image->height * 4;
            if (picture && m_control.ImagesShown()) {
                // What arrived, lightly tinted by its state so the legend still reads.
                Add(Picture{area, cell.image});
                Add(Rectangle{area, Opaque(CellColour(cell.state), kPictureTint), {}});
            } else if (cell.state == CellState::Downloading) {
                // The part that has arrived fills from the bottom up; the rest shows as planned.
                Add(Rectangle{area, Opaque(CellColour(CellState::Planned), kCellAlpha), {}});
                PixelRect done = area;
                done.top = area.Bottom() - area.height * cell.fraction;
                done.height = area.Bottom() - done.top;
                Add(Rectangle{done, fill, {}});
            } else {
                Add(Rectangle{area, fill, {}});
            }
            Add(Rectangle{area, {}, Stroke{kCellFrame, 1}});
        }
    }

    void AddAreaOutline() {
        // An area read from a file, over the cells and under the box of its envelope.
        Polylines rings{{}, Stroke{kAreaOutline, 2}, true, true};
        for (const MapRing& ring : m_control.Outline()) {
            std::vector<PixelPoint> points;
            const double shift = ring.empty() ? 0 : NearestCopy(ring.front().first);
            for (const auto& [lon, lat] : ring)
                points.push_back(m_map.ToPixels(lon + shift, lat));
            rings.lines.push_back(std::move(points));
        }
        if (!rings.lines.empty())
            Add(std::move(rings));
    }

    void AddBoxOutline(const GeoBox& box, bool dashed) {
        const double shift = NearestCopy((box.west + box.east) / 2);
        const PixelRect rect = Between(m_map.ToPixels(box.west + shift, box.north),
                                       m_map.ToPixels(box.east + shift, box.south));
        Add(Rectangle{rect, {}, Stroke{kBoxCasing, 4}, true});
        Add(Rectangle{rect, {}, Stroke{kBox, 2, dashed}, true});
    }

    void AddBox() {
        if (const auto& box = m_control.Box())
            AddBoxOutline(*box, false);
        if (m_input.drawing)
            AddBoxOutline(*m_input.drawing, true);
    }

    // The place chosen in the search: a red dot with its name in bold, placed before every other
    // label so none hides it.
    void AddChosenPlace(std::vector<PixelRect>& taken) {
        const auto& marker = m_control.MarkedPlace();
        if (!marker)
            return;
        const MapView& view = m_control.View();
        const double lon = view.centerLon + WrapLongitude(marker->lon - view.centerLon);
        const PixelPoint dot = m_map.ToPixels(lon, marker->lat);
        if (!m_map.area.Contains(dot))
            return;
        Add(Dot{dot, kMarkerRadius, kMarker, Stroke{kHalo, 2}});
        const TextStyle style{m_metrics.BasePoints(), true};
        const TextExtent extent = m_metrics.Measure(marker->name, style);
        PixelRect text{dot.x + kMarkerRadius + 3, dot.y - extent.height / 2, extent.width,
                       extent.height};
        // Against the right edge the name goes to the left of the dot.
        if (text.Right() > m_map.area.Right() - 2)
            text.left = dot.x - kMarkerRadius - 3 - extent.width;
        taken.push_back(PixelRect{dot.x - kMarkerRadius, dot.y - kMarkerRadius, 2 * kMarkerRadius,
                                  2 * kMarkerRadius}
                            .Grown(2, 2));
        taken.push_back(text.Grown(2, 1));
        AddHaloText({text.left, text.top + extent.ascent}, marker->name, style);
    }

    void AddHaloText(PixelPoint baseline, std::string text, const TextStyle& style) {
        Add(Text{baseline, std::move(text), style, kLabelText, kHalo, kHaloWidth});
    }

    void AddGraticuleLabels(double step, std::vector<PixelRect>& taken) {
        const PixelRect& area = m_map.area;
        const auto [west, north] = m_map.ToGeo({area.left, area.top});
        const auto [east, south] = m_map.ToGeo(LastPixel(area));
        const TextStyle small{std::max(6.0, m_metrics.BasePoints() - 1)};
        // Latitudes down the left edge, longitudes along the bottom edge of the globe, each left
        // out where it would touch one already placed.
        for (double lat = std::max(-90.0, std::floor(south / step) * step);
             lat <= std::min(90.0, north); lat += step) {
            std::string text = DegreesText(lat, 'N', 'S');
            const TextExtent extent = m_metrics.Measure(text, small);
            const double y = m_map.ToPixels(0, lat).y;
            const PixelRect place{area.left + 3, y - extent.height / 2, extent.width,
                                  extent.height};
            if (!FitsIn(place, area) || Collides(place.Grown(3, 2), taken))
                continue;
            taken.push_back(place.Grown(3, 2));
            AddHaloText({place.left, place.top + extent.ascent}, std::move(text), small);
        }
        const double bottom = std::min(area.Bottom() - 1 - 2, m_map.ToPixels(0, -90).y - 2);
        for (double lon = std::floor(west / step) * step; lon <= east; lon += step) {
            std::string text = DegreesText(WrapLongitude(lon), 'E', 'W');
            const TextExtent extent = m_metrics.Measure(text, small);
            const double x = m_map.ToPixels(lon, 0).x;
            const PixelRect place{x - extent.width / 2, bottom - extent.height, extent.width,
                                  extent.height};
            if (!FitsIn(place, area) || Collides(place.Grown(3, 2), taken))
                continue;
            taken.push_back(place.Grown(3, 2));
            AddHaloText({place.left, place.top + extent.ascent}, std::move(text), small);
        }
    }

    // A country's or a state's name where its towns' spread is wider than the name, centred
    // there; the most populous first.
    void AddRegionNames(std::vector<PixelRect>& taken) {
        const PixelRect& area = m_map.area;
        const MapView& view = m_control.View();
        const double scale = m_map.Scale();
        const TextStyle country{m_metrics.BasePoints() + 1, true};
        const TextStyle state{m_metrics.BasePoints(), false};
        for (const RegionLabel& region : MapPlaceNames().Regions()) {
            // States only once a region is seen, as their borders.
            if (region.state && view.span > 90)
                continue;
            const TextStyle& style = region.state ? state : country;
            const TextExtent extent = m_metrics.Measure(region.name, style);
            // A name may run a little past its towns' spread, as a country's reaches its borders.
            if (region.width * scale * 1.25 < extent.width ||
                region.height * scale * 1.25 < extent.height)
                continue;
            const double lon = view.centerLon + WrapLongitude(region.lon - view.centerLon);
            const PixelPoint middle = m_map.ToPixels(lon, region.lat);
            const PixelRect text{middle.x - extent.width / 2, middle.y - extent.height / 2,
                                 extent.width, extent.height};
            if (!FitsIn(text, area) || Collides(text.Grown(4, 2), taken))
                continue;
            taken.push_back(text.Grown(4, 2));
            Add(Text{{text.left, text.top + extent.ascent},
                     region.name,
                     style,
                     region.state ? kStateName : kCountryName,
                     kHalo,
                     kHaloWidth});
        }
    }

    void AddScaleBar(std::vector<PixelRect>& taken) {
        const PixelRect& area = m_map.area;
        // Across half the world a plate carree's scale changes too much for one bar to be true.
        if (m_control.View().span > 90)
            return;
        const ScaleBar bar = ChooseScaleBar(m_map, std::min(150.0, area.width / 4));
        if (bar.pixels < 10)
            return;
        const TextStyle small{std::max(6.0, m_metrics.BasePoints() - 1)};
        const TextExtent extent = m_metrics.Measure(bar.text, small);
        // Bottom left, above the longitudes along the bottom edge.
        const double left = area.left + 8;
        const double y = area.Bottom() - 1 - 2 - extent.height - 8;
        const PixelRect whole{left - 3, y - extent.height - 4, bar.pixels + 6, extent.height + 10};
        if (!FitsIn(whole, area) || Collides(whole, taken))
            return;
        taken.push_back(whole);
        const std::vector<PixelPoint> line{
            {left, y - 4}, {left, y}, {left + bar.pixels, y}, {left + bar.pixels, y - 4}};
        Add(Polylines{{line}, Stroke{kHalo, 4, false, true}});
        Add(Polylines{{line}, Stroke{kLabelText, 1.5}});
        AddHaloText({left + (bar.pixels - extent.width) / 2, y - 5}, bar.text, small);
    }

    void AddPlaceNames(std::vector<PixelRect>& taken) {
        const PixelRect& area = m_map.area;
        const MapView& view = m_control.View();
        const long smallest = SmallestLabelledPlace(view.span);
        int placed = 0;
        for (const Place& place : MapPlaceNames().All()) {
            if (place.population < smallest || placed >= kMostPlaceLabels)
                break;
            // The nearest copy of the place: a view across the antimeridian has it east or west.
            const double lon = view.centerLon + WrapLongitude(place.lon - view.centerLon);
            const PixelPoint dot = m_map.ToPixels(lon, place.lat);
            if (!area.Contains(Rounded(dot)))
                continue;
            // The largest places a little bolder, so size reads at a glance.
            const TextStyle style{m_metrics.BasePoints(), place.population >= 1'000'000};
            const TextExtent extent = m_metrics.Measure(place.name, style);
            const PixelRect text{dot.x + 4, dot.y - extent.height / 2, extent.width, extent.height};
            const double left = std::min(text.left, dot.x - 3);
            const double top = std::min(text.top, dot.y - 3);
            const PixelRect whole = PixelRect{left, top, std::max(text.Right(), dot.x + 3) - left,
                                              std::max(text.Bottom(), dot.y + 3) - top}
                                        .Grown(2, 1);
            if (!FitsIn(whole, area) || Collides(whole, taken))
                continue;
            taken.push_back(whole);
            ++placed;
            Add(Dot{dot, 2.5, kLabelText, Stroke{kHalo, 1.5}});
            AddHaloText({text.left, text.top + extent.ascent}, place.name, style);
        }
    }

    void AddFoot() {
        const MapLayout& layout = m_input.layout;
        const double line = layout.lineHeight;
        const TextStyle base{m_metrics.BasePoints()};
        std::size_t i = 0;
        for (CellState state : kAllCellStates) {
            const PixelRect& entry = layout.foot.entries[i++];
            const PixelRect swatch{entry.left, entry.top + 2, line - 4, line - 4};
            Add(Rectangle{swatch, Opaque(CellColour(state)), Stroke{m_input.windowText, 1}});
            Add(Text{.baseline = {swatch.Right() - 1 + 6, entry.top + layout.ascent},
                     .text = std::string(CellStateText(state)),
                     .style = base,
                     .colour = m_input.windowText,
                     .halo = {},
                     .haloWidth = 0});
        }
        if (m_input.pointer) {
            const auto [lon, lat] = *m_input.pointer;
            std::string text = CoordinatesText(lat, lon, m_control.View().span);
            const double width = m_metrics.Measure(text, base).width;
            const PixelRect& row = layout.foot.pictures;
            Add(Text{.baseline = {row.Right() - width,
                                  row.top + (row.height - line) / 2 + layout.ascent},
                     .text = std::move(text),
                     .style = base,
                     .colour = m_input.windowText,
                     .halo = {},
                     .haloWidth = 0});
        }
        double y = layout.foot.howTo.top + layout.ascent;
        for (const std::string& text : layout.foot.howToLines) {
            Add(Text{.baseline = {layout.foot.howTo.left, y},
                     .text = text,
                     .style = base,
                     .colour = m_input.windowText,
                     .halo = {},
                     .haloWidth = 0});
            y += line;
        }
    }

    const MapSceneInput& m_input;
    const TileMapControl& m_control;
    const MapTextMetrics& m_metrics;
    MapProjection m_map;
    MapScene m_scene;
};

// Greedy word wrap: as many words on each line as fit in `width`.
std::vector<std::string> WrapWords(std::string_view text, double width, const TextStyle& style,
                                   const MapTextMetrics& metrics) {
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t space = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, space);
        text.remove_prefix(std::min(space + 1, text.size()));
        const std::string longer =
            line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && std::round(metrics.Measure(longer, style).width) > width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = longer;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

std::string_view MapHowToText() {
    return "Drag to draw a box. Pan: middle-drag, Space+drag or the arrow keys. "
           "Zoom: the wheel or +/-, B the box, Home the whole world.";
}

std::string CoordinatesText(double lat, double lon, double span) {
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90)
        return {};
    const int decimals = span >= 90 ? 1 : span >= 10 ? 2 : span >= 1 ? 3 : 4;
    lon = WrapLongitude(lon);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f\u00B0%c  %.*f\u00B0%c", decimals, std::abs(lat),
                  lat >= 0 ? 'N' : 'S', decimals, std::abs(lon), lon >= 0 ? 'E' : 'W');
    return text;
}

ScaleBar ChooseScaleBar(const MapProjection& projection, double most) {
    constexpr double kKmPerDegree = 111.32; // along the equator, and along a meridian
    const double lat = std::clamp(projection.view.centerLat, -89.0, 89.0);
    const double kmPerPixel =
        kKmPerDegree * std::cos(lat * 3.14159265358979323846 / 180) / projection.Scale();
    if (!(kmPerPixel > 0))
        return {};
    // The longest 1, 2 or 5 times a power of ten that fits.
    double length = std::pow(10.0, std::floor(std::log10(most * kmPerPixel)));
    for (double factor : {5.0, 2.0, 1.0})
        if (factor * length / kmPerPixel <= most) {
            length *= factor;
            break;
        }
    ScaleBar bar;
    bar.pixels = length / kmPerPixel;
    char text[32];
    if (length >= 1)
        std::snprintf(text, sizeof text, "%g km", length);
    else
        std::snprintf(text, sizeof text, "%g m", length * 1000);
    bar.text = text;
    return bar;
}

MapLayout LayOutMap(double width, double height, double checkBoxHeight,
                    const MapTextMetrics& metrics) {
    const TextStyle base{metrics.BasePoints()};
    const TextExtent font = metrics.Measure("", base);
    MapLayout layout;
    layout.width = width;
    layout.height = height;
    layout.lineHeight = std::round(font.height);
    layout.ascent = std::round(font.ascent);
    const double line = layout.lineHeight;
    const double margin = kFootMargin;
    const double inner = std::max(1.0, width - 2 * margin);
    MapFoot& foot = layout.foot;
    foot.howToLines = WrapWords(MapHowToText(), inner, base, metrics);
    // In a narrow map the line would take more room than it is worth: it moves to the map's
    // tooltip instead.
    if (foot.howToLines.size() > 2)
        foot.howToLines.clear();
    const double howToHeight = line * static_cast<double>(foot.howToLines.size());
    foot.pictures = {margin, margin, inner, checkBoxHeight};
    double x = margin, y = margin + checkBoxHeight + 2;
    for (CellState state : kAllCellStates) {
        const double entryWidth =
            line + 4 + std::round(metrics.Measure(CellStateText(state), base).width);
        if (x > margin && x + entryWidth > width - margin) {
            x = margin;
            y += line;
        }
        foot.entries.push_back({x, y, entryWidth, line});
        x += entryWidth + line;
    }
    y += line + (foot.howToLines.empty() ? 0 : 2);
    foot.howTo = {margin, y, inner, howToHeight};
    foot.height = y + howToHeight + margin;
    // Laid out from the top of the foot; the foot itself sits under the map.
    const double top = std::max(0.0, height - foot.height);
    for (PixelRect& entry : foot.entries)
        entry.top += top;
    foot.howTo.top += top;
    foot.pictures.top += top;
    layout.area = {0, 0, width, std::max(1.0, height - foot.height)};
    return layout;
}

double MapProjection::Scale() const {
    return std::max(1e-6, std::min(area.width / view.span, area.height / (view.span / 2)));
}

PixelPoint MapProjection::ToPixels(double lon, double lat) const {
    const double scale = Scale();
    return {area.left + area.width / 2.0 + (lon - view.centerLon) * scale,
            area.top + area.height / 2.0 - (lat - view.centerLat) * scale};
}

std::pair<double, double> MapProjection::ToGeo(PixelPoint point) const {
    const double scale = Scale();
    return {view.centerLon + (point.x - area.left - area.width / 2.0) / scale,
            view.centerLat - (point.y - area.top - area.height / 2.0) / scale};
}

MapScene BuildMapScene(const MapSceneInput& input, const MapTextMetrics& metrics) {
    return SceneBuilder(input, metrics).Build();
}

void DrawScene(const MapScene& scene, MapCanvas& canvas) {
    for (const MapPrimitive& primitive : scene.primitives)
        std::visit([&canvas](const auto& item) { canvas.Draw(item); }, primitive);
    canvas.Draw(SetClip{});
}

} // namespace platform
