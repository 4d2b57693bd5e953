#include "resources/Templates.h"
#include "resources/Version.h"

namespace resources {

using platform::ControlKind;

// The template is built on the first call and kept for the life of the program, so callers may
// hold the reference; C++ makes that first construction thread-safe. OK is centred, (264 - 50) / 2
// = 107, and the licence button ends at 250, leaving the 14 units on the right that the icon has
// on the left.
const platform::DialogTemplate& AboutDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_ABOUTBOX,
        .title = "About Kestrune",
        .width = 264,
        .height = 62,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .controls =
            {
                {-1, ControlKind::Icon, std::to_string(IDR_MAINFRAME), {14, 14, 21, 20}},
                {-1,
                 ControlKind::Static,
                 std::string("Kestrune Version ") + kVersion + " - December 1, 2023",
                 {43, 14, 202, 8}},
                {-1,
                 ControlKind::Static,
                 "Copyright (C) 2023 the Kestrune developers.",
                 {43, 26, 213, 8}},
                {platform::IDOK,
                 ControlKind::DefaultPushButton,
                 "OK",
                 {107, 41, 50, 14},
                 true,
                 true},
                // Beside OK, so the box keeps its size and its first lines.
                {IDC_LICENCES,
                 ControlKind::PushButton,
                 "&Licences...",
                 {200, 41, 50, 14},
                 false,
                 true},
            },
    };
    return tmpl;
}

} // namespace resources
