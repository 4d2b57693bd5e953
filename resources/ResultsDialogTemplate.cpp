#include "resources/Templates.h"

namespace resources {

using platform::ControlKind;

// Every tile of the last fetch, one row each, and where its raster of the box went; small
// enough for the smallest screens the main window is made for, and larger as the user drags it.
const platform::DialogTemplate& ResultsDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_RESULTS,
        .title = "Tiles of the last fetch",
        .width = 260,
        .height = 166,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .resizable = true,
        .controls =
            {
                {-1,
                 ControlKind::Static,
                 "Double-click a tile to show it on the map; click a heading to sort.",
                 {6, 6, 248, 8}},
                {IDC_RESULTS_LIST,
                 ControlKind::ResultsList,
                 "",
                 {6, 18, 248, 106},
                 false,
                 true,
                 true},
                {IDC_RASTER_PATH,
                 ControlKind::Static,
                 "",
                 {6, 130, 248, 8},
                 false,
                 false,
                 false,
                 true,
                 true},
                {IDC_OPEN_FOLDER,
                 ControlKind::PushButton,
                 "Open folder",
                 {6, 144, 56, 14},
                 true,
                 true,
                 false,
                 false,
                 true},
                {IDC_OPEN_RASTER,
                 ControlKind::PushButton,
                 "Open raster",
                 {66, 144, 56, 14},
                 false,
                 true,
                 false,
                 false,
                 true},
                {platform::IDCANCEL,
                 ControlKind::PushButton,
                 "Close",
                 {204, 144, 50, 14},
                 false,
                 true,
                 false,
                 false,
                 true},
            },
    };
    return tmpl;
}

} // namespace resources
