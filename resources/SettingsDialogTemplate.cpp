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
        // Wider, the source and CA fields take the room: a coverage service's URL is long.
        .resizable = true,
        .controls =
            {
                // In tab order: the first field first, OK and Cancel last.
                {IDC_USE_PROXY,
                 ControlKind::CheckBox,
                 "Use proxy server",
                 {22, 28, 71, 10},
                 false,
                 true},
                // A host name or an address: most company proxies are known by name.
                {IDC_PROXY_ADDRESS, ControlKind::Edit, "", {97, 47, 100, 14}, false, true},
                {-1, ControlKind::Static, "Proxy server address", {14, 49, 80, 8}},
                {IDC_PROXY_PORT, ControlKind::Edit, "", {274, 47, 40, 14}, false, true},
                {-1, ControlKind::Static, "Proxy Server port ", {205, 49, 66, 8}},
                {.kind = ControlKind::GroupBox,
                 .text = "Proxy Server Settings",
                 .rect = {7, 12, 316, 59},
                 .growsWithWidth = true},
                // Where each product comes from: a URL prefix per field. The group sits below
                // the proxy group, which keeps its place; OK and Cancel move below both. The
                // labels take the width of the longest, "Copernicus source", with room to spare
                // for wider fonts.
                {-1, ControlKind::Static, "SRTM source", {14, 94, 72, 8}},
                {.id = IDC_SRTM_SOURCE,
                 .kind = ControlKind::Edit,
                 .text = "",
                 .rect = {88, 92, 228, 14},
                 .tabStop = true,
                 .growsWithWidth = true},
                {-1, ControlKind::Static, "NLCD source", {14, 110, 72, 8}},
                {.id = IDC_NLCD_SOURCE,
                 .kind = ControlKind::Edit,
                 .text = "",
                 .rect = {88, 108, 228, 14},
                 .tabStop = true,
                 .growsWithWidth = true},
                {-1, ControlKind::Static, "USGS source", {14, 126, 72, 8}},
                {.id = IDC_USGS_SOURCE,
                 .kind = ControlKind::Edit,
                 .text = "",
                 .rect = {88, 124, 228, 14},
                 .tabStop = true,
                 .growsWithWidth = true},
                {-1, ControlKind::Static, "Copernicus source", {14, 142, 72, 8}},
                {.id = IDC_COPERNICUS_SOURCE,
                 .kind = ControlKind::Edit,
                 .text = "",
                 .rect = {88, 140, 228, 14},
                 .tabStop = true,
                 .growsWithWidth = true},
                {.kind = ControlKind::GroupBox,
                 .text = "Tile sources",
                 .rect = {7, 78, 316, 82},
                 .growsWithWidth = true},
                // An extra authority for TLS, for a company proxy that inspects it.
                {-1, ControlKind::Static, "CA file", {14, 182, 72, 8}},
                {.id = IDC_CA_FILE,
                 .kind = ControlKind::Edit,
                 .text = "",
                 .rect = {88, 180, 178, 14},
                 .tabStop = true,
                 .growsWithWidth = true},
                {.id = IDC_CA_BROWSE,
                 .kind = ControlKind::PushButton,
                 .text = "Browse...",
                 .rect = {270, 180, 46, 14},
                 .tabStop = true,
                 .followsRight = true},
                {.kind = ControlKind::GroupBox,
                 .text = "Certificate authority",
                 .rect = {7, 166, 316, 36},
                 .growsWithWidth = true},
                // Where Copernicus tiles change cell width (50, 60, 70, 80, 85 degrees), the
                // raster of the box keeps the finest and resamples the coarser ones.
                {-1, ControlKind::Static, "Coarser tiles", {14, 222, 72, 8}},
                {IDC_RESAMPLING_NEAREST,
                 ControlKind::RadioButton,
                 "Nearest",
                 {88, 221, 50, 10},
                 true,
                 true},
                {IDC_RESAMPLING_BILINEAR, ControlKind::RadioButton, "Bilinear", {142, 221, 50, 10}},
                {IDC_RESAMPLING_CUBIC, ControlKind::RadioButton, "Cubic", {196, 221, 50, 10}},
                {.kind = ControlKind::GroupBox,
                 .text = "Raster of the box",
                 .rect = {7, 208, 316, 30},
                 .growsWithWidth = true},
                {
                    .id = platform::IDOK,
                    .kind = ControlKind::DefaultPushButton,
                    .text = "OK",
                    .rect = {219, 244, 50, 14},
                    .tabStop = true,
                    .followsRight = true,
                },
                {.id = platform::IDCANCEL,
                 .kind = ControlKind::PushButton,
                 .text = "Cancel",
                 .rect = {273, 244, 50, 14},
                 .tabStop = true,
                 .followsRight = true},
            },
    };
    return tmpl;
}

} // namespace resources
