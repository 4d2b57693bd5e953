#pragma once
// What the tile map draws, decided once for every back end: where the map and its legend lie in
// the control, how degrees become the control's pixels (plate carree), and the scene of the
// moment, back to front: the globe (sea, land), the graticule, the tiles' cells, the borders over
// them on a halo, an area's outline, the box (drawn at the copy of the world nearest the view,
// so a box by the antimeridian shows on whichever side the view is), a scale bar, then labels on
// halos (the chosen place, the graticule, countries and US states where they fit, towns), each
// left out where it would collide with one already placed, and under the map the legend, the
// pointer's coordinates and a line that says how to use it. A back end
// measures its text for it (MapTextMetrics) and draws the scene (MapCanvas).

#include "platform/MapCanvas.h"
#include "platform/TileMap.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// "Drag to draw a box. Pan: ...": the line under the legend, and the map's description for
// assistive tools.
std::string_view MapHowToText();

// The legend under the map, laid out for the control's width: entries flow left to right and
// wrap, as many rows as the width needs.
struct MapFoot {
    PixelRect pictures;             // the back end's check box for the tiles' pictures
    std::vector<PixelRect> entries; // one per kAllCellStates, in that order
    PixelRect howTo;                // the how-to text, wrapped into these lines
    std::vector<std::string> howToLines;
    double height = 0;
};

struct MapLayout {
    double width = 0, height = 0; // the whole control
    PixelRect area;               // where the map itself is drawn, above the foot
    MapFoot foot;
    double lineHeight = 0, ascent = 0; // of the base font, for the legend
};
// `checkBoxHeight`: how tall the back end's pictures check box is.
MapLayout LayOutMap(double width, double height, double checkBoxHeight,
                    const MapTextMetrics& metrics);

// Degrees to the control's pixels and back, for a view shown in an area.
struct MapProjection {
    PixelRect area;
    MapView view;
    double Scale() const; // pixels per degree
    PixelPoint ToPixels(double lon, double lat) const;
    std::pair<double, double> ToGeo(PixelPoint point) const; // longitude, latitude
};

struct MapSceneInput {
    const TileMapControl& control;
    MapLayout layout;
    Colour window;     // the control's background, beyond the poles
    Colour windowText; // the legend's text
    // The frame round the map: the focus colour, wider, while the map has the keyboard.
    Colour frame;
    double frameWidth = 1;
    // Child widgets over the map (the search field): no label is placed under them.
    std::vector<PixelRect> keepClear;
    // The box a drag is drawing, already snapped; drawn dashed over the present one.
    std::optional<GeoBox> drawing;
    // Where the pointer rests over the map (longitude, latitude), said in the legend strip.
    std::optional<std::pair<double, double>> pointer = std::nullopt;
};

// "39.741\u00B0N  104.988\u00B0W": a point as the legend strip gives it, with as many decimals as
// the view's span makes useful (about a pixel's worth); empty beyond the poles.
std::string CoordinatesText(double lat, double lon, double span);

// The scale bar for a view: a round length ("200 km", "500 m") at the view's middle latitude,
// and how many pixels across it is, at most `most`.
struct ScaleBar {
    double pixels = 0;
    std::string text;
};
ScaleBar ChooseScaleBar(const MapProjection& projection, double most);

MapScene BuildMapScene(const MapSceneInput& input, const MapTextMetrics& metrics);

} // namespace platform
