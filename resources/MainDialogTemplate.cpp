#include "resources/Templates.h"

namespace resources {

using platform::ControlKind;

const platform::DialogTemplate& MainDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_KESTRUNE_DIALOG,
        .title = "Kestrune",
        .width = 302,
        .height = 382,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .minimizeBox = true,
        .ownTaskbarButton = true,
        .controls =
            {
                {IDC_SET_DIRECTORY,
                 ControlKind::PushButton,
                 "Set Directory",
                 {6, 7, 50, 14},
                 false,
                 true},
                {IDC_NORTH, ControlKind::Edit, "", {129, 75, 42, 12}, false, true},
                {IDC_WEST, ControlKind::Edit, "", {81, 109, 42, 12}, false, true},
                {IDC_SOUTH, ControlKind::Edit, "", {129, 148, 42, 12}, false, true},
                {IDC_EAST, ControlKind::Edit, "", {198, 109, 42, 12}, false, true},
                {IDC_RADIO_SRTM1,
                 ControlKind::RadioButton,
                 "SRTM 1\"",
                 {30, 193, 43, 10},
                 true,
                 true},
                {IDC_RADIO_NED1,
                 ControlKind::RadioButton,
                 "USGS NED 1\" (North America)",
                 {30, 205, 110, 10}},
                {IDC_RADIO_NED13,
                 ControlKind::RadioButton,
                 "USGS NED 1/3\" (USA only)",
                 {30, 218, 100, 10}},
                {IDC_RADIO_NLCD2021,
                 ControlKind::RadioButton,
                 "NLCD 2021 1\" 3x3 degrees (NLCD2011 Alaska)",
                 {30, 230, 165, 10}},
                {IDC_MEGABYTES, ControlKind::Static, "", {101, 276, 186, 8}, true},
                {IDC_FETCH, ControlKind::PushButton, "Fetch", {88, 361, 50, 14}, false, true},
                {-1, ControlKind::Static, "South latitude:", {77, 150, 48, 8}},
                {platform::IDCANCEL,
                 ControlKind::PushButton,
                 "Close",
                 {141, 361, 50, 14},
                 false,
                 true},
                {IDC_DIRECTORY, ControlKind::Static, "", {60, 10, 180, 8}},
                {-1, ControlKind::Static, "North latitude:", {78, 77, 48, 8}},
                {-1, ControlKind::Static, "West longitude:", {27, 111, 52, 8}},
                {-1, ControlKind::Static, "East longitude:", {147, 111, 49, 8}},
                {-1,
                 ControlKind::Static,
                 "Define the area to download by specifing the bounding coordinates using whole "
                 "numbers. Coordinates are entered as Negative in the Southern and Western "
                 "hemispheres and Positive in the Northern and Eastern hemispheres.",
                 {17, 31, 264, 30}},
                {-1, ControlKind::GroupBox, "Data Type", {17, 176, 268, 94}},
                {IDC_DOWNLOAD_STATUS, ControlKind::Static, "", {8, 291, 287, 8}},
                {IDC_DOWNLOAD_PROGRESS, ControlKind::ProgressBar, "", {17, 309, 267, 8}},
                {IDC_PHASE, ControlKind::Static, "", {8, 276, 90, 8}},
                {IDC_SETTINGS, ControlKind::PushButton, "Settings", {245, 7, 50, 14}, false, true},
                {IDC_PROCESS_STATUS, ControlKind::Static, "", {8, 324, 287, 8}},
                {IDC_PROCESS_PROGRESS, ControlKind::ProgressBar, "", {17, 340, 267, 8}},
                {IDC_RADIO_COP30,
                 ControlKind::RadioButton,
                 "Copernicus GLO-30",
                 {30, 242, 110, 10}},
                {IDC_RADIO_COP90,
                 ControlKind::RadioButton,
                 "Copernicus GLO-90",
                 {30, 254, 110, 10}},
            },
    };
    return tmpl;
}

} // namespace resources
