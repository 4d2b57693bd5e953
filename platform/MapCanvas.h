#pragma once
// How the tile map is drawn: a short list of primitives in the pixels of the map control's own
// surface, and the small drawing interface a back end implements to render them (Qt with
// QPainter, Win32 with GDI+). What to draw is decided once, platform-free, in
// platform/MapScene.h; a back end only measures text and draws what it is given, in order.
//
// Units and conventions, the same for every primitive:
// - Coordinates are pixels of the control's surface, x to the right and y down from its
//   top-left corner, as doubles; the back end's window geometry uses the same pixels (Qt's
//   logical pixels, which QPainter maps to the device; Win32's device pixels when the process is
//   DPI-aware). Pen widths and radii are in the same units; text sizes are points of the user
//   interface's font (TextStyle), which the back end measures (MapTextMetrics).
// - Colours are sRGB with straight (not premultiplied) alpha; 255 is opaque. Every primitive is
//   blended over what is already drawn.
// - `smooth` asks for anti-aliasing; without it edges fall on whole pixels, as a one-pixel grid
//   line or a cell's frame should.
// - A stroke is centred on the path, with square caps and bevelled joins unless `round` asks
//   for round ones; a dashed stroke runs four widths on, two off.
// - A clip set by SetClip holds for the primitives after it until the next SetClip; a SetClip
//   without a rectangle clears it. A paint starts with no clip, and DrawScene ends with none.

#include "platform/TileMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

struct PixelPoint {
    double x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct PixelRect {
    double left = 0, top = 0, width = 0, height = 0;
    double Right() const { return left + width; }
    double Bottom() const { return top + height; }
    bool Contains(PixelPoint p) const {
        return p.x >= left && p.x < Right() && p.y >= top && p.y < Bottom();
    }
    // Whether `other` lies wholly inside.
    bool Contains(const PixelRect& other) const {
        return other.left >= left && other.top >= top && other.Right() <= Right() &&
               other.Bottom() <= Bottom();
    }
    bool Intersects(const PixelRect& other) const {
        return left < other.Right() && other.left < Right() && top < other.Bottom() &&
               other.top < Bottom();
    }
    PixelRect Grown(double dx, double dy) const {
        return {left - dx, top - dy, width + 2 * dx, height + 2 * dy};
    }
    bool operator==(const PixelRect&) const = default;
};

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Colour&) const = default;
};
inline Colour Opaque(Rgb rgb, std::uint8_t alpha = 255) {
    return {rgb.red, rgb.green, rgb.blue, alpha};
}

struct Stroke {
    Colour colour;
    double width = 1;
    bool dashed = false;
    bool round = false; // round caps and joins
    bool operator==(const Stroke&) const = default;
};

// A font: the user interface's own face at `points` (the size a back end gives its dialog's
// text, as in MapTextMetrics::BasePoints), bold or not.
struct TextStyle {
    double points = 9;
    bool bold = false;
    bool operator==(const TextStyle&) const = default;
};

// Rings filled together with the non-zero winding rule (a ring inside another with the same
// turn stays filled; land and its lakes come as one), then outlined when `outline` is set.
struct FilledPolygons {
    std::vector<std::vector<PixelPoint>> rings;
    Colour fill;
    std::optional<Stroke> outline;
    bool smooth = true;
};

// Open lines (or closed rings when `closed`), each stroked alone.
struct Polylines {
    std::vector<std::vector<PixelPoint>> lines;
    Stroke stroke;
    bool closed = false;
    bool smooth = true;
};

// A rectangle filled and/or outlined.
struct Rectangle {
    PixelRect rect;
    std::optional<Colour> fill;
    std::optional<Stroke> outline;
    bool smooth = false;
};

// A filled circle with an outline: a place's dot.
struct Dot {
    PixelPoint centre;
    double radius = 2;
    Colour fill;
    Stroke outline;
};

// One line of UTF-8 text from `baseline` (its left end). With a halo the glyphs' outlines are
// first stroked `haloWidth` wide in `halo` (round joins), then filled in `colour`, so lines under
// the text never cross a letter; without one (haloWidth 0) it is plain text.
struct Text {
    PixelPoint baseline;
    std::string text;
    TextStyle style;
    Colour colour;
    Colour halo;
    double haloWidth = 0;
};

// An RGBA picture scaled smoothly into `target`; the scene gives only whole pictures (never
// null, width * height * 4 bytes).
struct Picture {
    PixelRect target;
    std::shared_ptr<const CellImage> image;
};

struct SetClip {
    std::optional<PixelRect> rect;
};

using MapPrimitive =
    std::variant<FilledPolygons, Polylines, Rectangle, Dot, Text, Picture, SetClip>;

// What the map shows at one moment, back to front.
struct MapScene {
    std::vector<MapPrimitive> primitives;
};

struct TextExtent {
    double width = 0;  // the advance of the whole text
    double height = 0; // the font's line height (ascent + descent)
    double ascent = 0; // from the top of the line to the baseline
};

// What the scene needs to know of the back end's text before it places labels.
class MapTextMetrics {
public:
    virtual ~MapTextMetrics() = default;
    // The size of the user interface's text, in points; TextStyle sizes are relative to it.
    virtual double BasePoints() const = 0;
    virtual TextExtent Measure(std::string_view utf8, const TextStyle& style) const = 0;
};

// The drawing interface. Called on the UI thread, during the back end's paint, once per
// primitive in scene order.
class MapCanvas {
public:
    virtual ~MapCanvas() = default;
    virtual void Draw(const FilledPolygons& polygons) = 0;
    virtual void Draw(const Polylines& lines) = 0;
    virtual void Draw(const Rectangle& rectangle) = 0;
    virtual void Draw(const Dot& dot) = 0;
    virtual void Draw(const Text& text) = 0;
    virtual void Draw(const Picture& picture) = 0;
    virtual void Draw(const SetClip& clip) = 0;
};

// Hands every primitive of the scene to the canvas, in order, and clears the clip at the end.
void DrawScene(const MapScene& scene, MapCanvas& canvas);

} // namespace platform
