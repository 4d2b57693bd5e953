#include "resources/Templates.h"

namespace resources {

using platform::ControlKind;

const platform::DialogTemplate& SettingsDialogTemplate() {
    static const platform::DialogTemplate tmpl{
        .id = IDD_SETTINGS,
        .title = "Kestrune settings",
        .width = 330,
        .height = 265,
        .fontName = "MS Shell Dlg",
        .fontPointSize = 8,
        .controls =
            {
                // In tab order: the first field first, OK and Cancel last.
                {IDC_USE_PROXY,
                 ControlKind::CheckBox,
                 "Use proxy server",
                 {14, 19, 71, 10},
                 false,
                 true},
                // A host name or an address: most company proxies are known by name.
                {IDC_PROXY_ADDRESS, ControlKind::Edit, "", {97, 33, 100, 14}, false, true},
                {-1, ControlKind::Static, "Proxy server address", {14, 35, 80, 8}},
                {IDC_PROXY_PORT, ControlKind::Edit, "", {274, 33, 40, 14}, false, true},
                {-1, ControlKind::Static, "Proxy Server port ", {205, 35, 66, 8}},
                {-1, ControlKind::GroupBox, "Proxy Server Settings", {7, 7, 316, 46}},
                // Where each product comes from: a URL prefix per field, below the proxy group.
                // The groups stand close, so that the tile cache's fits on a small screen. The
                // labels take the width of the longest, "Copernicus source", with room to spare
                // for wider fonts.
                {-1, ControlKind::Static, "SRTM source", {14, 71, 72, 8}},
                {IDC_SRTM_SOURCE, ControlKind::Edit, "", {88, 69, 228, 14}, false, true},
                {-1, ControlKind::Static, "NLCD source", {14, 87, 72, 8}},
                {IDC_NLCD_SOURCE, ControlKind::Edit, "", {88, 85, 228, 14}, false, true},
                {-1, ControlKind::Static, "USGS source", {14, 103, 72, 8}},
                {IDC_USGS_SOURCE, ControlKind::Edit, "", {88, 101, 228, 14}, false, true},
                {-1, ControlKind::Static, "Copernicus source", {14, 119, 72, 8}},
                {IDC_COPERNICUS_SOURCE, ControlKind::Edit, "", {88, 117, 228, 14}, false, true},
                {-1, ControlKind::GroupBox, "Tile sources", {7, 57, 316, 80}},
                // An extra authority for TLS, for a company proxy that inspects it.
                {-1, ControlKind::Static, "CA file", {14, 155, 72, 8}},
                {IDC_CA_FILE, ControlKind::Edit, "", {88, 153, 178, 14}, false, true},
                {IDC_CA_BROWSE,
                 ControlKind::PushButton,
                 "Browse...",
                 {270, 153, 46, 14},
                 false,
                 true},
                {-1, ControlKind::GroupBox, "Certificate authority", {7, 141, 316, 30}},
                // Where Copernicus tiles change cell width (50, 60, 70, 80, 85 degrees), the
                // raster of the box keeps the finest and resamples the coarser ones.
                {-1, ControlKind::Static, "Coarser tiles", {14, 189, 72, 8}},
                {IDC_RESAMPLING_NEAREST,
                 ControlKind::RadioButton,
                 "Nearest",
                 {88, 188, 50, 10},
                 true,
                 true},
                {IDC_RESAMPLING_BILINEAR, ControlKind::RadioButton, "Bilinear", {142, 188, 50, 10}},
                {IDC_RESAMPLING_CUBIC, ControlKind::RadioButton, "Cubic", {196, 188, 50, 10}},
                {-1, ControlKind::GroupBox, "Raster of the box", {7, 175, 316, 30}},
                // The cache every project shares: where, how large at most; its group's title
                // says what it holds. The button that empties it is small and last.
                {-1, ControlKind::Static, "Folder", {14, 223, 28, 8}},
                {IDC_CACHE_FOLDER, ControlKind::Edit, "", {44, 221, 132, 14}, false, true},
                {-1, ControlKind::Static, "Limit", {184, 223, 22, 8}},
                {IDC_CACHE_CAP, ControlKind::Edit, "", {208, 221, 44, 14}, false, true},
                {IDC_CACHE_EMPTY,
                 ControlKind::PushButton,
                 "Empty",
                 {276, 221, 40, 14},
                 false,
                 true},
                {IDC_CACHE_SIZE, ControlKind::GroupBox, "Tile cache", {7, 209, 316, 30}},
                {platform::IDOK,
                 ControlKind::DefaultPushButton,
                 "OK",
                 {219, 244, 50, 14},
                 false,
                 true},
                {platform::IDCANCEL,
                 ControlKind::PushButton,
                 "Cancel",
                 {273, 244, 50, 14},
                 false,
                 true},
            },
    };
    return tmpl;
}

} // namespace resources
