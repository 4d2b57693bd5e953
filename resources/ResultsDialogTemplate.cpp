#include "resources/Templates.h"

namespace resources {

using platform::ControlKind;

// The tiles of the last fetch that did not end well, one row each; small enough for the
// smallest screens the main window is made for.
const platform::DialogTemplate& ResultsDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_RESULTS,
        .title = "Tiles that did not end well",
        .width = 260,
        .height = 150,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .controls =
            {
                {-1,
                 ControlKind::Static,
                 "Double-click a tile to show it on the map.",
                 {6, 6, 248, 8}},
                {IDC_RESULTS_LIST, ControlKind::ResultsList, "", {6, 18, 248, 106}, false, true},
                {platform::IDCANCEL,
                 ControlKind::PushButton,
                 "Close",
                 {105, 130, 50, 14},
                 true,
                 true},
            },
    };
    return tmpl;
}

} // namespace resources
