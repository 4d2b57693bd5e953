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
    std::string text;
    Rect rect;
    bool groupStart = false; // first control of a radio group
    bool tabStop = false;
    // Takes the room the window gains past its template size: its right and bottom edges
    // follow the window's.
    bool fillsExtraSpace = false;
    // A static showing a path: too long for its place, it is cut in the middle, and the whole
    // path is its tooltip.
    bool elidedPath = false;
};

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
