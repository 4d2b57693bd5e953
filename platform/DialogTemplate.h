#pragma once
// A dialog template as data: what the resource compiler would have built into the program.
// Positions and sizes are in dialog units.

#include <string>
#include <vector>

namespace platform {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    Edit,
    Static,
    GroupBox,
    RadioButton, // automatic radio button
    CheckBox,    // automatic check box
    ProgressBar,
    IpAddress,   // dotted-quad address entry
    Icon,        // static picture showing a resource icon (text holds the icon id)
    TileMap,     // the tiles of a box on a map of the world (platform/TileMap.h)
    ResultsList, // rows of tile code, outcome and reason (platform/ResultsList.h)
    TextView,    // a long read-only text (licences), scrolled, its lines kept as they are
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct ControlTemplate {
    int id = -1; // -1: a control the logic never addresses
    ControlKind kind = ControlKind::Static;
    std::string text{};
    Rect rect{};
    bool groupStart = false; // first control of a radio group
    bool tabStop = false;
    // Takes the room the window gains past its template size: its right and bottom edges
    // follow the window's.
    bool fillsExtraSpace = false;
    // A static showing a path: too long for its place, it is cut in the middle, and the whole
    // path is its tooltip.
    bool elidedPath = false;
    // Stays at its distance from the window's bottom edge as the window grows.
    bool followsBottom = false;
    // With elidedPath: a sentence rather than a path, cut at its end.
    bool elidedAtEnd = false;
    // Stays at its distance from the window's right edge as the window widens (a button above
    // the corner of what fills the extra space).
    bool followsRight = false;
    // Widens with the window, its height kept (a field for long texts such as URLs).
    bool growsWithWidth = false;
};

// Where a control stands in a window `extraWidth` and `extraHeight` pixels larger than its
// template, given its place at the template's size; every back end places controls by this.
inline Rect PlaceInWindow(const ControlTemplate& control, Rect place, int extraWidth,
                          int extraHeight) {
    if (control.fillsExtraSpace || control.growsWithWidth)
        place.width += extraWidth;
    if (control.fillsExtraSpace)
        place.height += extraHeight;
    if (control.followsRight)
        place.x += extraWidth;
    if (control.followsBottom)
        place.y += extraHeight;
    return place;
}

struct DialogTemplate {
    int id = 0;
    std::string title;
    int width = 0, height = 0;
    std::string fontName;
    int fontPointSize = 8;
    bool minimizeBox = false;
    bool ownTaskbarButton = false;
    // The template's size is then the smallest the window takes; larger, the controls that fill
    // the extra space grow.
    bool resizable = false;
    std::vector<ControlTemplate> controls; // in tab order
};

} // namespace platform
