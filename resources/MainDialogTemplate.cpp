#include "resources/Templates.h"

namespace resources {

using platform::ControlKind;

// The controls stand in one column of 200 units, in the places they always had relative to
// each other (the coordinates as a cross, the data types in their group, the status lines, Fetch
// and Close at the foot), packed so that the smallest window fits a 1280x1024 screen at 200%;
// the tile map stands beside them and takes whatever room the window gains. The raster of the
// box sits under the data types it is made from, its file on a row of its own as wide as the
// column, so a path can be read whole; the rate line under the megabyte figures it follows,
// and Details beside Close, for after a fetch. The order is the
// tab order: the coordinates as they read (North, West, East, South), the data types, then the
// buttons.
const platform::DialogTemplate& MainDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_KESTRUNE_DIALOG,
        .title = "Kestrune",
        .width = 340,
        .height = 287,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .minimizeBox = true,
        .ownTaskbarButton = true,
        .resizable = true,
        .controls =
            {
                {IDC_NORTH, ControlKind::Edit, "", {102, 60, 40, 12}, false, true},
                {IDC_WEST, ControlKind::Edit, "", {58, 75, 40, 12}, false, true},
                {IDC_EAST, ControlKind::Edit, "", {160, 75, 40, 12}, false, true},
                {IDC_SOUTH, ControlKind::Edit, "", {102, 90, 40, 12}, false, true},
                // Beside the South field, where the cross of coordinates leaves room.
                {IDC_AREA_FILE,
                 ControlKind::PushButton,
                 "Area from file...",
                 {148, 89, 58, 14},
                 false,
                 true},
                {IDC_RADIO_SRTM1,
                 ControlKind::RadioButton,
                 "SRTM 1\"",
                 {14, 126, 43, 10},
                 true,
                 true},
                {IDC_RADIO_NED1,
                 ControlKind::RadioButton,
                 "USGS NED 1\" (North America)",
                 {14, 137, 110, 10}},
                {IDC_RADIO_NED13,
                 ControlKind::RadioButton,
                 "USGS NED 1/3\" (USA only)",
                 {14, 148, 100, 10}},
                {IDC_RADIO_NLCD2021,
                 ControlKind::RadioButton,
                 "NLCD 2021 1\" 3x3 degrees (NLCD2011 Alaska)",
                 {14, 159, 165, 10}},
                // Beside the short labels of the first and third rows, so the group keeps its
                // height and the window still fits small screens.
                {IDC_RADIO_COP30,
                 ControlKind::RadioButton,
                 "Copernicus GLO-30",
                 {124, 126, 80, 10}},
                {IDC_RADIO_COP90,
                 ControlKind::RadioButton,
                 "Copernicus GLO-90",
                 {124, 148, 80, 10}},
                {IDC_MOSAIC,
                 ControlKind::CheckBox,
                 "Also make one raster of the box",
                 {6, 177, 124, 10},
                 true,
                 true},
                {IDC_MOSAIC_FILE, ControlKind::Edit, "", {18, 188, 188, 12}, false, true},
                {IDC_ONLY_BOX,
                 ControlKind::CheckBox,
                 "Only the box (keep no tiles)",
                 {6, 202, 124, 10},
                 false,
                 true},
                {IDC_MEGABYTES, ControlKind::Static, "", {98, 213, 108, 8}, true},
                {IDC_RATE, ControlKind::Static, "", {98, 222, 108, 8}},
                {IDC_FETCH, ControlKind::PushButton, "Fetch", {52, 268, 50, 14}, false, true},
                {-1, ControlKind::Static, "South latitude:", {50, 92, 50, 8}},
                // What the box comes to, under the fields it follows.
                {IDC_PLAN_SUMMARY,
                 ControlKind::Static,
                 "",
                 {6, 104, 200, 8},
                 false,
                 false,
                 false,
                 true},
                {platform::IDCANCEL,
                 ControlKind::PushButton,
                 "Close",
                 {106, 268, 50, 14},
                 false,
                 true},
                {IDC_DETAILS,
                 ControlKind::PushButton,
                 "Details...",
                 {160, 268, 46, 14},
                 false,
                 true},
                {IDC_SET_DIRECTORY,
                 ControlKind::PushButton,
                 "Set Directory",
                 {6, 6, 50, 14},
                 false,
                 true},
                {IDC_DIRECTORY,
                 ControlKind::Static,
                 "",
                 {60, 9, 220, 8},
                 false,
                 false,
                 false,
                 true},
                {-1, ControlKind::Static, "North latitude:", {50, 62, 50, 8}},
                {-1, ControlKind::Static, "West longitude:", {6, 77, 52, 8}},
                {-1, ControlKind::Static, "East longitude:", {108, 77, 50, 8}},
                {-1,
                 ControlKind::Static,
                 "Define the area to download by specifing the bounding coordinates using whole "
                 "numbers. Coordinates are entered as Negative in the Southern and Western "
                 "hemispheres and Positive in the Northern and Eastern hemispheres.",
                 {6, 23, 200, 35}},
                {-1, ControlKind::GroupBox, "Data Type", {6, 114, 200, 59}},
                // A failure's reason can be longer than the line: cut at its end, and whole as its
                // tooltip.
                {IDC_DOWNLOAD_STATUS,
                 ControlKind::Static,
                 "",
                 {6, 231, 200, 8},
                 false,
                 false,
                 false,
                 true,
                 false,
                 true},
                {IDC_DOWNLOAD_PROGRESS, ControlKind::ProgressBar, "", {6, 240, 200, 8}},
                {IDC_PHASE, ControlKind::Static, "", {6, 213, 90, 8}},
                // Above the map's right corner, wherever the window's edge goes.
                {.id = IDC_SETTINGS,
                 .kind = ControlKind::PushButton,
                 .text = "Settings",
                 .rect = {284, 6, 50, 14},
                 .tabStop = true,
                 .followsRight = true},
                // The raster's final text can be longer than the line: cut in the middle, whole as
                // its tooltip.
                {IDC_PROCESS_STATUS,
                 ControlKind::Static,
                 "",
                 {6, 249, 200, 8},
                 false,
                 false,
                 false,
                 true},
                {IDC_PROCESS_PROGRESS, ControlKind::ProgressBar, "", {6, 258, 200, 8}},
                {IDC_TILE_MAP, ControlKind::TileMap, "", {212, 26, 122, 255}, false, false, true},
            },
    };
    return tmpl;
}

} // namespace resources
